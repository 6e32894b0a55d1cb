// Kestrun's start when the system gives it no worker thread: it installs nothing, says why, and
// ends with 0, leaving the instance mutex free for the next start.

#include "installer/InstallerWinMain.h"

#include "installer/KestrunResources.h"
#include "platform/os/DebugOutputSink.h"
#include "platform/os/ExitProcess.h"
#include "platform/os/HandleTable.h"
#include "platform/os/LastError.h"
#include "platform/os/Mutex.h"
#include "platform/os/Thread.h"
#include "platform/os/WinUser.h"
#include "tests/installer/InstallerTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace corvane::installer::test {
namespace {

class InstallerWorkerStartTest : public InstallerTest {
protected:
  void SetUp() override {
    InstallerTest::SetUp();
    SetSimulatedMachine(true);
    // A worker that ran after all would end the process: it ends the loop instead.
    os::SetExitProcessHookForTesting([this](UINT code) {
      m_exitCode = static_cast<int>(code);
      PostMessageW(FindWindowW(L"KESTRUN", nullptr), WM_CLOSE, 0, 0);
    });
  }

  std::atomic<int> m_exitCode{-1};
};

TEST_F(InstallerWorkerStartTest, NoWorkerThreadEndsWithZeroAndFreesTheMutex) {
  AddDriverPackages();
  os::Thread::FailNextStartsForTesting(1);
  EXPECT_EQ(InstallerWinMain(nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(m_exitCode.load(), -1) << "no worker ran";
  EXPECT_TRUE(peers::DeviceConsole::Instance().Commands().empty());
  EXPECT_TRUE(os::DebugOutputSink::Contains(L"the worker thread could not be started"));
  // The next start takes the mutex as its own.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, kKestrunMutexName);
  ASSERT_NE(mutex, nullptr);
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

}  // namespace
}  // namespace corvane::installer::test
