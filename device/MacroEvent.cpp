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
  return std::strtol(text.c_str(), nullptr, 10);
}

}  // namespace

bool ParseMacroEvent(const Json::Value& event, MacroEvent& out) {
  out = MacroEvent{};
  if (!event.isObject()) return false;
  const Json::Value& action = MemberOf(event, "Action");
  const bool down = action.isString() && action.asString() == "down";
  const auto delay = static_cast<unsigned long>(DelayOf(event));
  out.delay[0] = static_cast<std::uint8_t>(delay & 0xFF);
  out.delay[1] = static_cast<std::uint8_t>((delay >> 8) & 0xFF);
  out.button = static_cast<std::uint8_t>(IntegerOf(event, "Button") & 0xFF);
  out.typeDown = static_cast<std::uint8_t>(IntegerOf(event, "Type") & 0xFF);
  if (down) out.typeDown |= kMacroEventDownBit;
  return true;
}
