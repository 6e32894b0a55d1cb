// The device's light thread and sync thread against a simulated mouse pad, on a virtual clock.

#include "device/CLumoraUSBDevice.h"

#include "platform/os/Clock.h"
#include "platform/os/DebugOutputSink.h"
#include "platform/os/Event.h"
#include "platform/os/HandleTable.h"
#include "platform/os/WaitableObject.h"
#include "sim/SimMousePad.h"
#include "tests/device/ChannelTestSupport.h"
#include "tests/platform/os/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace {

using corvane::os::DebugOutputSink;
using corvane::sim::InterfaceRole;

constexpr std::uint8_t kGeneratedMode = 1;
const std::uint32_t kStaticColour = LedColor{10, 20, 30, 255}.Packed();
const std::wstring kStoppedInTime = L"线程退出：：对象处于激发状态\n";
const std::wstring kStopTimedOut = L"线程退出：：对象处于非激发状态，超时";

// Mode 1 is built in and shows a static colour; every other mode plays the custom steps.
class ThreadDevice : public CLumoraUSBDevice {
public:
  ThreadDevice() {
    SetLedCount(4);
    LightSetting s{};
    s.mode = kGeneratedMode;
    s.speed = 4;
    s.red = 10;
    s.green = 20;
    s.blue = 30;
    SetLightState(s);
  }
  ~ThreadDevice() override {
    StopLightThread();
    StopSyncThread();
    CloseHandle(neverSet);
  }
  CHidCommandChannel& Command() { return commandChannel; }
  CHidCommandChannel& Events() { return eventChannel; }
  // Only while no light thread runs.
  void SetLevel(int i, std::uint8_t v) { levels[static_cast<std::size_t>(i)] = v; }
  using CLumoraUSBDevice::RequestLightLevelReset;
  void SetRecords(std::vector<LightSetting> records) {
    CSingleLock lock(&frameLock, TRUE);
    ledRecords = std::move(records);
  }

  std::atomic<int> generatorRuns{0};
  std::atomic<int> syncRequests{0};
  std::atomic<UINT> syncDelay{0};
  std::atomic<int> otherUsages{0};
  std::atomic<std::uint16_t> lastUsage{0};
  std::atomic<bool> stuck{false};
  std::atomic<bool> baseSync{false};
  std::atomic<bool> inStuckWait{false};
  HANDLE neverSet = CreateEventW(nullptr, TRUE, FALSE, nullptr);

protected:
  bool IsBuiltInLightMode(std::uint8_t mode) const override { return mode == kGeneratedMode; }
  void RunLightMode(std::uint8_t) override {
    EffectStatic();
    ++generatorRuns;
    if (stuck.load()) {
      // A generator that never returns, holding the frame lock in a wait of the layer.
      CSingleLock lock(&frameLock, TRUE);
      inStuckWait.store(true);
      WaitForSingleObject(neverSet, INFINITE);
    }
  }
  void RequestDeviceSync(UINT delayMs) override {
    syncDelay.store(delayMs);
    ++syncRequests;
    if (baseSync.load()) CLumoraUSBDevice::RequestDeviceSync(delayMs);
  }
  void OnEventUsage(std::uint16_t usage) override {
    lastUsage.store(usage);
    ++otherUsages;
  }
};

