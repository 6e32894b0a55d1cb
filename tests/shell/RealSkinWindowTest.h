#pragma once
// The main window as start-up makes it, on the real skin in a temporary program folder whose
// skin is a copy made of links, so a test can add or replace files of its own without touching
// the source tree.

#include "shell/CMainWnd.h"
#include "shell/WinMain.h"
#include "tests/shell/ShellTestSupport.h"

#include "platform/os/Clock.h"
#include "platform/os/DebugOutputSink.h"
#include "platform/os/MessagePump.h"
#include "platform/os/ProgramPath.h"
#include "platform/os/RegisteredMessages.h"
#include "platform/os/SystemMetrics.h"
#include "platform/os/WaitableObject.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "platform/ui/CMenuWnd.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CResourceManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace shelltest {

inline void MirrorFolder(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::create_directories(to);
  for (const auto& entry : std::filesystem::directory_iterator(from)) {
    if (entry.is_directory()) {
      MirrorFolder(entry.path(), to / entry.path().filename());
    } else {
      std::filesystem::create_symlink(entry.path(), to / entry.path().filename());
    }
  }
}

// Replaces whatever is there; a link into the real skin is removed, never written through.
inline void ReplaceFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::filesystem::remove(path);
  std::ofstream(path, std::ios::binary) << text;
}

class RealSkinWindowTest : public ::testing::Test {
protected:
  static constexpr ULONGLONG kFirstPassBoundMs = 10000;

  void SetUp() override {
    UsePrivateRuntimeFolder();
    std::string pattern = (std::filesystem::temp_directory_path() / "mainwnd-XXXXXX").string();
    m_folder = ::mkdtemp(pattern.data());
    MirrorFolder(std::filesystem::path(CORVANE_SOURCE_DIR) / "skin", m_folder / "skin");
    PrepareProgramFolder();
    corvane::os::ProgramPath::SetFileForTesting((m_folder / "Corvane").string());
    corvane::os::DebugOutputSink::Clear();
    LoadSkinResources();
    // In start-up's order, so tests that run later in this process see the same ids.
    InstanceActivateMsg = RegisterWindowMessageW(L"Q204-1");
    UpdaterProgressMsg = RegisterWindowMessageW(L"{4695579F-999A-41d4-9FAF-EFFCE93EBF15}");
    LightControlClaimMsg = RegisterWindowMessageW(L"{4695579F-999A-41d4-9FAF-EFFCE93EBF16}");
    LightControlStateMsg = RegisterWindowMessageW(L"{4695579F-999A-41d4-9FAF-EFFCE93EBF17}");
    m_window = MakeWindow();
    ASSERT_NE(nullptr, m_window->Create(nullptr, L"Q204-1", 0x96CA0000u, 0, 0, 0, 800, 572));
    RunUntilIdle();
    ASSERT_TRUE(m_window->IsInitDone());
  }

  void TearDown() override {
    SystemAwake = 1;
    CMenuWnd::DestroyMenu();
    if (m_window && IsWindow(Hwnd())) DestroyWindow(Hwnd());
    m_window.reset();
    RunUntilIdle();
    corvane::os::SystemMetrics::Reset();
    CPaintManagerUI::SetAllDPI(96);
    CResourceManager::GetInstance()->Release();
    corvane::os::ProgramPath::SetFileForTesting("");
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }

  // The window under test; a test may watch its actions through a class of its own.
  virtual std::unique_ptr<CMainWnd> MakeWindow() { return std::make_unique<CMainWnd>(); }
  // Runs before the window is made: a test adds or replaces files of the program folder.
  virtual void PrepareProgramFolder() {}

  // Runs the thread's messages; returns the exit code of a quit message seen on the way.
  static std::optional<int> RunUntilIdle() {
    std::optional<int> quit;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit = static_cast<int>(msg.wParam);
        continue;
      }
      if (!CPaintManagerUI::TranslateMessage(&msg)) DispatchMessageW(&msg);
    }
    return quit;
  }
  HWND Hwnd() const { return m_window->GetHWND(); }

  // Discovery shows the window once at the end of its first pass; a test that starts after
  // that finds the window hidden again.
  void SettleFirstDiscoveryPass() {
    const ULONGLONG deadline = GetTickCount64() + kFirstPassBoundMs;
    while (!IsWindowVisible(Hwnd()) && GetTickCount64() < deadline) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      RunUntilIdle();
    }
    ASSERT_TRUE(IsWindowVisible(Hwnd())) << "discovery's first pass did not end";
    ::ShowWindow(Hwnd(), SW_HIDE);
  }
  // Ends discovery, so the test alone shows and hides the window.
  void StopDiscovery() {
    m_window->StopWorkerThreads();
    RunUntilIdle();
    ::ShowWindow(Hwnd(), SW_HIDE);
  }

  std::filesystem::path m_folder;
  std::unique_ptr<CMainWnd> m_window;
};

}  // namespace shelltest
