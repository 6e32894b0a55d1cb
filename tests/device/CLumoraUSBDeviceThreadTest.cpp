// The device's light thread and sync thread against a simulated mouse pad, and every device
// kind's light pace, on a virtual clock.

#include "device/CLumoraUSBDevice.h"

#include "device/CLumoraHS6533Device.h"
#include "device/CLumoraKeyboardDevice.h"
#include "device/CLumoraMouseDevice.h"
#include "device/CLumoraMousePadDevice.h"

#include "platform/os/Clock.h"
#include "platform/os/DebugOutputSink.h"
#include "platform/os/Event.h"
#include "platform/os/HandleTable.h"
#include "platform/os/MessageQueue.h"
#include "platform/os/Thread.h"
#include "platform/os/WaitableObject.h"
#include "platform/hid/HidFileObject.h"
#include "sim/SimHidDevice.h"
#include "sim/SimMousePad.h"
#include "tests/device/ChannelTestSupport.h"
#include "tests/device/PassStepper.h"
#include "tests/platform/os/WindowTestSupport.h"
#include "tests/support/BoundedWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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
  HANDLE LightThread() const { return lightThread; }
  HANDLE SyncThread() const { return syncThread; }
  void SetSpeed(std::uint8_t speed) {
    LightSetting s = GetLightState();
    s.speed = speed;
    SetLightState(s);
  }
  // Only while no light thread runs.
  void SetLevel(int i, std::uint8_t v) { levels[static_cast<std::size_t>(i)] = v; }
  using CLumoraUSBDevice::RequestLightLevelReset;
  bool FrameLockIsFree() {
    return corvane::test::SpinUntil(
        [&] {
          if (!TryEnterCriticalSection(frameLock.Native())) return false;
          LeaveCriticalSection(frameLock.Native());
          return true;
        },
        std::chrono::milliseconds(5000));
  }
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

// True while the thread sits in a wait of the layer (a pass wait, a read, a sleep).
bool IsBlockedInAWait(HANDLE thread) {
  auto record = corvane::os::HandleTable::Instance().LookupAs<corvane::os::Thread>(thread,
                                                                                   corvane::os::ObjectType::Thread);
  std::lock_guard lock(corvane::os::DispatcherLock());
  return record && record->m_currentWait != nullptr;
}

