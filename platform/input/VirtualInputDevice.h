#pragma once
// One device made through uinput: writes event batches closed by a SYN_REPORT and remembers the
// keys and buttons it holds down, so that whatever it pressed is released before it goes. Any
// thread; writes are serialised.

#include "platform/input/InputSystem.h"

#include <mutex>
#include <set>

namespace corvane::input {

class VirtualInputDevice {
public:
  static Result<std::unique_ptr<VirtualInputDevice>> Create(InputSystem& system, const VirtualDeviceLayout& layout);
  ~VirtualInputDevice();
  VirtualInputDevice(const VirtualInputDevice&) = delete;
  VirtualInputDevice& operator=(const VirtualInputDevice&) = delete;

  // The events, then SYN_REPORT.
  Status Write(std::span<const input_event> events);
  Status Key(std::uint16_t code, bool down);
  // Releases every key and button held.
  Status ReleaseAll();
  std::set<std::uint16_t> Held() const;

private:
  VirtualInputDevice(InputSystem& system, int handle) : m_system(system), m_handle(handle) {}

  InputSystem& m_system;
  const int m_handle;
  mutable std::mutex m_mutex;
  std::set<std::uint16_t> m_held;  // guarded by m_mutex
};

}  // namespace corvane::input
