/*
 * Picks a sound card by USB id and guards the calls made on it. Each control call polls the open
 * handle through Present, then runs one virtual read or write through Checked; a negative result
 * from either sets m_gone, which only Find clears. Until a Find succeeds, every control call
 * fails.
 */
#include "platform/peers/AudioMixer.h"

#include <cctype>
#include <cstdio>
#include <sstream>

namespace corvane::peers {
namespace {

bool EqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts matter because tolower is undefined for a negative char other than EOF.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

std::optional<int> MatchUsbCard(const std::vector<SoundCardInfo>& cards, std::uint16_t vendorId,
                                std::uint16_t productId) {
  // Ids 0x0d8c and 0x01da give "USB0d8c:01da", 12 characters plus the terminator, and 16-bit ids
  // never need more.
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

bool CardMixer::Find(std::uint16_t vendorId, std::uint16_t productId) {
  // A gone card still has m_open set, so its dead handle is closed here too before another is
  // opened.
  if (m_open) CloseCard();
  m_open = false;
  m_gone = false;
  const std::optional<int> index = FindCard(vendorId, productId);
  m_open = index && OpenCard(*index);
  return m_open;
}

int CardMixer::Checked(int result) {
  // kNoSuchControl is positive and passes through: that call fails, but the card stays present for
  // its other controls.
  if (result < 0) m_gone = true;
  return result;
}

bool CardMixer::Present() {
  // A card that went away leaves its handle failing; the card at the same index may be another.
  if (m_open && !m_gone) (void)Checked(HandleEvents());
  return m_open && !m_gone;
}

std::optional<long> CardMixer::Get(MixerControl control) {
  long value = 0;
  if (!Present() || Checked(ReadValue(control, &value)) != 0) return std::nullopt;
  return value;
}

bool CardMixer::Set(MixerControl control, long value) {
  return Present() && Checked(WriteValue(control, value)) == 0;
}

std::optional<MixerRange> CardMixer::RawRange(MixerControl control) {
  MixerRange range;
  if (!Present() || Checked(ReadRawRange(control, &range)) != 0) return std::nullopt;
  return range;
}

std::optional<MixerRange> CardMixer::DbRange(MixerControl control) {
  MixerRange range;
  if (!Present() || Checked(ReadDbRange(control, &range)) != 0) return std::nullopt;
  return range;
}

std::optional<long> CardMixer::GetDb(MixerControl control) {
  long value = 0;
  if (!Present() || Checked(ReadDb(control, &value)) != 0) return std::nullopt;
  return value;
}

}  // namespace corvane::peers