// Real-time bound for something that is bound to happen; only a broken loop reaches it.
template <typename Cond>
bool EventuallyTrue(Cond cond) {
  for (int i = 0; i < 300'000; ++i) {  // 30 s: generous for a loaded machine under a sanitizer
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return cond();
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
  // Runs a stop on this thread and gives the virtual time it took. The clock moves (10 ms steps)
  // only while this thread waits and a worker of the device still runs, every running worker
  // waiting too: a stop that ends its thread by the thread's own wake-up takes none however slow
  // the machine, and one that would wait its time-out gets there instead of hanging.
  std::uint64_t TimedStop(void (CLumoraUSBDevice::*stop)()) {
    std::atomic<bool> done{false};
    corvane::os::Thread* const stopper = corvane::os::Thread::Current();
    const std::vector<corvane::os::RefPtr<corvane::os::Thread>> workers = {ThreadRecord(m_device.LightThread()),
                                                                           ThreadRecord(m_device.SyncThread())};
    const std::uint64_t start = m_clock->NowMs();
    std::thread ticker([&] {
      while (!done.load()) {
        bool idle = corvane::os::IsBlockedInWait(stopper);
        bool running = false;
        for (const auto& worker : workers) {
          if (!worker || worker->HasExited()) continue;
          running = true;
          if (!corvane::os::IsBlockedInWait(worker.Get())) idle = false;
        }
        if (idle && running) m_clock->Advance(10);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    });
    (m_device.*stop)();
    const std::uint64_t elapsed = m_clock->NowMs() - start;
    done.store(true);
    ticker.join();
    return elapsed;
  }
  // A pass at a time, once the device's threads wait, until cond holds or maxMs have passed.
  template <typename Cond>
  testing::AssertionResult AdvanceUntil(Cond cond, int maxMs = 5000) {
    return Stepper().Until(cond, maxMs / static_cast<int>(device_test::kLightPassMs));
  }
  // For what a test's UI thread makes true: it runs in real time beside the stepped threads, so
  // each pass also leaves it up to 2 ms of real time (12 s in all at the most).
  template <typename Cond>
  testing::AssertionResult AdvanceUntilTheUiActs(Cond cond, int maxPasses = 6000) {
    device_test::PassStepper stepper = Stepper();
    for (int i = 0; i < maxPasses; ++i) {
      if (corvane::test::SpinUntil(cond, std::chrono::milliseconds(2))) return testing::AssertionSuccess();
      if (auto stepped = stepper.Step(); !stepped) return stepped;
    }
    return testing::AssertionFailure() << "not after " << maxPasses << " passes";
  }
  void AdvanceFor(int ms) { EXPECT_TRUE(Stepper().Steps(ms / static_cast<int>(device_test::kLightPassMs))); }
  device_test::PassStepper Stepper() { return {*m_clock, {m_device.LightThread(), m_device.SyncThread()}}; }
  static corvane::os::RefPtr<corvane::os::Thread> ThreadRecord(HANDLE thread) {
    if (thread == nullptr) return {};
    return corvane::os::HandleTable::Instance().LookupAs<corvane::os::Thread>(thread, corvane::os::ObjectType::Thread);
  }

  corvane::os::ScopedVirtualClock m_clock{1'000'000};
  corvane::sim::SimMousePad m_pad;
  ThreadDevice m_device;
};

TEST_F(CLumoraUSBDeviceThreadTest, LightThreadGeneratesThenStopsInTime) {
  OpenCommand();
  m_device.StartLightThread();
  ASSERT_TRUE(m_device.IsLightThreadRunning());
  EXPECT_TRUE(AdvanceUntil([&] { return m_device.generatorRuns.load() >= 3; }));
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
  ASSERT_TRUE(AdvanceUntil([&] { return m_device.inStuckWait.load(); }));
  EXPECT_GE(TimedStop(&CLumoraUSBDevice::StopLightThread), kWorkerStopWaitMs);
  EXPECT_TRUE(DebugOutputSink::Contains(kStopTimedOut));
  EXPECT_FALSE(m_device.IsLightThreadRunning());
  // The frame lock the thread held is free again; tried with a bound, so a lock still held
  // fails here instead of hanging the test.
  ASSERT_TRUE(m_device.FrameLockIsFree());
  EXPECT_EQ(m_device.GetLedRecords().size(), 4u);
}

TEST_F(CLumoraUSBDeviceThreadTest, LightThreadIdlesWhileTheChannelIsClosed) {
  m_device.SetLedColor(0, 0x01020304);
  m_device.StartLightThread();
  AdvanceFor(600);
  EXPECT_EQ(m_device.generatorRuns.load(), 0);
  EXPECT_EQ(m_device.GetLedColor(0), 0x01020304u);
  OpenCommand();
  EXPECT_TRUE(AdvanceUntil([&] { return m_device.generatorRuns.load() > 0; }));
  EXPECT_EQ(TimedStop(&CLumoraUSBDevice::StopLightThread), 0u);
}

TEST_F(CLumoraUSBDeviceThreadTest, LightThreadStandsStillWhileSyncLightingIsSet) {
  OpenCommand();
  m_device.Command().syncLighting.store(TRUE);
  m_device.StartLightThread();
  m_device.SetLedColor(2, 0x0A0B0C0D);  // the light-sync thread's frame
  AdvanceFor(300);
  EXPECT_EQ(m_device.generatorRuns.load(), 0);
  EXPECT_EQ(m_device.GetLedColor(2), 0x0A0B0C0Du);
  m_device.Command().syncLighting.store(FALSE);
  EXPECT_TRUE(AdvanceUntil([&] { return m_device.GetLedColor(2) == kStaticColour; }));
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
  EXPECT_TRUE(AdvanceUntil([&] { return m_device.generatorRuns.load() > 0; }));
  EXPECT_EQ(TimedStop(&CLumoraUSBDevice::StopLightThread), 0u);
  EXPECT_NE(seen | m_device.GetLedColor(3), 0u);
}

TEST_F(CLumoraUSBDeviceThreadTest, LevelResetAskedForWhileTheThreadRunsIsDoneByTheThread) {
  m_device.SetLevel(4, 99);
  m_device.StartLightThread();  // channel closed: the thread idles
  m_device.RequestLightLevelReset();
  OpenCommand();
  EXPECT_TRUE(AdvanceUntil([&] { return m_device.generatorRuns.load() > 0; }));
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

// Counts the generator steps a device class's own light thread takes in one built-in mode.
class StepTally {
public:
  virtual ~StepTally() = default;
  virtual HANDLE Thread() const = 0;
  virtual void Start() = 0;
  int Steps() const { return m_steps.load(); }

protected:
  std::atomic<int> m_steps{0};
};

template <typename Device>
class StepCountingDevice : public Device, public StepTally {
public:
  StepCountingDevice(int leds, std::uint8_t mode, std::uint8_t speed) {
    this->SetLedCount(leds);
    this->lightRecord.SetByte(light_record::kMode, mode);
    this->lightRecord.SetByte(light_record::kSpeed, speed);
    this->commandChannel.open.store(TRUE);  // the loop only asks whether it is open
  }
  // Stopped here, while the counting override still stands.
  ~StepCountingDevice() override {
    this->StopLightThread();
    this->commandChannel.open.store(FALSE);
  }
  HANDLE Thread() const override { return this->lightThread; }
  void Start() override { this->StartLightThread(); }

protected:
  void RunLightMode(std::uint8_t mode) override {
    m_steps.fetch_add(1);
    Device::RunLightMode(mode);
  }
};

// Moves the clock a pass (10 ms) at a time for 10 s, each time once every thread waits again.
testing::AssertionResult RunTenSecondsOfPasses(corvane::os::VirtualClock& clock, const std::vector<HANDLE>& threads) {
  return device_test::PassStepper(clock, threads).Steps(1000);
}

// Every kind's light thread over 10 s of virtual time, the clock moved a pass (10 ms) at a time
// once every thread waits again: a generator steps every limit x 2 ms, the ticks past a step
// carrying to the next, and never more than once a pass.
TEST(LightLoopRate, StepsInTenSecondsMatchTheSpeedForEveryDeviceKind) {
  corvane::os::ScopedVirtualClock clock{1'000'000};
  struct Kind {
    const char* name;
    std::unique_ptr<StepTally> (*make)(std::uint8_t speed);
  };
  const Kind kinds[] = {
      {"keyboard", [](std::uint8_t speed) -> std::unique_ptr<StepTally> {
         return std::make_unique<StepCountingDevice<CLumoraKeyboardDevice>>(126, 3, speed);  // static
       }},
      {"mouse", [](std::uint8_t speed) -> std::unique_ptr<StepTally> {
         return std::make_unique<StepCountingDevice<CLumoraMouseDevice>>(6, 4, speed);  // static
       }},
      {"mouse pad", [](std::uint8_t speed) -> std::unique_ptr<StepTally> {
         return std::make_unique<StepCountingDevice<CLumoraMousePadDevice>>(15, 3, speed);  // static
       }},
      {"headset", [](std::uint8_t speed) -> std::unique_ptr<StepTally> {
         return std::make_unique<StepCountingDevice<CLumoraHS6533Device>>(13, 3, speed);  // static
       }},
  };
  struct Speed {
    const char* name;
    std::uint8_t speed;
    double steps;  // in 10 s
  };
  const Speed speeds[] = {
      {"speed 0: 28 ticks, 56 ms a step", 0, 178.6},
      {"speed 2: 18 ticks, 36 ms a step", 2, 277.8},
      {"speed 4: 7 ticks, 14 ms a step", 4, 714.3},
      {"speed 5: every turn, held to one step a pass", 5, 1000},
  };
  struct Run {
    std::string name;
    double expected;
    std::unique_ptr<StepTally> device;
  };
  std::vector<Run> runs;
  for (const Kind& kind : kinds) {
    for (const Speed& speed : speeds) {
      runs.push_back({std::string(kind.name) + ", " + speed.name, speed.steps, kind.make(speed.speed)});
    }
  }
  std::vector<HANDLE> threads;
  for (Run& run : runs) {
    run.device->Start();
    threads.push_back(run.device->Thread());
    ASSERT_TRUE(threads.back()) << run.name;
  }
  ASSERT_TRUE(RunTenSecondsOfPasses(*clock, threads));
  for (const Run& run : runs) EXPECT_NEAR(run.device->Steps(), run.expected, 1.0) << run.name;
}

// A device in a custom light: the base loop plays its steps and lays the overlay over them.
class CustomLightDevice : public CLumoraUSBDevice {
public:
  using CLumoraUSBDevice::LightTicking;
  CustomLightDevice(LightTicking ticking, std::uint8_t speed) : m_ticking(ticking) {
    SetLedCount(3);
    LedEffect wheel{};
    wheel.mode = 5;  // the colour wheel, a step a limit
    wheel.brightness = 4;
    wheel.speed = speed;
    wheel.time = 2'000'000'000;  // never gives way
    {
      CSingleLock lock(&effectLock, TRUE);
      effectList = {wheel};
      effectCount = 1;
      effectStep = 0;
    }
    LightSetting cycle{};
    cycle.mode = 3;  // LED 1 cycles the wheel by itself
    cycle.brightness = 4;
    cycle.speed = speed;
    cycle.valid = 1;
    LightSetting breath = cycle;
    breath.mode = 0;  // LED 2 breathes in its own colour
    breath.red = breath.green = breath.blue = 255;
    CSingleLock lock(&frameLock, TRUE);
    ledRecords = {LightSetting{}, cycle, breath};
    ApplyLedBreathing(ledRecords, true);
    ApplyLedSpectrum(ledRecords, true);
    commandChannel.open.store(TRUE);  // the loop only asks whether it is open
  }
  ~CustomLightDevice() override {
    StopLightThread();
    commandChannel.open.store(FALSE);
  }
  HANDLE Thread() const { return lightThread; }

protected:
  LightTicking GetLightTicking() const override { return m_ticking; }

private:
  LightTicking m_ticking;
};

// The custom steps and the overlay move once an engine turn (1 ms, or 2 ms with the pad's and
// headset's pause): over 10 s of 10 ms passes the wheel has moved a step a limit of turns, the
// turns past a step carrying over, and at most a step a pass. A breathing LED moves speed + 4
// a turn and starts again at the curve's end, a breath of ceil(128 / (speed + 4)) turns: after
// the 10000 or 5000 turns, and the one the set-up takes, it stands at (turns % breath) x (speed + 4).
TEST(LightLoopRate, CustomStepsAndTheOverlayKeepTheirPaceInTime) {
  corvane::os::ScopedVirtualClock clock{1'000'000};
  struct Row {
    const char* name;
    CustomLightDevice::LightTicking ticking;
    std::uint8_t speed;
    int steps;  // in 10 s
    std::uint8_t breathPhase;
  };
  const Row rows[] = {
      {"1 ms turns, speed 0: 28 turns a step, a breath of 32 turns", CustomLightDevice::LightTicking::SystemTick, 0,
       10000 / 28, 17 * 4},
      {"1 ms turns, speed 2: 18 turns a step, a breath of 22 turns", CustomLightDevice::LightTicking::SystemTick, 2,
       10000 / 18, 13 * 6},
      {"1 ms turns, speed 4: 7 turns, held to a step a pass; a breath of 16 turns",
       CustomLightDevice::LightTicking::SystemTick, 4, 1000, 1 * 8},
      {"1 ms turns, speed 11: held to a step a pass; a breath of 9 turns, 15 a turn",
       CustomLightDevice::LightTicking::SystemTick, 11, 1000, 2 * 15},
      {"2 ms turns, speed 0", CustomLightDevice::LightTicking::PerPass, 0, 5000 / 28, 9 * 4},
      {"2 ms turns, speed 2", CustomLightDevice::LightTicking::PerPass, 2, 5000 / 18, 7 * 6},
      {"2 ms turns, speed 4: 14 ms a step", CustomLightDevice::LightTicking::PerPass, 4, 5000 / 7, 9 * 8},
  };
  std::vector<std::unique_ptr<CustomLightDevice>> devices;
  std::vector<HANDLE> threads;
  for (const Row& row : rows) {
    devices.push_back(std::make_unique<CustomLightDevice>(row.ticking, row.speed));
    devices.back()->StartLightThread();
    threads.push_back(devices.back()->Thread());
    ASSERT_TRUE(threads.back()) << row.name;
  }
  ASSERT_TRUE(RunTenSecondsOfPasses(*clock, threads));
  for (std::size_t i = 0; i < devices.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    // The wheel index only shows the steps modulo its period; a step either way is allowed.
    auto near = [&](std::uint32_t led) {
      for (int d = -1; d <= 1; ++d) {
        const int index = ((rows[i].steps + d) % kColourWheelPeriod + kColourWheelPeriod) % kColourWheelPeriod;
        const WheelColour& c = ColourWheel[static_cast<std::size_t>(index)];
        if (led == (LedColor{c.red, c.green, c.blue, 255}.Packed())) return true;
      }
      return false;
    };
    EXPECT_TRUE(near(devices[i]->GetLedColor(0))) << "custom step, LED 0 " << std::hex << devices[i]->GetLedColor(0);
    EXPECT_TRUE(near(devices[i]->GetLedColor(1))) << "overlay, LED 1 " << std::hex << devices[i]->GetLedColor(1);
    const std::uint8_t breathAlpha = ScaleLevel(BreathingCurve[rows[i].breathPhase], 255);
    EXPECT_EQ(devices[i]->GetLedColor(2), (LedColor{255, 255, 255, breathAlpha}.Packed())) << "breathing, LED 2";
  }
}

TEST_F(CLumoraUSBDeviceThreadTest, StateChangeReportAsksForOneReRead) {
  m_device.AttachEventInterface(m_pad.PathOf(InterfaceRole::Event));
  ASSERT_TRUE(m_device.Events().IsOpen());
  ASSERT_TRUE(m_pad.SendEventUsage(0x401));
  EXPECT_TRUE(AdvanceUntil([&] { return m_device.syncRequests.load() == 1; }));
  EXPECT_EQ(m_device.syncDelay.load(), 500u);
  ASSERT_TRUE(m_pad.SendEventUsage(0x404));
  EXPECT_TRUE(AdvanceUntil([&] { return m_device.otherUsages.load() == 1; }));
  EXPECT_EQ(m_device.lastUsage.load(), 0x404);
  EXPECT_EQ(m_device.syncRequests.load(), 1);
  EXPECT_TRUE(DebugOutputSink::Contains(L"接收到自动添加设备的同步信息要求  TEST"));
}

TEST_F(CLumoraUSBDeviceThreadTest, ReportWithNothingOnIsNotActedOn) {
  m_device.AttachEventInterface(m_pad.PathOf(InterfaceRole::Event));
  ASSERT_TRUE(m_pad.SendEventUsage(0x401));
  EXPECT_TRUE(AdvanceUntil([&] { return m_device.syncRequests.load() == 1; }));
  ASSERT_TRUE(m_pad.SendEventUsage(0));      // nothing on: no request, and not the earlier 0x401 again
  ASSERT_TRUE(m_pad.SendEventUsage(0x404));  // a marker: read after the report above
  EXPECT_TRUE(AdvanceUntil([&] { return m_device.lastUsage.load() == 0x404; }));
  EXPECT_EQ(m_device.otherUsages.load(), 1);
  EXPECT_EQ(m_device.syncRequests.load(), 1);
}

TEST_F(CLumoraUSBDeviceThreadTest, DetachWhileTheSyncThreadWaitsForAReportEndsItPromptly) {
  m_device.AttachEventInterface(m_pad.PathOf(InterfaceRole::Event));
  // The thread's report read is in flight and it waits for the report.
  ASSERT_TRUE(AdvanceUntil([&] {
    return m_device.Events().context.readPending.load() && IsBlockedInAWait(m_device.SyncThread());
  }));
  DebugOutputSink::Clear();
  EXPECT_EQ(TimedStop(&CLumoraUSBDevice::DetachEventInterface), 0u);
  EXPECT_FALSE(m_device.IsSyncThreadRunning());
  EXPECT_FALSE(m_device.Events().IsOpen());
  EXPECT_TRUE(DebugOutputSink::Contains(kStoppedInTime));
  EXPECT_TRUE(DebugOutputSink::Contains(L"MS设备同步线程设定退出"));
  EXPECT_FALSE(DebugOutputSink::Contains(kStopTimedOut));
}

// An event interface whose input reports carry no item: one vendor collection on the simulated
// bus with only the report the row gives.
class ItemlessEventDevice : public corvane::sim::SimHidDevice {
public:
  explicit ItemlessEventDevice(std::vector<std::uint8_t> descriptor)
      : SimHidDevice(corvane::sim::SimDeviceKind::MousePad, 0x1A2C, 0x7E01, 0x0100, corvane::sim::NextInstanceName(),
                     corvane::sim::CommandSet{}) {
    AddInterface({1u, 3u, 0, InterfaceRole::Event, std::move(descriptor)});
  }
};

// Reports waiting unread on the handle the channel opened.
std::size_t QueuedReports(HANDLE handle) {
  auto object = corvane::os::HandleTable::Instance().Lookup(handle);
  auto* file = dynamic_cast<corvane::hid::HidFileObject*>(object.Get());
  return file ? file->QueuedReports() : 0;
}

TEST_F(CLumoraUSBDeviceThreadTest, EventInterfaceWithoutInputItemsIsNeverReadAndIdlesUntilStopped) {
  struct Row {
    const char* name;
    std::vector<std::uint8_t> descriptor;
    std::vector<std::uint8_t> inputReport;  // empty: the interface has no input report at all
  };
  const Row rows[] = {
      {"output report only",
       {
           0x06, 0x00, 0xFF,  // Usage Page (vendor 0xFF00)
           0x09, 0x01,        // Usage (1)
           0xA1, 0x01,        // Collection (Application)
           0x85, 0x05,        //   Report ID (5)
           0x15, 0x00,        //   Logical Minimum (0)
           0x26, 0xFF, 0x00,  //   Logical Maximum (255)
           0x75, 0x08,        //   Report Size (8)
           0x95, 0x02,        //   Report Count (2)
           0x09, 0x02,        //   Usage (2)
           0x91, 0x02,        //   Output (Data, Variable, Absolute)
           0xC0,              // End Collection
       },
       {}},
      {"input report of padding only",
       {
           0x06, 0x00, 0xFF,  // Usage Page (vendor 0xFF00)
           0x09, 0x01,        // Usage (1)
           0xA1, 0x01,        // Collection (Application)
           0x85, 0x03,        //   Report ID (3)
           0x75, 0x10,        //   Report Size (16)
           0x95, 0x01,        //   Report Count (1)
           0x81, 0x01,        //   Input (Constant): padding, no item
           0xC0,              // End Collection
       },
       {0x03, 0x01, 0x04}},  // id 3, then what would read as usage 0x401
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DebugOutputSink::Clear();
    ItemlessEventDevice device(row.descriptor);
    ASSERT_TRUE(device.Plug().IsOk());
    m_device.AttachEventInterface(device.PathOf(InterfaceRole::Event));
    ASSERT_TRUE(m_device.Events().IsOpen());
    ASSERT_TRUE(m_device.IsSyncThreadRunning());
    // Every report read starts by resetting this event: it stays set only while nothing is read.
    HidDeviceContext& context = m_device.Events().context;
    SetEvent(context.readEvent);
    if (!row.inputReport.empty()) {
      for (int i = 0; i < 3; ++i) ASSERT_TRUE(device.SendInputReport(InterfaceRole::Event, row.inputReport));
    }
    AdvanceFor(2500);
    EXPECT_TRUE(m_device.IsSyncThreadRunning());
    EXPECT_EQ(m_device.syncRequests.load(), 0);
    EXPECT_EQ(m_device.otherUsages.load(), 0);
    EXPECT_FALSE(DebugOutputSink::Contains(L"接收到自动添加设备的同步信息要求"));
    EXPECT_EQ(WaitForSingleObject(context.readEvent, 0), WAIT_OBJECT_0) << "a report read was made";
    if (!row.inputReport.empty()) {
      EXPECT_EQ(QueuedReports(context.handle), 3u);
    }
    // With time standing still the thread sleeps in its wait; a spinning loop would be caught
    // outside any wait.
    for (int sample = 0; sample < 200; ++sample) {
      ASSERT_TRUE(IsBlockedInAWait(m_device.SyncThread())) << "sample " << sample;
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    EXPECT_EQ(TimedStop(&CLumoraUSBDevice::DetachEventInterface), 0u);
    EXPECT_FALSE(m_device.IsSyncThreadRunning());
    EXPECT_FALSE(m_device.Events().IsOpen());
    EXPECT_TRUE(DebugOutputSink::Contains(L"MS设备同步线程设定退出"));
  }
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
  EXPECT_TRUE(AdvanceUntil([&] { return m_device.syncRequests.load() == 1; }));
  EXPECT_EQ(TimedStop(&CLumoraUSBDevice::DetachEventInterface), 0u);
  EXPECT_FALSE(m_device.IsSyncThreadRunning());
}

TEST_F(CLumoraUSBDeviceThreadTest, ASyncThreadThatCannotStartLeavesNothingSoTheNextAttachStartsOne) {
  corvane::os::Thread::FailNextStartsForTesting(1);
  m_device.AttachEventInterface(m_pad.PathOf(InterfaceRole::Event));
  EXPECT_TRUE(m_device.Events().IsOpen());
  EXPECT_FALSE(m_device.IsSyncThreadRunning());
  EXPECT_TRUE(DebugOutputSink::Contains(L"sync thread: could not be started"));
  m_device.DetachEventInterface();
  m_device.AttachEventInterface(m_pad.PathOf(InterfaceRole::Event));
  ASSERT_TRUE(m_device.IsSyncThreadRunning());
  ASSERT_TRUE(m_pad.SendEventUsage(0x401));
  EXPECT_TRUE(AdvanceUntil([&] { return m_device.syncRequests.load() == 1; }));
  EXPECT_EQ(TimedStop(&CLumoraUSBDevice::DetachEventInterface), 0u);
}

TEST_F(CLumoraUSBDeviceThreadTest, ALightThreadThatCannotStartCanBeStartedAgain) {
  OpenCommand();
  corvane::os::Thread::FailNextStartsForTesting(1);
  m_device.StartLightThread();
  EXPECT_FALSE(m_device.IsLightThreadRunning());
  m_device.StartLightThread();
  ASSERT_TRUE(m_device.IsLightThreadRunning());
  EXPECT_TRUE(AdvanceUntil([&] { return m_device.generatorRuns.load() >= 1; }));
  EXPECT_EQ(TimedStop(&CLumoraUSBDevice::StopLightThread), 0u);
}

TEST_F(CLumoraUSBDeviceThreadTest, AfterAStopWithNoReadInFlightAReportQueuedBeforeTheFirstReadIsActedOn) {
  // An idle thread (nothing open, so no read) is stopped: no cancel may be left for later.
  m_device.AttachEventInterface(L"\\\\?\\hid#vid_dead&pid_beef#missing");
  ASSERT_TRUE(m_device.IsSyncThreadRunning());
  m_device.StopSyncThread();
  m_device.AttachEventInterface(m_pad.PathOf(InterfaceRole::Event));
  ASSERT_TRUE(m_device.Events().IsOpen());
  // The clock has not moved: the new thread is still in its first pass wait, before any read.
  ASSERT_TRUE(m_pad.SendEventUsage(0x401));
  EXPECT_TRUE(AdvanceUntil([&] { return m_device.syncRequests.load() == 1; }));
  EXPECT_EQ(TimedStop(&CLumoraUSBDevice::DetachEventInterface), 0u);
}

TEST_F(CLumoraUSBDeviceThreadTest, UnplugWhileReadingEndsNothingButTheReads) {
  m_device.AttachEventInterface(m_pad.PathOf(InterfaceRole::Event));
  AdvanceFor(20);
  m_pad.Unplug();
  AdvanceFor(50);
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
  g_armedItem.store(nullptr);
  g_armedTimer.store(0);
  g_armedDelay.store(0);
  g_armedOnThread.store(0);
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
  EXPECT_TRUE(AdvanceUntilTheUiActs([] { return g_armedOnThread.load() != 0; }));
  EXPECT_EQ(g_armedOnThread.load(), ui.ThreadId());
  EXPECT_EQ(g_armedItem.load(), item);
  EXPECT_EQ(g_armedTimer.load(), kTimerDeviceSyncId);
  EXPECT_EQ(g_armedDelay.load(), 500u);
  EXPECT_EQ(TimedStop(&CLumoraUSBDevice::DetachEventInterface), 0u);
  CLumoraUSBDevice::SetEditorCalls({});
}

// The UI thread may drop the device's entry while a request from the sync thread waits for it;
// the request then arms nothing rather than the entry that is gone.
TEST_F(CLumoraUSBDeviceThreadTest, StateChangeArmsNoEntryDroppedBeforeTheUiThreadTookIt) {
  g_armedItem.store(nullptr);
  g_armedOnThread.store(0);
  constexpr UINT kHoldUi = WM_APP + 7;
  std::atomic<bool> holding{false};
  std::atomic<bool> dropped{false};
  corvane::os::test::UiThread ui([&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message != kHoldUi) return std::nullopt;
    holding.store(true);
    // Busy until the sync thread's request is queued, then the entry goes.
    const auto queue = corvane::os::MessageQueue::ForCurrentThread();
    EventuallyTrue([&] { return queue->HasSent(); });
    m_device.SetDeviceOptionItem(nullptr);
    dropped.store(true);
    return 0;
  });
  CLumoraUSBDevice::EditorCalls calls;
  calls.armOptionItemTimer = [](CDeviceOptionUI* item, UINT, UINT) {
    g_armedItem.store(item);
    g_armedOnThread.store(GetCurrentThreadId());
  };
  CLumoraUSBDevice::SetEditorCalls(calls);
  m_device.SetDeviceOptionItem(reinterpret_cast<CDeviceOptionUI*>(&ui));  // never used
  m_device.SetHostWindow(ui.Hwnd());
  m_device.baseSync.store(true);
  ASSERT_TRUE(PostMessageW(ui.Hwnd(), kHoldUi, 0, 0));
  // A sent request is taken before a posted one, so the UI thread must already be holding.
  ASSERT_TRUE(EventuallyTrue([&] { return holding.load(); }));
  m_device.AttachEventInterface(m_pad.PathOf(InterfaceRole::Event));
  ASSERT_TRUE(m_pad.SendEventUsage(0x401));
  // The UI thread holds in real time, which a loaded machine stretches.
  EXPECT_TRUE(AdvanceUntilTheUiActs([&] { return dropped.load(); }));
  // One more request reaches the UI thread and finds no entry either.
  ASSERT_TRUE(m_pad.SendEventUsage(0x401));
  EXPECT_TRUE(AdvanceUntilTheUiActs([&] { return m_device.syncRequests.load() == 2; }));
  AdvanceFor(50);
  EXPECT_EQ(g_armedItem.load(), nullptr);
  EXPECT_EQ(g_armedOnThread.load(), 0u);
  EXPECT_EQ(TimedStop(&CLumoraUSBDevice::DetachEventInterface), 0u);
  CLumoraUSBDevice::SetEditorCalls({});
}

}  // namespace
