#pragma once
// One run of the macro event decoder over arbitrary bytes taken as a macro file: every event of
// "Events" (or the document itself) is decoded, and each decoded event must decode again to the
// same bytes from its own canonical form; the decoded events then go into a macro image, which
// must hold them at the offsets its table names. The scan of the same bytes, where it does not
// decline, must give exactly the parsed document's events; where the parser refuses the bytes,
// the scan must have declined. Returns false when any of that breaks.

#include "device/CJsonFile.h"
#include "device/JsonAccess.h"
#include "device/MacroEvent.h"
#include "device/MacroFileScan.h"
#include "device/MacroImage.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::fuzz {

inline bool FuzzMacroEventRoundTrips(const MacroEvent& e) {
  Json::Value canonical(Json::objectValue);
  canonical["Action"] = e.IsDown() ? "down" : "up";
  canonical["Button"] = e.button;
  canonical["Delay"] = std::to_string(e.Delay());
  canonical["Type"] = e.typeDown & 0x7F;
  MacroEvent again{};
  return ParseMacroEvent(canonical, again) && std::memcmp(&again, &e, sizeof e) == 0;
}

// Two copies of the events in one image of 4 KiB: either too large, with the overflow the
// length gives, or every event at its block's place.
inline bool FuzzMacroImageHolds(const std::vector<MacroEvent>& events) {
  constexpr std::size_t kCapacity = 4096;
  const std::vector<std::vector<MacroEvent>> macros = {events, {}, events};
  const std::size_t total = kMacroImageHeaderSize + 6 * macros.size() + 2 * kMacroEventSize * events.size();
  const MacroImage image = PackMacroImage(macros, kCapacity);
  if (total > kCapacity) {
    return image.status == MacroImage::Status::TooLarge && image.bytes.empty() &&
           image.overflow == static_cast<int>((total - kCapacity) / 4 + 1);
  }
  if (image.status != MacroImage::Status::Built || image.bytes.size() != total) return false;
  const std::uint8_t* bytes = image.bytes.data();
  if (bytes[0] != 0xAA || bytes[1] != 0x55 || (bytes[2] | bytes[3] << 8) != static_cast<int>(total)) return false;
  for (std::size_t m = 0; m < macros.size(); ++m) {
    const std::size_t block = bytes[16 + 2 * m] | bytes[17 + 2 * m] << 8;
    if (block + kMacroBlockHeadSize + kMacroEventSize * macros[m].size() > total) return false;
    if ((bytes[block] | bytes[block + 1] << 8) != static_cast<int>(macros[m].size())) return false;
    for (std::size_t i = 0; i < macros[m].size(); ++i)
      if (std::memcmp(bytes + block + kMacroBlockHeadSize + kMacroEventSize * i, &macros[m][i], kMacroEventSize) != 0)
        return false;
  }
  return true;
}

inline bool FuzzSameEvents(const std::vector<MacroEvent>& a, const std::vector<MacroEvent>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * kMacroEventSize) == 0);
}

inline bool FuzzMacroEventOne(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<MacroEvent> scanned;
  const bool accepted = ScanMacroFileEvents(text, scanned);
  if (!accepted && !scanned.empty()) return false;
  // The same parse a declined macro file gets, comments dropped.
  Result<Json::Value> doc = CJsonFile::ParseJsonText(text, JsonComments::Drop);
  if (!doc.IsOk()) return !accepted;
  const Json::Value& root = doc.Value();
  if (accepted && !FuzzSameEvents(scanned, MacroFileEvents(root))) return false;
  MacroEvent e{};
  if (ParseMacroEvent(root, e) && !FuzzMacroEventRoundTrips(e)) return false;
  const Json::Value& events = device::MemberOf(root, "Events");
  const Json::Value& list = events.isArray() ? events : root;
  if (!list.isArray()) return true;
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    if (ParseMacroEvent(list[i], e) && !FuzzMacroEventRoundTrips(e)) return false;
    if (!ParseMacroEvent(list[i], e) && std::memcmp(&e, "\0\0\0\0", 4) != 0) return false;
  }
  return FuzzMacroImageHolds(MacroFileEvents(root));
}

}  // namespace corvane::fuzz
