/*
 * Turns one JSON event into the four bytes of a MacroEvent. ParseMacroEvent reads the members
 * leniently and hands plain numbers to PackMacroEvent, which the text scan also calls, so both
 * routes share one byte layout.
 */
#include "device/MacroEvent.h"

#include "device/JsonAccess.h"

#include <cstdlib>
#include <string>

using corvane::device::IntegerOf;
using corvane::device::MemberOf;

namespace {

// The delay as the C runtime's long conversion reads its decimal text.
long DelayOf(const Json::Value& event) {
  const Json::Value& delay = MemberOf(event, "Delay");
  std::string text;
  if (delay.isString()) {
    text = delay.asString();
  } else if (delay.isNumeric() || delay.isBool()) {
    text = delay.asString();  // A number becomes its decimal text first.
  } else {
    return 0;
  }
  // Parsing stops at the first character that is no digit: "12.7" gives 12, and text without
  // leading digits gives 0.
  return std::strtol(text.c_str(), nullptr, 10);
}

}  // namespace

bool ParseMacroEvent(const Json::Value& event, MacroEvent& out) {
  out = MacroEvent{};
  if (!event.isObject()) return false;
  const Json::Value& action = MemberOf(event, "Action");
  const bool down = action.isString() && action.asString() == "down";
  out = PackMacroEvent(down, DelayOf(event), IntegerOf(event, "Type"), IntegerOf(event, "Button"));
  return true;
}

MacroEvent PackMacroEvent(bool down, long delay, std::int64_t type, std::int64_t button) {
  MacroEvent e{};
  // Unsigned, so the shift is well defined for negatives. Only 16 bits survive: 70000 is stored as
  // 4464, -1 as FF FF.
  const auto d = static_cast<unsigned long>(delay);
  e.delay[0] = static_cast<std::uint8_t>(d & 0xFF);
  e.delay[1] = static_cast<std::uint8_t>((d >> 8) & 0xFF);
  e.button = static_cast<std::uint8_t>(button & 0xFF);
  e.typeDown = static_cast<std::uint8_t>(type & 0xFF);
  if (down) e.typeDown |= kMacroEventDownBit;
  return e;
}
