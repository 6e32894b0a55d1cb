#pragma once
// The mouse class stand-in at the top of a real mouse's stack: every packet the filter passes
// on becomes button, motion and wheel events of the virtual mouse. Remembers the buttons its
// packets left down, so its mouse's stack can let them go when it is torn down. Runs in the
// stack's class service callback; one stack's packets come from one thread; ReleaseHeld from
// the stack's owner once no packet comes any more.

#include "platform/kernel/MouseContracts.h"
#include "platform/input/Forward.h"

#include <linux/input.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace corvane::kernel {

class UinputMouseClass {
public:
  explicit UinputMouseClass(input::VirtualDevices& devices) : m_devices(devices) {}

  void Deliver(const MOUSE_INPUT_DATA& packet);
  // The events one packet becomes (the wheel's part notches carried to the next packet).
  std::vector<input_event> Translate(const MOUSE_INPUT_DATA& packet);
  std::uint64_t WriteFailures() const { return m_writeFailures.load(); }
  // Releases on the virtual mouse every button this stack's packets pressed and did not release.
  void ReleaseHeld();

private:
  input::VirtualDevices& m_devices;
  std::int32_t m_wheelCarry = 0;
  std::int32_t m_hwheelCarry = 0;
  std::atomic<std::uint64_t> m_writeFailures{0};
  std::atomic<std::uint8_t> m_held{0};  // one bit per button, as ButtonToLinux numbers them
};

}  // namespace corvane::kernel
