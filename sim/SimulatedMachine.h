#pragma once
// The simulated machine the program starts on when CORVANE_SIMULATE is set: "1" gives all four
// devices, a comma list ("mousepad,keyboard") only those kinds. Built and plugged by start-up
// code or tests; the devices stay plugged until UnplugAll or destruction.

#include "platform/os/Result.h"
#include "sim/SimHidDevice.h"

#include <memory>
#include <string_view>
#include <vector>

namespace corvane::sim {

class SimKeyboard;
class SimMouse;
class SimMousePad;
class SimHeadset;

class SimulatedMachine {
public:
  static constexpr const char* kEnvironmentVariable = "CORVANE_SIMULATE";

  ~SimulatedMachine();

  // True when CORVANE_SIMULATE is set to something other than "" or "0".
  static bool Requested();
  // The machine CORVANE_SIMULATE describes; BadData names an unknown kind.
  static Result<std::unique_ptr<SimulatedMachine>> FromEnvironment();
  // "1", or kinds "keyboard", "mouse", "mousepad", "headset" separated by commas (case and
  // blanks around names do not matter; a kind named twice is built once).
  static Result<std::unique_ptr<SimulatedMachine>> Create(std::string_view request);

  Status PlugAll();
  void UnplugAll();

  // Null when the machine has no device of that kind.
  SimHidDevice* Device(SimDeviceKind kind) const;
  SimKeyboard* Keyboard() const;
  SimMouse* Mouse() const;
  SimMousePad* MousePad() const;
  SimHeadset* Headset() const;
  std::size_t DeviceCount() const { return m_devices.size(); }

private:
  SimulatedMachine() = default;
  std::vector<std::unique_ptr<SimHidDevice>> m_devices;  // in the order named
};

}  // namespace corvane::sim
