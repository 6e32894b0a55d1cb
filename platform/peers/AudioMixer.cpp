#include "platform/peers/AudioMixer.h"

#include <cctype>
#include <cstdio>
#include <sstream>

namespace corvane::peers {
namespace {

bool EqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

std::optional<int> MatchUsbCard(const std::vector<SoundCardInfo>& cards, std::uint16_t vendorId,
                                std::uint16_t productId) {
  char usbId[16];
  std::snprintf(usbId, sizeof(usbId), "USB%04x:%04x", vendorId, productId);
  for (const SoundCardInfo& card : cards) {
    // The components are words; a longer word that only begins with the id is another device.
    std::istringstream words(card.components);
    for (std::string word; words >> word;) {
      if (EqualsNoCase(word, usbId)) return card.index;
    }
  }
  return std::nullopt;
}

}  // namespace corvane::peers
