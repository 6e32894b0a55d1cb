#pragma once
// The virtual mouse and keyboard everything the family's Linux forms let through goes out on:
// the mouse filter's passed packets, the keys the keyboard and HID filters pass, and what the
// input-simulation library injects. Open makes both (or neither); Close releases what they hold
// and removes them. Any thread.

#include "platform/input/VirtualInputDevice.h"

#include <memory>
#include <mutex>

namespace corvane::input {

class VirtualDevices {
public:
  // No vendor's ids: the scanner never takes these for the family's own (they have no USB parent either).
  static constexpr std::uint16_t kVendorId = 0x0000;
  static constexpr std::uint16_t kMouseProductId = 0x7001;
  static constexpr std::uint16_t kKeyboardProductId = 0x7002;

  Status Open(InputSystem& system);
  void Close();
  bool IsOpen() const;

  Status WriteMouse(std::span<const input_event> events);
  Status WriteKeyboard(std::span<const input_event> events);
  Status Key(std::uint16_t code, bool down);
  Status Button(std::uint16_t code, bool down);
  // Releases every key and button either device holds.
  void ReleaseAll();

private:
  std::shared_ptr<VirtualInputDevice> MouseDevice() const;
  std::shared_ptr<VirtualInputDevice> KeyboardDevice() const;

  mutable std::mutex m_mutex;
  std::shared_ptr<VirtualInputDevice> m_mouse;     // guarded by m_mutex
  std::shared_ptr<VirtualInputDevice> m_keyboard;  // guarded by m_mutex
};

}  // namespace corvane::input
