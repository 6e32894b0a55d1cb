#pragma once
// One run of the macro event decoder over arbitrary bytes taken as a macro file: every event of
// "Events" (or the document itself) is decoded, and each decoded event must decode again to the
// same bytes from its own canonical form. Returns false when that breaks.

#include "device/CJsonFile.h"
#include "device/JsonAccess.h"
#include "device/MacroEvent.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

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

inline bool FuzzMacroEventOne(const std::uint8_t* data, std::size_t size) {
  Result<Json::Value> doc = CJsonFile::ParseJsonText(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!doc.IsOk()) return true;
  const Json::Value& root = doc.Value();
  MacroEvent e{};
  if (ParseMacroEvent(root, e) && !FuzzMacroEventRoundTrips(e)) return false;
  const Json::Value& events = device::MemberOf(root, "Events");
  const Json::Value& list = events.isArray() ? events : root;
  if (!list.isArray()) return true;
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    if (ParseMacroEvent(list[i], e) && !FuzzMacroEventRoundTrips(e)) return false;
    if (!ParseMacroEvent(list[i], e) && std::memcmp(&e, "\0\0\0\0", 4) != 0) return false;
  }
  return true;
}

}  // namespace corvane::fuzz
