#pragma once
// One macro step as the devices take it, and its decoding from a macro file's event object.
// Pure; called on the UI thread and on the mouse's macro playback thread.

#include <json/json.h>

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kMacroEventSize = 4;

struct MacroEvent {
  std::uint8_t delay[2];   // milliseconds, little endian
  std::uint8_t typeDown;   // bits 0-6 the event type, bit 7 set for a press
  std::uint8_t button;     // key or button code

  std::uint16_t Delay() const { return static_cast<std::uint16_t>(delay[0] | (delay[1] << 8)); }
  bool IsDown() const { return (typeDown & 0x80) != 0; }
};
static_assert(sizeof(MacroEvent) == kMacroEventSize);

inline constexpr std::uint8_t kMacroEventDownBit = 0x80;

// "Action" "down" is a press, anything else a release; "Button" and "Type" are integers and
// "Delay" decimal text or a number. A member of another type counts as absent (0). False, with an
// all-zero event, when event is not an object at all.
bool ParseMacroEvent(const Json::Value& event, MacroEvent& out);
// The event's bytes from its decoded members: each number keeps its low bits.
MacroEvent PackMacroEvent(bool down, long delay, std::int64_t type, std::int64_t button);
