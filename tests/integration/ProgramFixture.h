#pragma once
// The whole program's main window, built from the real skin and default data, on the simulated
// machine and a virtual clock (VirtualTimeLoop).

#include "shell/CMainWnd.h"
#include "shell/WinMain.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/shell/VirtualTimeLoop.h"

#include "device/CLumoraUSBDevice.h"
#include "editors/CDeviceOptionUI.h"
#include "platform/os/Clock.h"
#include "platform/os/DebugOutputSink.h"
#include "platform/os/HandleTable.h"
#include "platform/os/MessagePump.h"
#include "platform/os/ProgramPath.h"
#include "platform/os/RegisteredMessages.h"
#include "platform/os/SystemMetrics.h"
#include "platform/os/Thread.h"
#include "platform/os/WaitableObject.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "platform/os/WindowTimers.h"
#include "platform/ui/CResourceManager.h"
#include "platform/ui/CTabLayoutUI.h"
#include "sim/SimHidDevice.h"
#include "sim/SimulatedMachine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace integration {

// Items of the device bar, in DeviceTypeOptionTable order.
inline constexpr int kMouseItem = 0;
inline constexpr int kKeyboardItem = 1;
inline constexpr int kMousePadItem = 2;
inline constexpr int kHeadsetItem = 3;

class ProgramTest : public ::testing::Test {
protected:
  // The window under test; a test may watch its actions through a class of its own.
  virtual std::unique_ptr<CMainWnd> MakeWindow() { return std::make_unique<CMainWnd>(); }
  // The simulated kinds this test's machine has ("mousepad", "1", ...).
  virtual const char* MachineKinds() const { return "mousepad"; }
  // Runs once the machine exists, before the main window builds its pages.
  virtual void BeforeWindow() {}
  // A screen the window fits at 96 DPI, so a page's buttons stand where its skin puts them; set
  // before the window's first DPI fit runs.
  virtual bool FitsScreenAt96Dpi() const { return false; }

  void SetUp() override {
    shelltest::UsePrivateRuntimeFolder();
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-program-XXXXXX").string();
    m_folder = ::mkdtemp(pattern.data());
    for (const char* sub : {"skin", "DefaultData"}) {
      std::filesystem::create_directory_symlink(std::filesystem::path(CORVANE_SOURCE_DIR) / sub, m_folder / sub);
    }
    ::setenv("XDG_DATA_HOME", (m_folder / "data").string().c_str(), 1);
    std::filesystem::create_directories(m_folder / "data");
    corvane::os::ProgramPath::SetFileForTesting((m_folder / "Corvane").string());
    corvane::os::DebugOutputSink::Clear();
    auto machine = corvane::sim::SimulatedMachine::Create(MachineKinds());
    ASSERT_TRUE(machine.IsOk());
    m_machine = std::move(machine.Value());
    BeforeWindow();
    LoadSkinResources();
    InstanceActivateMsg = RegisterWindowMessageW(L"Q204-1");
    m_window = MakeWindow();
    ASSERT_NE(nullptr, m_window->Create(nullptr, L"Q204-1", 0x96CA0000u, 0, 0, 0, 800, 572));
    Pump();
    ASSERT_TRUE(m_window->IsInitDone());
    auto capture = corvane::os::HandleTable::Instance().LookupAs<corvane::os::Thread>(
        m_window->WorkerThread(CMainWnd::kDeviceCaptureSlot), corvane::os::ObjectType::Thread);
    ASSERT_TRUE(capture);
    m_loop.Start(corvane::os::Thread::Current(), std::move(capture), std::chrono::microseconds(150));
    if (FitsScreenAt96Dpi()) corvane::os::SystemMetrics::SetScreenSize(1280, 1024);
  }

  void TearDown() override {
    if (m_window && IsWindow(m_window->GetHWND())) DestroyWindow(m_window->GetHWND());
    m_window.reset();
    Pump();
    m_loop.Stop();
    if (m_machine) m_machine->UnplugAll();
    m_machine.reset();
    corvane::os::ProgramPath::SetFileForTesting("");
    CResourceManager::GetInstance()->Release();
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
    corvane::os::SystemMetrics::Reset();
  }

  template <typename Cond>
  bool RunUntil(Cond cond, std::uint64_t maxMs = 1000) {
    return m_loop.RunUntil(cond, maxMs);
  }
  void RunFor(std::uint64_t ms) { m_loop.RunFor(ms); }
  static void Pump() { shelltest::VirtualTimeLoop::Pump(); }

  CDeviceOptionUI* Item(int item) { return m_window->DeviceItem(item); }
  CLumoraUSBDevice* DeviceOf(int item) {
    CDeviceOptionUI* entry = Item(item);
    return entry != nullptr ? entry->GetDevice() : nullptr;
  }
  bool Shown(int item) { return Item(item) != nullptr && Item(item)->IsShown(); }
  bool Current(int item) {
    CLumoraUSBDevice* device = DeviceOf(item);
    return device != nullptr && m_window->GetCurrentDevice() == device;
  }
  CControlUI* Find(const wchar_t* name) { return m_window->GetPaintManager().FindControl(name); }
  corvane::sim::SimHidDevice& Sim(corvane::sim::SimDeviceKind kind) { return *m_machine->Device(kind); }
  std::uint64_t Now() { return m_clock->NowMs(); }
  bool CaptureAlive() const { return !m_loop.CaptureEnded(); }

  corvane::os::ScopedVirtualClock m_clock{1'000'000};
  std::filesystem::path m_folder;
  std::unique_ptr<corvane::sim::SimulatedMachine> m_machine;
  std::unique_ptr<CMainWnd> m_window;

private:
  shelltest::VirtualTimeLoop m_loop{*m_clock};
};

}  // namespace integration
