#include "platform/kernel/UinputMouseClass.h"

#include "platform/input/KeyCodes.h"
#include "platform/input/VirtualDevices.h"

#include <array>

namespace corvane::kernel {
namespace {

constexpr std::array<USHORT, 5> kDownFlags = {MOUSE_LEFT_BUTTON_DOWN, MOUSE_RIGHT_BUTTON_DOWN, MOUSE_MIDDLE_BUTTON_DOWN,
                                              MOUSE_BUTTON_4_DOWN, MOUSE_BUTTON_5_DOWN};
constexpr std::array<USHORT, 5> kUpFlags = {MOUSE_LEFT_BUTTON_UP, MOUSE_RIGHT_BUTTON_UP, MOUSE_MIDDLE_BUTTON_UP,
                                            MOUSE_BUTTON_4_UP, MOUSE_BUTTON_5_UP};
constexpr LONG kWheelDelta = 120;

// Whole notches of the delta and what is left over.
LONG Notches(USHORT data, LONG& carry) {
  const LONG total = carry + static_cast<SHORT>(data);
  carry = total % kWheelDelta;
  return total / kWheelDelta;
}

}  // namespace

std::vector<input_event> UinputMouseClass::Translate(const MOUSE_INPUT_DATA& packet) {
  std::vector<input_event> events;
  for (std::size_t b = 0; b < kDownFlags.size(); ++b) {
    const std::uint16_t code = input::ButtonToLinux(static_cast<int>(b));
    if ((packet.ButtonFlags & kDownFlags[b]) != 0) events.push_back(input::MakeInputEvent(EV_KEY, code, 1));
    if ((packet.ButtonFlags & kUpFlags[b]) != 0) events.push_back(input::MakeInputEvent(EV_KEY, code, 0));
  }
  if ((packet.Flags & MOUSE_MOVE_ABSOLUTE) == 0) {
    if (packet.LastX != 0) events.push_back(input::MakeInputEvent(EV_REL, REL_X, packet.LastX));
    if (packet.LastY != 0) events.push_back(input::MakeInputEvent(EV_REL, REL_Y, packet.LastY));
  }
  if ((packet.ButtonFlags & MOUSE_WHEEL) != 0) {
    if (const LONG notches = Notches(packet.ButtonData, m_wheelCarry); notches != 0)
      events.push_back(input::MakeInputEvent(EV_REL, REL_WHEEL, notches));
  }
  if ((packet.ButtonFlags & MOUSE_HWHEEL) != 0) {
    if (const LONG notches = Notches(packet.ButtonData, m_hwheelCarry); notches != 0)
      events.push_back(input::MakeInputEvent(EV_REL, REL_HWHEEL, notches));
  }
  return events;
}

void UinputMouseClass::Deliver(const MOUSE_INPUT_DATA& packet) {
  const std::vector<input_event> events = Translate(packet);
  if (events.empty()) return;
  // Translate sends a button's press before its release, so a packet with both leaves it up.
  for (std::size_t b = 0; b < kDownFlags.size(); ++b) {
    const auto bit = static_cast<std::uint8_t>(1u << b);
    if ((packet.ButtonFlags & kDownFlags[b]) != 0) m_held.fetch_or(bit);
    if ((packet.ButtonFlags & kUpFlags[b]) != 0) m_held.fetch_and(static_cast<std::uint8_t>(~bit));
  }
  if (!m_devices.WriteMouse(events).IsOk()) ++m_writeFailures;
}

void UinputMouseClass::ReleaseHeld() {
  const std::uint8_t held = m_held.exchange(0);
  std::vector<input_event> releases;
  for (std::size_t b = 0; b < kDownFlags.size(); ++b) {
    if ((held & (1u << b)) != 0) releases.push_back(input::MakeInputEvent(EV_KEY, input::ButtonToLinux(static_cast<int>(b)), 0));
  }
  if (!releases.empty() && !m_devices.WriteMouse(releases).IsOk()) ++m_writeFailures;
}

}  // namespace corvane::kernel
