// Kestrun's process entry: picks the machine (simulated when CORVANE_SIMULATE asks for it, with
// the device-console stand-in; real hidraw devices otherwise), then runs the installer.

#include "device/DebugOutput.h"
#include "installer/InstallerWinMain.h"
#include "installer/KestrunResources.h"
#include "platform/hid/HidrawBackend.h"
#include "platform/os/TextConvert.h"
#include "platform/peers/DeviceConsole.h"
#include "platform/peers/ProgramPeers.h"
#include "sim/SimulatedMachine.h"

#include <memory>

int main() {
  std::unique_ptr<corvane::sim::SimulatedMachine> machine;
  if (corvane::sim::SimulatedMachine::Requested()) {
    auto created = corvane::sim::SimulatedMachine::FromEnvironment();
    if (!created.IsOk()) {
      DebugOutput(L"CORVANE_SIMULATE: " + corvane::os::Utf8ToWide(created.GetError().context));
      return 0;
    }
    machine = std::move(created).Value();
    corvane::peers::InstallProgramPeers();
    corvane::peers::InstallDeviceConsole();
    machine->AttachDeviceConsole();
    if (!machine->PlugAll().IsOk()) DebugOutput(L"CORVANE_SIMULATE: devices could not be plugged");
    SetSimulatedMachine(true);
  } else if (!corvane::hid::StartHidrawBackend().IsOk()) {
    DebugOutput(L"hidraw backend did not start; no devices will be found");
  }
  InstallKestrunResources();
  // The worker normally ends the process; this return is reached when the window closes first.
  const int code = InstallerWinMain(nullptr, nullptr, nullptr, 0);
  if (machine) machine->UnplugAll();
  else corvane::hid::StopHidrawBackend();
  return code;
}
