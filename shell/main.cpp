// Corvane's process entry: picks the machine (simulated when CORVANE_SIMULATE asks for it, real
// hidraw devices otherwise), then runs the program's start-up.

#include "device/DebugOutput.h"
#include "device/DeviceKind.h"
#include "platform/hid/HidrawBackend.h"
#include "platform/input/LinuxInputSystem.h"
#include "platform/input/VirtualDevices.h"
#include "platform/kernel/LinuxMouseStacks.h"
#include "platform/peers/LinuxMousePeers.h"
#include "platform/os/DesktopInputSettings.h"
#include "platform/os/TextConvert.h"
#include "platform/os/WindowState.h"
#include "platform/os/WindowTimers.h"
#include "platform/peers/AudioMixer.h"
#include "platform/peers/HookLibrary.h"
#include "platform/peers/MixerConfLibrary.h"
#include "platform/peers/ProgramPeers.h"
#include "shell/DeviceTables.h"
#include "platform/ui/WindowHost.h"
#include "shell/CMainWnd.h"
#include "shell/MouseFilterEntry.h"
#include "shell/WinMain.h"
#include "sim/SimulatedMachine.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr UINT_PTR kSnapshotTimerId = 0x7E00;
constexpr int kBadSimulationExit = 2;
constexpr UINT kSnapshotPollMs = 50;
CMainWnd* g_snapshotWindow = nullptr;

// Once the main window has shown itself (after discovery's first pass), writes it to the PNG
// named by CORVANE_SNAPSHOT and prints the path; the program keeps running.
void CALLBACK SnapshotTimer(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  if (g_snapshotWindow == nullptr || !g_snapshotWindow->IsInitDone() || !IsWindowVisible(hwnd)) return;
  KillTimer(hwnd, id);
  const char* path = std::getenv("CORVANE_SNAPSHOT");
  if (path == nullptr) return;
  if (g_snapshotWindow->GetPaintManager().SaveSnapshot(path).IsOk()) {
    std::printf("Corvane: main window snapshot written to %s\n", path);
  } else {
    std::printf("Corvane: the main window snapshot could not be written to %s\n", path);
  }
  std::fflush(stdout);
}

void ArmSnapshot(CMainWnd& window) {
  g_snapshotWindow = &window;
  SetTimer(window.GetHWND(), kSnapshotTimerId, kSnapshotPollMs, &SnapshotTimer);
}

// On a real machine the chip library's microphone controls are the headset's own sound card.
void InstallHeadsetMixer() {
  for (int row = 0; row < DeviceTypeOptionTableCount; ++row) {
    const DeviceOptionRow& option = DeviceTypeOptionTable[row];
    if (option.kind != DeviceKind::kHeadset) continue;
    const auto vid = static_cast<std::uint16_t>(option.vid);
    const auto pid = static_cast<std::uint16_t>(option.pid);
    corvane::peers::InstallMixerAudioConfigLibrary(corvane::peers::OpenAlsaMixer(vid, pid), vid, pid);
    return;
  }
}

// On a real machine the mouse's filters and input library work on its event nodes, uinput and
// libusb, for the mice of the interface table only.
struct RealMouse {
  corvane::input::VirtualDevices devices;
  std::unique_ptr<corvane::kernel::LinuxMouseStacks> stacks;
  std::unique_ptr<corvane::peers::LinuxMousePeers> peers;

  void Start() {
    std::vector<corvane::input::ProductId> family;
    for (int row = 0; row < HidInterfaceTableCount; ++row) {
      const HidInterfaceRecord& record = HidInterfaceTable[row];
      if (record.kind == DeviceKind::kMouse && record.vendorId != 0)
        family.push_back({record.vendorId, record.productId});
    }
    corvane::input::InputSystem& system = corvane::input::LinuxInputSystem::Instance();
    if (!devices.Open(system).IsOk()) {
      DebugOutput(L"no uinput access: the mouse's filters and input library are missing");
      return;
    }
    stacks = std::make_unique<corvane::kernel::LinuxMouseStacks>(system, devices, family);
    if (!stacks->Start(MouseFilterEntryPoint()).IsOk()) DebugOutput(L"the mouse filter did not load");
    peers = std::make_unique<corvane::peers::LinuxMousePeers>(system, devices, family);
    if (!peers->Start().IsOk()) DebugOutput(L"the mouse's input library did not load");
  }
  void Stop() {
    if (peers) peers->Stop();
    if (stacks && !stacks->Stop().IsOk()) DebugOutput(L"the mouse filter could not be unloaded");
    devices.Close();
  }
};

}  // namespace

int main() {
  RealMouse realMouse;
  std::unique_ptr<corvane::sim::SimulatedMachine> machine;
  if (corvane::sim::SimulatedMachine::Requested()) {
    auto created = corvane::sim::SimulatedMachine::FromEnvironment();
    if (!created.IsOk()) {
      // Said where the user who set it looks, and not as a clean exit: nothing was started.
      std::fprintf(stderr, "Corvane: %s\n%s\n", created.GetError().context.c_str(),
                   corvane::sim::SimulatedMachine::Usage().c_str());
      return kBadSimulationExit;
    }
    machine = std::move(created).Value();
    corvane::peers::InstallProgramPeers();
    if (!machine->HostMouseFilter(MouseFilterEntryPoint()).IsOk()) DebugOutput(L"CORVANE_SIMULATE: the mouse filter did not load");
    if (!machine->PlugAll().IsOk()) DebugOutput(L"CORVANE_SIMULATE: devices could not be plugged");
  } else {
    if (!corvane::hid::StartHidrawBackend().IsOk()) DebugOutput(L"hidraw backend did not start; no devices will be found");
    InstallHeadsetMixer();
    realMouse.Start();
    // Key capture and macro recording take what is typed and clicked in the program's windows.
    corvane::peers::InstallHookLibrary();
    // The pointer and keyboard settings reach the desktop only on a real machine.
    if (!corvane::os::InstallDesktopInputSettingsWriter()) DebugOutput(L"desktop input settings stay in this program");
  }
  // Real windows where a display exists; headless otherwise.
  corvane::ui::WindowHost::Start();
  if (std::getenv("CORVANE_SNAPSHOT") != nullptr) SetStartupHook(&ArmSnapshot);
  const int code = wWinMain(nullptr, nullptr, nullptr, 0);
  corvane::ui::WindowHost::Stop();
  realMouse.Stop();
  if (machine) {
    if (!machine->ShutDownKernel().IsOk()) DebugOutput(L"CORVANE_SIMULATE: the mouse filter could not be unloaded");
  }
  else corvane::hid::StopHidrawBackend();
  return code;
}
