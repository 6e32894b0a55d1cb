#pragma once
// The input-simulation library's Linux form: each step it injects becomes events of the virtual
// keyboard and mouse (virtual keys and scan codes as Linux keys, the five buttons, relative
// motion, wheel notches), after the step's delay. Absolute moves have no virtual pointer to go
// to and are left out. Called from the library's callers' threads.

#include "platform/input/Forward.h"
#include "platform/peers/InputSimulationLibrary.h"

#include <atomic>
#include <mutex>

namespace corvane::peers {

class UinputInputSink {
public:
  explicit UinputInputSink(input::VirtualDevices& devices) : m_devices(devices) {}

  void Inject(const InputEvent& event);
  std::uint64_t Unmapped() const { return m_unmapped.load(); }

private:
  input::VirtualDevices& m_devices;
  std::mutex m_mutex;
  std::int32_t m_wheelCarry = 0;  // guarded by m_mutex
  std::atomic<std::uint64_t> m_unmapped{0};
};

}  // namespace corvane::peers
