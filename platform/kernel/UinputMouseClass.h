#pragma once
// The mouse class stand-in at the top of a real mouse's stack: every packet the filter passes
// on becomes button, motion and wheel events of the virtual mouse. Runs in the stack's class
// service callback; one stack's packets come from one thread.

#include "platform/kernel/MouseContracts.h"
#include "platform/input/Forward.h"

#include <linux/input.h>

#include <vector>

namespace corvane::kernel {

class UinputMouseClass {
public:
  explicit UinputMouseClass(input::VirtualDevices& devices) : m_devices(devices) {}

  void Deliver(const MOUSE_INPUT_DATA& packet);
  // The events one packet becomes (the wheel's part notches carried to the next packet).
  std::vector<input_event> Translate(const MOUSE_INPUT_DATA& packet);
  std::uint64_t WriteFailures() const { return m_writeFailures; }

private:
  input::VirtualDevices& m_devices;
  LONG m_wheelCarry = 0;
  LONG m_hwheelCarry = 0;
  std::uint64_t m_writeFailures = 0;
};

}  // namespace corvane::kernel
