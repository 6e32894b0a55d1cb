/*
 * Turns mouse packets into Linux input events, writes each packet's events to the virtual mouse as
 * one batch, and keeps a mask of the buttons left down. Deliver is the packet path: Translate
 * builds the events, then the mask is updated and the batch written. Translate changes state too,
 * because it hands the wheel carries on, so running it twice on one packet would count the wheel
 * twice. ReleaseHeld uses the mask at the end to lift what is still pressed.
 */
#include "platform/kernel/UinputMouseClass.h"

#include "platform/input/KeyCodes.h"
#include "platform/input/VirtualDevices.h"

namespace corvane::kernel {

std::vector<input_event> UinputMouseClass::Translate(const MOUSE_INPUT_DATA& packet) {
  std::vector<input_event> events;
  for (std::size_t b = 0; b < kButtonDownFlags.size(); ++b) {
    const std::uint16_t code = input::ButtonToLinux(static_cast<int>(b));
    if ((packet.ButtonFlags & kButtonDownFlags[b]) != 0) events.push_back(input::MakeInputEvent(EV_KEY, code, 1));
    if ((packet.ButtonFlags & kButtonUpFlags[b]) != 0) events.push_back(input::MakeInputEvent(EV_KEY, code, 0));
  }
  // An absolute packet yields no motion events, but its buttons and wheel still go through.
  if ((packet.Flags & MOUSE_MOVE_ABSOLUTE) == 0) {
    if (packet.LastX != 0) events.push_back(input::MakeInputEvent(EV_REL, REL_X, packet.LastX));
    if (packet.LastY != 0) events.push_back(input::MakeInputEvent(EV_REL, REL_Y, packet.LastY));
  }
  if ((packet.ButtonFlags & MOUSE_WHEEL) != 0) {
    // The cast brings back the sign of the wheel delta: 0xFF88 becomes -120, a turn the other way.
    if (const std::int32_t notches = input::WheelNotches(static_cast<SHORT>(packet.ButtonData), m_wheelCarry); notches != 0)
      events.push_back(input::MakeInputEvent(EV_REL, REL_WHEEL, notches));
  }
  if ((packet.ButtonFlags & MOUSE_HWHEEL) != 0) {
    if (const std::int32_t notches = input::WheelNotches(static_cast<SHORT>(packet.ButtonData), m_hwheelCarry); notches != 0)
      events.push_back(input::MakeInputEvent(EV_REL, REL_HWHEEL, notches));
  }
  return events;
}

void UinputMouseClass::Deliver(const MOUSE_INPUT_DATA& packet) {
  const std::vector<input_event> events = Translate(packet);
  if (events.empty()) return;
  // Translate sends a button's press before its release, so a packet with both leaves it up.
  for (std::size_t b = 0; b < kButtonDownFlags.size(); ++b) {
    const auto bit = static_cast<std::uint8_t>(1u << b);
    // The mask changes before the write and keeps the change if the write fails, so ReleaseHeld
    // may release a button whose press never arrived.
    if ((packet.ButtonFlags & kButtonDownFlags[b]) != 0) m_held.fetch_or(bit);
    if ((packet.ButtonFlags & kButtonUpFlags[b]) != 0) m_held.fetch_and(static_cast<std::uint8_t>(~bit));
  }
  if (!m_devices.WriteMouse(events).IsOk()) ++m_writeFailures;
}

void UinputMouseClass::ReleaseHeld() {
  // Reading and clearing in one step means a second call finds no bits and writes nothing.
  const std::uint8_t held = m_held.exchange(0);
  std::vector<input_event> releases;
  for (std::size_t b = 0; b < kButtonDownFlags.size(); ++b) {
    if ((held & (1u << b)) != 0) releases.push_back(input::MakeInputEvent(EV_KEY, input::ButtonToLinux(static_cast<int>(b)), 0));
  }
  if (!releases.empty() && !m_devices.WriteMouse(releases).IsOk()) ++m_writeFailures;
}

}  // namespace corvane::kernel
