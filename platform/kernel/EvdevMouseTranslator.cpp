/*
 * Gathers evdev events in member fields and writes them out as mouse packets when a SYN_REPORT
 * closes the frame. Feed sorts each event by type, Flush builds at most two packets from the sums,
 * and Reset clears them for the next frame. The caller owns both output vectors, which are only
 * appended to.
 */
#include "platform/kernel/EvdevMouseTranslator.h"

#include "platform/input/KeyCodes.h"

#include <algorithm>
#include <limits>

namespace corvane::kernel {
namespace {

// Sums saturate: a node's values come from outside.
LONG Add(LONG total, std::int32_t value) {
  const std::int64_t sum = static_cast<std::int64_t>(total) + value;
  return static_cast<LONG>(std::clamp<std::int64_t>(sum, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

USHORT WheelData(LONG notches) {
  // The clamp comes before the multiplication, so the product fits a SHORT and stays a whole
  // number of notches. A negative turn keeps its two's complement bits in the unsigned result.
  const LONG delta = std::clamp<LONG>(notches, -(0x7FFF / EvdevMouseTranslator::kWheelDelta),
                                      0x7FFF / EvdevMouseTranslator::kWheelDelta) *
                     EvdevMouseTranslator::kWheelDelta;
  return static_cast<USHORT>(static_cast<SHORT>(delta));
}

}  // namespace

void EvdevMouseTranslator::Feed(const input_event& event, std::vector<MOUSE_INPUT_DATA>& packets,
                                std::vector<input_event>& keys) {
  if (event.type == EV_SYN) {
    if (event.code == SYN_DROPPED) {
      Reset();
      m_dropping = true;
    } else if (event.code == SYN_REPORT) {
      // Events after a SYN_DROPPED are still summed, but this report skips the flush and Reset
      // discards them and ends the dropping.
      if (!m_dropping) Flush(packets);
      Reset();
    }
    return;
  }
  if (event.type == EV_REL) {
    switch (event.code) {
      case REL_X: m_x = Add(m_x, event.value); break;
      case REL_Y: m_y = Add(m_y, event.value); break;
      case REL_WHEEL: m_wheel = Add(m_wheel, event.value); break;
      case REL_HWHEEL: m_hwheel = Add(m_hwheel, event.value); break;
      default: break;  // the high-resolution wheel repeats the notches
    }
    return;
  }
  if (event.type != EV_KEY) return;
  if (const std::optional<int> button = input::LinuxToButton(event.code)) {
    const auto b = static_cast<std::size_t>(*button);
    // Autorepeat (value 2) matches neither branch. A press and a release in one frame leave both
    // flags set.
    if (event.value == 1) m_buttonFlags |= kButtonDownFlags[b];
    else if (event.value == 0) m_buttonFlags |= kButtonUpFlags[b];
    return;
  }
  // Codes from BTN_MISC up that are no known mouse button are ignored.
  if (event.code < BTN_MISC) keys.push_back(event);
}

void EvdevMouseTranslator::Flush(std::vector<MOUSE_INPUT_DATA>& packets) {
  if (m_buttonFlags != 0 || m_x != 0 || m_y != 0 || m_wheel != 0) {
    MOUSE_INPUT_DATA packet{};
    packet.Flags = MOUSE_MOVE_RELATIVE;
    packet.ButtonFlags = m_buttonFlags;
    if (m_wheel != 0) {
      packet.ButtonFlags |= MOUSE_WHEEL;
      packet.ButtonData = WheelData(m_wheel);
    }
    packet.LastX = m_x;
    packet.LastY = m_y;
    packets.push_back(packet);
  }
  // Both wheels report through ButtonData, so a horizontal turn needs its own packet.
  if (m_hwheel != 0) {
    MOUSE_INPUT_DATA packet{};
    packet.ButtonFlags = MOUSE_HWHEEL;
    packet.ButtonData = WheelData(m_hwheel);
    packets.push_back(packet);
  }
}

void EvdevMouseTranslator::Reset() {
  m_buttonFlags = 0;
  m_x = 0;
  m_y = 0;
  m_wheel = 0;
  m_hwheel = 0;
  m_dropping = false;
}

}  // namespace corvane::kernel
