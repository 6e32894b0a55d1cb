/*
 * Turns each injected step into at most one write to the virtual devices. Key, scan and button
 * codes are first translated to a Linux code and share one exit that presses or releases it, while
 * motion and wheel build relative events and return early. Steps that cannot be expressed are
 * counted instead of sent.
 */
#include "platform/peers/UinputInputSink.h"

#include "platform/input/KeyCodes.h"
#include "platform/input/VirtualDevices.h"
#include "platform/os/Clock.h"

#include <vector>

namespace corvane::peers {
namespace {

using Kind = InputEvent::Kind;

}  // namespace

void UinputInputSink::Inject(const InputEvent& event) {
  if (event.delayMs != 0) Sleep(event.delayMs);
  std::uint16_t key = 0;
  switch (event.kind) {
    case Kind::KeyDown:
    case Kind::KeyUp: key = input::VirtualKeyToLinuxKey(static_cast<std::uint16_t>(event.code)); break;
    case Kind::ScanDown:
    case Kind::ScanUp: key = input::ScanCodeToLinuxKey(static_cast<std::uint16_t>(event.code)); break;
    case Kind::ButtonDown:
    case Kind::ButtonUp: key = input::ButtonToLinux(event.code); break;
    // Both axes go in one write, so a diagonal move stays one batch; a move of (0, 0) writes
    // nothing.
    case Kind::MoveBy: {
      std::vector<input_event> motion;
      if (event.x != 0) motion.push_back(input::MakeInputEvent(EV_REL, REL_X, event.x));
      if (event.y != 0) motion.push_back(input::MakeInputEvent(EV_REL, REL_Y, event.y));
      if (!motion.empty()) (void)m_devices.WriteMouse(motion);
      return;
    }
    case Kind::Wheel: {
      std::int32_t notches = 0;
      {
        std::lock_guard lock(m_mutex);
        // The carry is shared by all calling threads, so the lock covers its use but not the
        // device write.
        notches = input::WheelNotches(event.x, m_wheelCarry);
      }
      const input_event wheel = input::MakeInputEvent(EV_REL, REL_WHEEL, notches);
      if (notches != 0) (void)m_devices.WriteMouse(std::span<const input_event>(&wheel, 1));
      return;
    }
    case Kind::MoveTo: m_unmapped.fetch_add(1); return;
  }
  // Zero means the translation found no Linux code.
  if (key == 0) {
    m_unmapped.fetch_add(1);
    return;
  }
  const bool down = event.kind == Kind::KeyDown || event.kind == Kind::ScanDown || event.kind == Kind::ButtonDown;
  const bool button = event.kind == Kind::ButtonDown || event.kind == Kind::ButtonUp;
  (void)(button ? m_devices.Button(key, down) : m_devices.Key(key, down));
}

}  // namespace corvane::peers
