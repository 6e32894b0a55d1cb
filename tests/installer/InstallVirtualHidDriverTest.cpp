#include "installer/VirtualHidInstall.h"

#include "platform/os/Clock.h"
#include "platform/os/DebugOutputSink.h"
#include "platform/os/HandleTable.h"
#include "platform/os/ProgramRegistry.h"
#include "platform/os/TextConvert.h"
#include "platform/os/Thread.h"
#include "platform/os/WaitableObject.h"
#include "tests/installer/InstallerTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace corvane::installer::test {
namespace {

using Arguments = std::vector<std::wstring>;

const Arguments kInstallVector = {L"devcon.exe", L"install", L"ZQTHid.inf",
                                  L"{C3BF46B7-AECF-4628-B748-25B93E654F32}\\HID_DEVICE"};
const Arguments kUpdateVector = {L"devcon.exe", L"update", L"ZQTHidMouFiltr.inf", L"HID\\Vid_1CBE&Pid_0114&Col03"};

// Waits in real time, bounded, for work another thread does.
template <typename Cond>
bool Eventually(Cond cond) {
  for (int i = 0; i < 10000; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return cond();
}

// Moves the clock in one-second steps, each only while thread is seen waiting on it, until done()
// or limit; returns the time moved. Bounded in real time: a thread that never waits fails the
// test instead of hanging it.
template <typename Done>
std::uint64_t AdvanceWhileWaiting(os::VirtualClock& clock, const os::Thread* thread, std::uint64_t limit, Done done) {
  constexpr std::uint64_t kStep = 1000;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::uint64_t moved = 0;
  while (moved < limit && !done() && std::chrono::steady_clock::now() < giveUp) {
    // Still undone after the thread was seen waiting: it waits in the wait this test is about.
    if (os::IsBlockedInWait(thread) && !done()) {
      clock.Advance(kStep);
      moved += kStep;
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  return moved;
}

// A device-console tool that records each start and holds it until the test lets it end.
class BlockingConsole {
public:
  BlockingConsole() {
    os::ProgramRegistry::Unregister(L"devcon.exe");
    (void)os::ProgramRegistry::Register(L"devcon.exe", [this](const Arguments& arguments, const std::wstring& folder) {
      std::unique_lock lock(m_mutex);
      m_starts.push_back({arguments, folder});
      const std::size_t index = m_starts.size();
      // Bounded: a test that forgets to release fails instead of hanging.
      m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_released >= index; });
      ++m_ended;
      return DWORD{0};
    });
  }
  ~BlockingConsole() {
    Release(100);
    Eventually([&] { return Ended() == Starts().size(); });
    os::ProgramRegistry::Unregister(L"devcon.exe");
  }

  struct Start {
    Arguments arguments;
    std::wstring folder;
  };
  std::vector<Start> Starts() const {
    std::lock_guard lock(m_mutex);
    return m_starts;
  }
  std::size_t Ended() const {
    std::lock_guard lock(m_mutex);
    return m_ended;
  }
  // Lets the first count starts end.
  void Release(std::size_t count) {
    std::lock_guard lock(m_mutex);
    m_released = count;
    m_changed.notify_all();
  }

private:
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Start> m_starts;
  std::size_t m_released = 0;
  std::size_t m_ended = 0;
};

using InstallVirtualHidDriverTest = InstallerTest;

TEST_F(InstallVirtualHidDriverTest, RunsBothCommandsInTheProgramsFolderOneAfterTheOther) {
  BlockingConsole console;
  const std::size_t handlesBefore = os::HandleTable::Instance().Count();
  std::atomic<bool> done{false};
  std::thread installer([&] {
    InstallVirtualHidDriver();
    done = true;
  });
  ASSERT_TRUE(Eventually([&] { return console.Starts().size() == 1; }));
  const std::wstring folder = os::Utf8ToWide(ProgramFolder().string() + "/");
  EXPECT_EQ(console.Starts()[0].arguments, kInstallVector);
  EXPECT_EQ(console.Starts()[0].folder, folder);
  // The update waits for the install to end.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(console.Starts().size(), 1u);
  console.Release(1);
  ASSERT_TRUE(Eventually([&] { return console.Starts().size() == 2; }));
  EXPECT_EQ(console.Starts()[1].arguments, kUpdateVector);
  EXPECT_EQ(console.Starts()[1].folder, folder);
  EXPECT_FALSE(done.load());
  console.Release(2);
  installer.join();
  EXPECT_TRUE(Eventually([&] { return os::HandleTable::Instance().Count() <= handlesBefore; }))
      << "both process handles are closed";
}

TEST_F(InstallVirtualHidDriverTest, GoesOnWhenACommandStillRunsAfterTenMinutes) {
  os::ScopedVirtualClock clock;
  BlockingConsole console;
  std::atomic<os::Thread*> waiter{nullptr};
  std::thread installer([&] {
    waiter = os::Thread::Current();
    InstallVirtualHidDriver();
  });
  ASSERT_TRUE(Eventually([&] { return console.Starts().size() == 1 && waiter.load() != nullptr; }));
  const auto secondStarted = [&] { return console.Starts().size() == 2; };
  constexpr std::uint64_t kMinute = 60 * 1000;
  // Nine minutes are not enough to give up: the installer reads the clock and waits on.
  EXPECT_EQ(AdvanceWhileWaiting(*clock, waiter, 9 * kMinute, secondStarted), 9 * kMinute);
  ASSERT_TRUE(Eventually([&] { return os::IsBlockedInWait(waiter) || secondStarted(); }));
  EXPECT_FALSE(secondStarted());
  // The tenth minute is.
  EXPECT_EQ(AdvanceWhileWaiting(*clock, waiter, kMinute, secondStarted), kMinute);
  EXPECT_TRUE(Eventually(secondStarted));
  EXPECT_TRUE(os::DebugOutputSink::Contains(L"still runs after 10 minutes"));
  console.Release(2);
  installer.join();
}

TEST_F(InstallVirtualHidDriverTest, AProgramPathLongerThanTheBufferStartsNothing) {
  BlockingConsole console;
  std::string folder = "/";
  while (folder.size() < kMaxProgramPathChars) folder += "long-folder-name/";
  os::ProgramPath::SetFileForTesting(folder + "Kestrun");
  InstallVirtualHidDriver();
  EXPECT_TRUE(console.Starts().empty());
  EXPECT_TRUE(os::DebugOutputSink::Contains(L"too long"));
}

TEST_F(InstallVirtualHidDriverTest, WithoutTheToolBothStartsFailAndNothingIsInstalled) {
  peers::UninstallDeviceConsole();
  AddDriverPackages();
  InstallVirtualHidDriver();
  EXPECT_TRUE(peers::DeviceConsole::Instance().Nodes().empty());
  EXPECT_TRUE(peers::DeviceConsole::Instance().Commands().empty());
}

TEST_F(InstallVirtualHidDriverTest, WithoutThePackagesBothCommandsFailAndTheInstallerGoesOn) {
  InstallVirtualHidDriver();
  const auto commands = peers::DeviceConsole::Instance().Commands();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].arguments, kInstallVector);
  EXPECT_EQ(commands[0].exitCode, peers::DeviceConsole::kExitFail);
  EXPECT_EQ(commands[1].arguments, kUpdateVector);
  EXPECT_EQ(commands[1].exitCode, peers::DeviceConsole::kExitFail);
  EXPECT_TRUE(peers::DeviceConsole::Instance().Nodes().empty());
}

}  // namespace
}  // namespace corvane::installer::test
