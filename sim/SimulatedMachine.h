#pragma once
// The simulated machine the program starts on when CORVANE_SIMULATE is set: "1" gives all four
// devices, a comma list ("mousepad,keyboard") only those kinds; "virtualhid" (never part of "1")
// is the device the driver installer puts on a machine. Built and plugged by start-up code or
// tests; the devices stay plugged until UnplugAll or destruction. Once attached to the device
// console, installing the virtual device's package plugs a new virtual device (on the tool's
// thread).

#include "platform/kernel/Forward.h"
#include "platform/os/Result.h"
#include "sim/SimHidDevice.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct UNICODE_STRING;

namespace corvane::sim {

class SimKeyboard;
class SimMouse;
class SimMousePad;
class SimHeadset;

class SimulatedMachine {
public:
  static constexpr const char* kEnvironmentVariable = "CORVANE_SIMULATE";

  ~SimulatedMachine();

  // What CORVANE_SIMULATE takes, naming every kind, for the user who set it wrongly.
  static std::string Usage();
  // True when CORVANE_SIMULATE is set to something other than "" or "0".
  static bool Requested();
  // The machine CORVANE_SIMULATE describes; BadData names an unknown kind.
  static Result<std::unique_ptr<SimulatedMachine>> FromEnvironment();
  // "1", or kinds "keyboard", "mouse", "mousepad", "headset", "virtualhid" separated by commas
  // (case and blanks around names do not matter; a kind named twice is built once).
  static Result<std::unique_ptr<SimulatedMachine>> Create(std::string_view request);

  // Loads the mouse filter into this machine's kernel (the start-up hands it the entry point);
  // from then on each plugged simulated mouse has a mouse stack. Once per machine.
  using FilterEntry = std::int32_t (*)(DRIVER_OBJECT* driver, UNICODE_STRING* registryPath);
  Status HostMouseFilter(FilterEntry entry);
  // Null until HostMouseFilter succeeded.
  kernel::KernelMachine* Kernel() const { return m_kernel.get(); }
  // Unplugs everything and unloads the filter; fails while the program holds the filter's
  // control device open.
  Status ShutDownKernel();
  // What a kernel machine left behind (pool, devices, files, IRPs); empty when clean.
  static std::vector<std::string> KernelTeardownProblems();

  Status PlugAll();
  void UnplugAll();

  // The virtual device's package and hardware id, as the installer names them.
  static constexpr const wchar_t* kVirtualHidPackage = L"ZQTHid.inf";
  static constexpr const wchar_t* kVirtualHidRootId = L"{C3BF46B7-AECF-4628-B748-25B93E654F32}\\HID_DEVICE";
  // Makes the device console's tree hold the nodes of this machine's virtual devices and plugs a
  // new virtual device whenever the tool installs its package on its root id. The console must
  // be installed first; the machine detaches itself when destroyed.
  void AttachDeviceConsole();
  // Virtual devices the device console installed.
  std::size_t InstalledDeviceCount() const;

  // Null when the machine has no device of that kind.
  SimHidDevice* Device(SimDeviceKind kind) const;
  SimKeyboard* Keyboard() const;
  SimMouse* Mouse() const;
  SimMousePad* MousePad() const;
  SimHeadset* Headset() const;
  std::size_t DeviceCount() const { return m_devices.size(); }

private:
  SimulatedMachine() = default;
  void OnDeviceInstalled(const std::wstring& package, const std::wstring& hardwareId);
  // Declared first: the devices' stacks go before the kernel that holds them.
  std::unique_ptr<kernel::KernelMachine> m_kernel;
  std::vector<std::unique_ptr<SimHidDevice>> m_devices;  // in the order named
  bool m_attached = false;
  mutable std::mutex m_installedLock;
  std::vector<std::unique_ptr<SimHidDevice>> m_installed;  // guarded by m_installedLock
};

}  // namespace corvane::sim
