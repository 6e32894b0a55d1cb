#pragma once
// The whole program's main window, built from the real skin and default data, on the simulated
// machine and a virtual clock. The clock moves one millisecond at a time while the UI thread
// (the test's) and the capture thread both wait, so a poll, a timer or a session pause takes the
// virtual time it says however slow the machine is.

#include "shell/CMainWnd.h"
#include "shell/WinMain.h"
#include "tests/shell/ShellTestSupport.h"

#include "device/CLumoraUSBDevice.h"
#include "editors/CDeviceOptionUI.h"
#include "platform/os/Clock.h"
#include "platform/os/DebugOutputSink.h"
#include "platform/os/HandleTable.h"
#include "platform/os/MessagePump.h"
#include "platform/os/ProgramPath.h"
#include "platform/os/RegisteredMessages.h"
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
  // The simulated kinds this test's machine has ("mousepad", "1", ...).
  virtual const char* MachineKinds() const { return "mousepad"; }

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
    LoadSkinResources();
    InstanceActivateMsg = RegisterWindowMessageW(L"Q204-1");
    m_uiThread = corvane::os::Thread::Current();
    m_window = std::make_unique<CMainWnd>();
    ASSERT_NE(nullptr, m_window->Create(nullptr, L"Q204-1", 0x96CA0000u, 0, 0, 0, 800, 572));
    Pump();
    ASSERT_TRUE(m_window->IsInitDone());
    m_capture = corvane::os::HandleTable::Instance().LookupAs<corvane::os::Thread>(
        m_window->WorkerThread(CMainWnd::kDeviceCaptureSlot), corvane::os::ObjectType::Thread);
    ASSERT_TRUE(m_capture);
    StartTicker();
  }

  void TearDown() override {
    if (m_window && IsWindow(m_window->GetHWND())) DestroyWindow(m_window->GetHWND());
    m_window.reset();
    Pump();
    StopTicker();
    if (m_machine) m_machine->UnplugAll();
    m_machine.reset();
    corvane::os::ProgramPath::SetFileForTesting("");
    CResourceManager::GetInstance()->Release();
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }

  // Runs the UI thread's messages until cond holds or maxMs of virtual time have passed.
  template <typename Cond>
  bool RunUntil(Cond cond, std::uint64_t maxMs = 1000) {
    const std::uint64_t end = m_clock->NowMs() + maxMs;
    for (;;) {
      Pump();
      if (cond()) return true;
      if (m_clock->NowMs() >= end) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
  }
  void RunFor(std::uint64_t ms) {
    RunUntil([] { return false; }, ms);
  }
  static void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message != WM_QUIT) DispatchMessageW(&msg);
    }
  }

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
  bool CaptureAlive() const { return m_capture && !m_capture->HasExited(); }

  corvane::os::ScopedVirtualClock m_clock{1'000'000};
  std::filesystem::path m_folder;
  std::unique_ptr<corvane::sim::SimulatedMachine> m_machine;
  std::unique_ptr<CMainWnd> m_window;

private:
  static bool IsWaiting(corvane::os::Thread* thread) {
    if (thread == nullptr || thread->HasExited()) return true;
    std::lock_guard lock(corvane::os::DispatcherLock());
    return thread->m_currentWait != nullptr;
  }
  void StartTicker() {
    m_ticker = std::thread([this] {
      while (!m_stopTicker.load()) {
        if (IsWaiting(m_uiThread) && IsWaiting(m_capture.Get())) m_clock->Advance(1);
        // A woken thread gets the processor before the next millisecond.
        std::this_thread::sleep_for(std::chrono::microseconds(150));
      }
    });
  }
  void StopTicker() {
    m_stopTicker.store(true);
    if (m_ticker.joinable()) m_ticker.join();
  }

  corvane::os::Thread* m_uiThread = nullptr;
  corvane::os::RefPtr<corvane::os::Thread> m_capture;
  std::atomic<bool> m_stopTicker{false};
  std::thread m_ticker;
};

}  // namespace integration
