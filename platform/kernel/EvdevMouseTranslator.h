#pragma once
// Turns a real mouse's input events into the packets its port reports: button transitions,
// relative motion and wheel turns gathered up to each SYN_REPORT become one packet (a
// horizontal wheel turn a second one). Keys that are no mouse button come out as they are.
// A SYN_DROPPED, which only a raw source passes on (the system's reads hand out what makes up
// for the loss instead), forgets the frame up to the next SYN_REPORT. One reader thread.

#include "platform/input/KeyCodes.h"
#include "platform/kernel/MouseContracts.h"

#include <linux/input.h>

#include <vector>

namespace corvane::kernel {

class EvdevMouseTranslator {
public:
  static constexpr int kWheelDelta = input::kWheelDelta;  // one wheel notch in a packet's ButtonData

  // Appends what the event completes to packets; other keys to keys.
  void Feed(const input_event& event, std::vector<MOUSE_INPUT_DATA>& packets, std::vector<input_event>& keys);

private:
  void Flush(std::vector<MOUSE_INPUT_DATA>& packets);
  void Reset();

  USHORT m_buttonFlags = 0;
  LONG m_x = 0;
  LONG m_y = 0;
  LONG m_wheel = 0;
  LONG m_hwheel = 0;
  bool m_dropping = false;  // events were lost until the next SYN_REPORT
};

}  // namespace corvane::kernel