// Moves the virtual clock 1 ms at a time until cond holds or maxMs have passed.
template <typename Cond>
bool AdvanceUntil(corvane::os::VirtualClock& clock, Cond cond, int maxMs = 5000) {
  for (int ms = 0; ms < maxMs; ++ms) {
    if (cond()) return true;
    clock.Advance(1);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return cond();
}

void AdvanceFor(corvane::os::VirtualClock& clock, int ms) {
  AdvanceUntil(clock, [] { return false; }, ms);
}

class CLumoraUSBDeviceThreadTest : public ::testing::Test {
protected:
  void SetUp() override {
    DebugOutputSink::Clear();
    ASSERT_TRUE(m_pad.Plug().IsOk());
  }
  void OpenCommand() {
    ASSERT_TRUE(channel_test::OpenChannel(m_device.Command(), m_pad.PathOf(InterfaceRole::Command)));
  }
  // Runs a stop on this thread and gives the virtual time it took. A stop that ends its thread
  // by the thread's own wake-up takes none; the clock moves (10 ms steps after a grace of real
  // time) only for a stop that would wait its time-out, so a broken stop fails instead of hanging.
  std::uint64_t TimedStop(void (CLumoraUSBDevice::*stop)()) {
    std::atomic<bool> done{false};
    const std::uint64_t start = m_clock->NowMs();
    std::thread watchdog([&] {
      for (int i = 0; i < 2000 && !done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      while (!done.load()) {
        m_clock->Advance(10);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    });
    (m_device.*stop)();
    const std::uint64_t elapsed = m_clock->NowMs() - start;
    done.store(true);
    watchdog.join();
    return elapsed;
  }

  corvane::os::ScopedVirtualClock m_clock{1'000'000};
  corvane::sim::SimMousePad m_pad;
  ThreadDevice m_device;
};

TEST_F(CLumoraUSBDeviceThreadTest, LightThreadGeneratesThenStopsInTime) {
  OpenCommand();
  m_device.StartLightThread();
  ASSERT_TRUE(m_device.IsLightThreadRunning());
  EXPECT_TRUE(AdvanceUntil(*m_clock, [&] { return m_device.generatorRuns.load() >= 3; }));
  EXPECT_EQ(m_device.GetLedColor(3), kStaticColour);
  EXPECT_EQ(TimedStop(&CLumoraUSBDevice::StopLightThread), 0u);
  EXPECT_FALSE(m_device.IsLightThreadRunning());
  EXPECT_TRUE(DebugOutputSink::Contains(kStoppedInTime));
  EXPECT_TRUE(DebugOutputSink::Contains(L"MS灯光线程设定退出"));
  EXPECT_FALSE(DebugOutputSink::Contains(kStopTimedOut));
  DebugOutputSink::Clear();
  m_device.StopLightThread();  // a second stop does nothing
  EXPECT_TRUE(DebugOutputSink::Lines().empty());
}

TEST_F(CLumoraUSBDeviceThreadTest, StopRightAfterStartEndsBothThreadsInTime) {
  OpenCommand();
  m_device.StartLightThread();
  EXPECT_EQ(TimedStop(&CLumoraUSBDevice::StopLightThread), 0u);
  m_device.StartSyncThread();
  EXPECT_EQ(TimedStop(&CLumoraUSBDevice::StopSyncThread), 0u);
  EXPECT_FALSE(DebugOutputSink::Contains(kStopTimedOut));
}

TEST_F(CLumoraUSBDeviceThreadTest, ThreadThatDoesNotEndIsUnwoundAndLeavesNoLockHeld) {
  OpenCommand();
  m_device.stuck.store(true);
  m_device.StartLightThread();
  ASSERT_TRUE(AdvanceUntil(*m_clock, [&] { return m_device.inStuckWait.load(); }));
  EXPECT_GE(TimedStop(&CLumoraUSBDevice::StopLightThread), kWorkerStopWaitMs);
  EXPECT_TRUE(DebugOutputSink::Contains(kStopTimedOut));
  EXPECT_FALSE(m_device.IsLightThreadRunning());
  // The frame lock the thread held is free again.
  EXPECT_TRUE(m_device.GetLedRecords().size() == 4u);
}

TEST_F(CLumoraUSBDeviceThreadTest, LightThreadIdlesWhileTheChannelIsClosed) {
  m_device.SetLedColor(0, 0x01020304);
  m_device.StartLightThread();
  AdvanceFor(*m_clock, 600);
  EXPECT_EQ(m_device.generatorRuns.load(), 0);
  EXPECT_EQ(m_device.GetLedColor(0), 0x01020304u);
  OpenCommand();
  EXPECT_TRUE(AdvanceUntil(*m_clock, [&] { return m_device.generatorRuns.load() > 0; }));
  EXPECT_EQ(TimedStop(&CLumoraUSBDevice::StopLightThread), 0u);
}

TEST_F(CLumoraUSBDeviceThreadTest, LightThreadStandsStillWhileSyncLightingIsSet) {
  OpenCommand();
  m_device.Command().syncLighting.store(TRUE);
  m_device.StartLightThread();
  m_device.SetLedColor(2, 0x0A0B0C0D);  // the light-sync thread's frame
  AdvanceFor(*m_clock, 300);
  EXPECT_EQ(m_device.generatorRuns.load(), 0);
  EXPECT_EQ(m_device.GetLedColor(2), 0x0A0B0C0Du);
  m_device.Command().syncLighting.store(FALSE);
  EXPECT_TRUE(AdvanceUntil(*m_clock, [&] { return m_device.GetLedColor(2) == kStaticColour; }));
  EXPECT_EQ(TimedStop(&CLumoraUSBDevice::StopLightThread), 0u);
}

TEST_F(CLumoraUSBDeviceThreadTest, UiThreadChangesLightStateWhileTheThreadAnimates) {
  OpenCommand();
  m_device.StartLightThread();
  std::uint32_t seen = 0;
  for (int round = 0; round < 200; ++round) {
    LightSetting s = m_device.GetLightState();
    s.red = static_cast<std::uint8_t>(round);
    s.brightness = static_cast<std::uint8_t>(round % 7);  // past the table now and then
    m_device.SetLightState(s);
    LightSetting breathing{};
    breathing.valid = 1;
    breathing.speed = static_cast<std::uint8_t>(round);
    m_device.SetRecords({breathing, LightSetting{}});
    m_device.RequestLightLevelReset();
    seen |= m_device.GetLedColor(round % 4);
    m_clock->Advance(3);
  }
  EXPECT_TRUE(AdvanceUntil(*m_clock, [&] { return m_device.generatorRuns.load() > 0; }));
  EXPECT_EQ(TimedStop(&CLumoraUSBDevice::StopLightThread), 0u);
  EXPECT_NE(seen | m_device.GetLedColor(3), 0u);
}

TEST_F(CLumoraUSBDeviceThreadTest, LevelResetAskedForWhileTheThreadRunsIsDoneByTheThread) {
  m_device.SetLevel(4, 99);
  m_device.StartLightThread();  // channel closed: the thread idles
  m_device.RequestLightLevelReset();
  OpenCommand();
  EXPECT_TRUE(AdvanceUntil(*m_clock, [&] { return m_device.generatorRuns.load() > 0; }));
  EXPECT_EQ(TimedStop(&CLumoraUSBDevice::StopLightThread), 0u);
  EXPECT_EQ(m_device.GetLevel(4), 0);
  EXPECT_EQ(m_device.GetRing(0), 1);
}

TEST_F(CLumoraUSBDeviceThreadTest, ResetStillPendingAtStopIsDoneThen) {
  m_device.SetLevel(4, 99);
  m_device.StartLightThread();
  m_device.RequestLightLevelReset();  // the closed channel keeps the thread from taking it
  EXPECT_EQ(TimedStop(&CLumoraUSBDevice::StopLightThread), 0u);
  EXPECT_EQ(m_device.GetLevel(4), 0);
}

TEST_F(CLumoraUSBDeviceThreadTest, StateChangeReportAsksForOneReRead) {
  m_device.AttachEventInterface(m_pad.PathOf(InterfaceRole::Event));
  ASSERT_TRUE(m_device.Events().IsOpen());
  ASSERT_TRUE(m_pad.SendEventUsage(0x401));
  EXPECT_TRUE(AdvanceUntil(*m_clock, [&] { return m_device.syncRequests.load() == 1; }));
  EXPECT_EQ(m_device.syncDelay.load(), 500u);
  ASSERT_TRUE(m_pad.SendEventUsage(0x404));
  EXPECT_TRUE(AdvanceUntil(*m_clock, [&] { return m_device.otherUsages.load() == 1; }));
  EXPECT_EQ(m_device.lastUsage.load(), 0x404);
  EXPECT_EQ(m_device.syncRequests.load(), 1);
  EXPECT_TRUE(DebugOutputSink::Contains(L"接收到自动添加设备的同步信息要求  TEST"));
}

TEST_F(CLumoraUSBDeviceThreadTest, ReportWithNothingOnIsNotActedOn) {
  m_device.AttachEventInterface(m_pad.PathOf(InterfaceRole::Event));
  ASSERT_TRUE(m_pad.SendEventUsage(0x401));
  EXPECT_TRUE(AdvanceUntil(*m_clock, [&] { return m_device.syncRequests.load() == 1; }));
  ASSERT_TRUE(m_pad.SendEventUsage(0));      // nothing on: no request, and not the earlier 0x401 again
  ASSERT_TRUE(m_pad.SendEventUsage(0x404));  // a marker: read after the report above
  EXPECT_TRUE(AdvanceUntil(*m_clock, [&] { return m_device.lastUsage.load() == 0x404; }));
  EXPECT_EQ(m_device.otherUsages.load(), 1);
  EXPECT_EQ(m_device.syncRequests.load(), 1);
}

TEST_F(CLumoraUSBDeviceThreadTest, DetachWhileTheSyncThreadWaitsForAReportEndsItPromptly) {
  m_device.AttachEventInterface(m_pad.PathOf(InterfaceRole::Event));
  AdvanceFor(*m_clock, 20);  // the thread is now waiting in its report read
  DebugOutputSink::Clear();
  EXPECT_EQ(TimedStop(&CLumoraUSBDevice::DetachEventInterface), 0u);
  EXPECT_FALSE(m_device.IsSyncThreadRunning());
  EXPECT_FALSE(m_device.Events().IsOpen());
  EXPECT_TRUE(DebugOutputSink::Contains(kStoppedInTime));
  EXPECT_TRUE(DebugOutputSink::Contains(L"MS设备同步线程设定退出"));
  EXPECT_FALSE(DebugOutputSink::Contains(kStopTimedOut));
}

TEST_F(CLumoraUSBDeviceThreadTest, DetachWithoutAnOpenInterfaceDoesNothing) {
  m_device.DetachEventInterface();
  EXPECT_FALSE(m_device.IsSyncThreadRunning());
  EXPECT_TRUE(DebugOutputSink::Lines().empty());
}

TEST_F(CLumoraUSBDeviceThreadTest, FailedAttachLeavesAnIdleThreadUntilStopped) {
  m_device.AttachEventInterface(L"\\\\?\\hid#vid_dead&pid_beef#missing");
  EXPECT_FALSE(m_device.Events().IsOpen());
  EXPECT_TRUE(m_device.IsSyncThreadRunning());
  m_device.DetachEventInterface();  // nothing open: nothing to detach
  EXPECT_TRUE(m_device.IsSyncThreadRunning());
  // A later arrival opens the channel under the running thread.
  m_device.AttachEventInterface(m_pad.PathOf(InterfaceRole::Event));
  ASSERT_TRUE(m_device.Events().IsOpen());
  ASSERT_TRUE(m_pad.SendEventUsage(0x401));
  EXPECT_TRUE(AdvanceUntil(*m_clock, [&] { return m_device.syncRequests.load() == 1; }));
  EXPECT_EQ(TimedStop(&CLumoraUSBDevice::DetachEventInterface), 0u);
  EXPECT_FALSE(m_device.IsSyncThreadRunning());
}

TEST_F(CLumoraUSBDeviceThreadTest, UnplugWhileReadingEndsNothingButTheReads) {
  m_device.AttachEventInterface(m_pad.PathOf(InterfaceRole::Event));
  AdvanceFor(*m_clock, 20);
  m_pad.Unplug();
  AdvanceFor(*m_clock, 50);
  EXPECT_TRUE(m_device.IsSyncThreadRunning());
  EXPECT_EQ(TimedStop(&CLumoraUSBDevice::DetachEventInterface), 0u);
  EXPECT_FALSE(DebugOutputSink::Contains(kStopTimedOut));
}

// What the editors were asked to arm, and on which thread.
std::atomic<CDeviceOptionUI*> g_armedItem{nullptr};
std::atomic<UINT> g_armedTimer{0};
std::atomic<UINT> g_armedDelay{0};
std::atomic<DWORD> g_armedOnThread{0};

TEST_F(CLumoraUSBDeviceThreadTest, StateChangeArmsTheDeviceBarTimerOnTheUiThread) {
  corvane::os::test::UiThread ui;
  CLumoraUSBDevice::EditorCalls calls;
  calls.armOptionItemTimer = [](CDeviceOptionUI* item, UINT timerId, UINT elapseMs) {
    g_armedItem.store(item);
    g_armedTimer.store(timerId);
    g_armedDelay.store(elapseMs);
    g_armedOnThread.store(GetCurrentThreadId());
  };
  CLumoraUSBDevice::SetEditorCalls(calls);
  auto* item = reinterpret_cast<CDeviceOptionUI*>(&ui);  // only passed through, never used
  m_device.SetDeviceOptionItem(item);
  m_device.SetHostWindow(ui.Hwnd());
  m_device.baseSync.store(true);
  m_device.AttachEventInterface(m_pad.PathOf(InterfaceRole::Event));
  ASSERT_TRUE(m_pad.SendEventUsage(0x401));
  EXPECT_TRUE(AdvanceUntil(*m_clock, [] { return g_armedOnThread.load() != 0; }));
  EXPECT_EQ(g_armedOnThread.load(), ui.ThreadId());
  EXPECT_EQ(g_armedItem.load(), item);
  EXPECT_EQ(g_armedTimer.load(), kTimerDeviceSyncId);
  EXPECT_EQ(g_armedDelay.load(), 500u);
  EXPECT_EQ(TimedStop(&CLumoraUSBDevice::DetachEventInterface), 0u);
  CLumoraUSBDevice::SetEditorCalls({});
}

}  // namespace
