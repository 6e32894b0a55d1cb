#pragma once
// Firmware model of the mouse (320F:2003): boot mouse on interface 0; vendor command, system
// control and event collections on interface 1. Its memory holds the device information with
// the DPI code fields, a 2 KiB macro buffer and the wireless power status; it answers the
// presence probe of the long time-out interface. Its sensor has two register banks behind a
// write lock, reached by USB vendor requests through the HID filter stand-in while plugged.
// Its presses go where a real mouse's go: buttons as packets into its mouse stack (when a
// kernel machine hosts one), its left-Ctrl and left-Windows strokes through the keyboard
// filter stand-in, its consumer key through the HID filter stand-in; what those let pass is
// kept as the system's input. Any thread.

#include "platform/kernel/Forward.h"
#include "sim/SimHidDevice.h"

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace corvane::sim {

class SimMouse final : public SimHidDevice {
public:
  static constexpr std::uint16_t kVendorId = 0x320F;
  static constexpr std::uint16_t kProductId = 0x2003;
  static constexpr std::uint8_t kMacroUnits = 16;
  static constexpr std::uint8_t kUnlockValue = 0x5A;
  static constexpr std::uint16_t kStateChangedUsage = 0x401;

  explicit SimMouse(std::wstring instance = NextInstanceName());
  ~SimMouse() override;

  // Sensor registers (bank 0 or 1), as a test sets or reads them.
  std::uint8_t Register(int bank, std::uint8_t reg) const;
  void SetRegister(int bank, std::uint8_t reg, std::uint8_t value);
  // Register writes refused by the write lock; vendor requests taken; a transfer failure to arm
  // (fails the n-th next transfer, 1 the next, with the error given).
  std::size_t RefusedWrites() const;
  std::size_t Transfers() const;
  void FailTransfer(std::size_t nth, DWORD error);
  // Runs inside the n-th next transfer (tests that unplug mid-sequence).
  void SetTransferHook(std::size_t nth, std::function<void()> hook);

  // The DPI button: the next stage in use (four stages when the stage-count bits say so, else
  // three), then the state event.
  void PressDpiButton();

  // The stack of this mouse in a kernel machine; plugged and unplugged with the device.
  void AttachKernel(kernel::KernelMachine* machine);
  std::shared_ptr<kernel::MouseStack> Stack() const;

  // Button 0-4 (left, right, middle, 4, 5) pressed or released: one packet into the stack.
  bool PressButton(int button, bool down);
  // Key 0 the left Ctrl, 1 the left Windows stroke, through the keyboard filter.
  bool StrokeKey(int key, bool down);
  // The consumer report 0x0223 (press) or its empty report (release), through the HID filter.
  bool SendConsumerKey(bool down);

  // Packets the class driver above the filter received with any of these button flags.
  std::size_t ButtonPacketsWithFlags(std::uint16_t flags) const;

  struct PassedKey {
    std::uint16_t makeCode;
    std::uint16_t flags;
    bool operator==(const PassedKey&) const = default;
  };
  // What the filters let pass to the system.
  std::vector<PassedKey> PassedKeys() const;
  std::vector<std::vector<std::uint8_t>> PassedConsumerReports() const;
  void ClearPassedInput();

  struct Sensor;

private:
  void OnPlug(bool plugged);
  static std::shared_ptr<Sensor> NewSensor();

  std::shared_ptr<Sensor> m_sensor;
  mutable std::mutex m_mutex;
  kernel::KernelMachine* m_kernel = nullptr;          // guarded by m_mutex
  std::shared_ptr<kernel::MouseStack> m_stack;        // guarded by m_mutex
  std::vector<PassedKey> m_passedKeys;                // guarded by m_mutex
  std::vector<std::vector<std::uint8_t>> m_passedConsumer;  // guarded by m_mutex
};

}  // namespace corvane::sim
