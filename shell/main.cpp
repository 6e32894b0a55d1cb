// Corvane's process entry: picks the machine (simulated when CORVANE_SIMULATE asks for it, real
// hidraw devices otherwise), then runs the program's start-up.

#include "device/DebugOutput.h"
#include "platform/hid/HidrawBackend.h"
#include "platform/os/TextConvert.h"
#include "platform/peers/AudioConfigLibrary.h"
#include "platform/peers/HidFilterDriver.h"
#include "platform/peers/HookLibrary.h"
#include "platform/peers/InputSimulationLibrary.h"
#include "platform/peers/KeyboardFilterDriver.h"
#include "platform/ui/WindowHost.h"
#include "shell/WinMain.h"
#include "sim/SimulatedMachine.h"

#include <memory>

namespace {

using namespace corvane::peers;

void InstallPeers() {
  InstallHookLibrary();
  (void)InstallInputSimulationLibrary();
  (void)InstallCommonFunctionLibrary();
  InstallAudioConfigLibrary();
  InstallKeyboardFilterDriver();
  InstallHidFilterDriver();
}

}  // namespace

int main() {
  std::unique_ptr<corvane::sim::SimulatedMachine> machine;
  if (corvane::sim::SimulatedMachine::Requested()) {
    auto created = corvane::sim::SimulatedMachine::FromEnvironment();
    if (!created.IsOk()) {
      DebugOutput(L"CORVANE_SIMULATE: " + corvane::os::Utf8ToWide(created.GetError().context));
      return 0;
    }
    machine = std::move(created).Value();
    InstallPeers();
    if (!machine->PlugAll().IsOk()) DebugOutput(L"CORVANE_SIMULATE: devices could not be plugged");
  } else if (!corvane::hid::StartHidrawBackend().IsOk()) {
    DebugOutput(L"hidraw backend did not start; no devices will be found");
  }
  // Real windows where a display exists; headless otherwise.
  corvane::ui::WindowHost::Start();
  const int code = wWinMain(nullptr, nullptr, nullptr, 0);
  corvane::ui::WindowHost::Stop();
  if (machine) machine->UnplugAll();
  else corvane::hid::StopHidrawBackend();
  return code;
}
