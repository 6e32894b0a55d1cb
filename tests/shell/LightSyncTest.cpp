// The light-sync worker on the virtual clock: four recording devices, the clock moved one pass
// (10 ms) at a time only while the worker waits, so every pass and step is seen.

#include "tests/shell/MainWindowFixture.h"

#include "platform/os/Event.h"
#include "shell/LightSync.h"
#include "shell/SyncLightState.h"

#include <vector>

namespace {

using corvane::sim::InterfaceRole;
using corvane::sim::SimDeviceKind;
using namespace shelltest;

// Counts the LED writes the worker makes and keeps the last value.
class RecordingDevice : public FakeDevice {
public:
  static CControlUI* Create() { return new RecordingDevice(); }
  LPCTSTR GetClass() const override { return L"RecordingDevice"; }
  void SetLedColor(int index, std::uint32_t value) override {
    writes.fetch_add(1);
    last.store(value);
    FakeDevice::SetLedColor(index, value);
  }
  std::atomic<int> writes{0};
  std::atomic<std::uint32_t> last{0};
};

std::string RecordingPage(const char* name) {
  return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RecordingDevice name=\"") + name + "\"/>\n";
}

template <typename Cond>
bool Eventually(Cond cond) {
  for (int i = 0; i < 200000; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(25));
  }
  return cond();
}

// What one pass left on a device: whether it was written, and the value its LEDs hold.
struct PassRecord {
  bool wrote = false;
  std::uint32_t value = 0;
};

// An LED value as the devices' frames hold it: red, green, blue, then the level in the top byte.
constexpr std::uint32_t Rgba(std::uint32_t red, std::uint32_t green, std::uint32_t blue, std::uint32_t level) {
  return red | green << 8 | blue << 16 | level << 24;
}

// The breathing curve's rising half; the falling half mirrors it.
constexpr std::uint8_t kBreathRise[64] = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  12,  14,  16,  18,  20,  22,  24,  27,  30,  33,  36,
    39,  42,  45,  49,  53,  57,  61,  65,  69,  73,  77,  81,  85,  89,  94,  99,  104, 109, 114, 119, 124, 129,
    134, 140, 146, 152, 158, 164, 170, 176, 182, 188, 194, 200, 206, 213, 220, 227, 234, 241, 248, 255};
constexpr std::uint32_t BreathLevel(int phase, std::uint32_t alpha) {
  return kBreathRise[phase < 64 ? phase : 127 - phase] * alpha / 256;
}

SyncLightState State(std::uint8_t effect, std::uint8_t speed, std::uint8_t brightness = 4, std::uint8_t multi = 0,
                     std::uint8_t direction = 1) {
  return SyncLightState{effect, brightness, speed, direction, multi, 0x10, 0x20, 0x30};
}

class LightSyncTest : public MainWindowTest {
protected:
  void WriteSkin() override {
    MainWindowTest::WriteSkin();
    m_skinFiles["XML/DeviceXml/mousedevice.xml"] = RecordingPage("mouse_device");
    m_skinFiles["XML/DeviceXml/keyboarddevice.xml"] = RecordingPage("keyboard_device");
    m_skinFiles["XML/DeviceXml/mousepaddevice.xml"] = RecordingPage("mousepad_device");
    m_skinFiles["XML/DeviceXml/hs6533device.xml"] = RecordingPage("hs6533_device");
  }
  void BeforeWindow() override {
    CControlFactory::GetInstance()->RegistControl(L"RecordingDevice", &RecordingDevice::Create);
    SyncLightState::Store(SyncLightState{});
  }
  void SetUp() override {
    MainWindowTest::SetUp();
    if (HasFatalFailure()) return;
    // Started with the window, then stopped with the capture thread.
    ASSERT_NE(nullptr, m_window->WorkerThread(CMainWnd::kLightSyncSlot));
    StopCapture();
    ASSERT_EQ(nullptr, m_window->WorkerThread(CMainWnd::kLightSyncSlot));
    const struct {
      SimDeviceKind kind;
      int row;
    } rows[] = {{SimDeviceKind::Mouse, kMouseCommandRow},
                {SimDeviceKind::Keyboard, kKeyboardCommandRow},
                {SimDeviceKind::MousePad, kMousePadCommandRow},
                {SimDeviceKind::Headset, kHeadsetRow}};
    for (const auto& row : rows) {
      ASSERT_TRUE(Sim(row.kind).Plug().IsOk());
      m_window->SetRowPresent(row.row, Sim(row.kind).PathOf(InterfaceRole::Command));
      m_window->OnDeviceArrived(static_cast<WPARAM>(row.row), 0);
    }
    for (int item = 0; item < 4; ++item) {
      ASSERT_NE(nullptr, Device(item)) << item;
      ASSERT_TRUE(Device(item)->Command().IsOpen()) << item;
      ASSERT_GT(Device(item)->GetLedCount(), 0) << item;
    }
    PauseTicker();
  }
  void TearDown() override {
    if (m_window) m_window->StopWorkerThreads();
    MainWindowTest::TearDown();
  }

  RecordingDevice* Device(int item) { return dynamic_cast<RecordingDevice*>(DeviceAt(item)); }
  void SyncAll(bool on) {
    for (int item = 0; item < 4; ++item) Device(item)->Command().syncLighting.store(on ? TRUE : FALSE);
  }

  // Starts the worker as the window does (the starter resets its stop event).
  void StartSync() {
    ASSERT_TRUE(m_window->StartWorkerThread(CMainWnd::kLightSyncSlot, &LightSyncThread));
    m_sync = corvane::os::HandleTable::Instance().LookupAs<corvane::os::Thread>(
        m_window->WorkerThread(CMainWnd::kLightSyncSlot), corvane::os::ObjectType::Thread);
    ASSERT_TRUE(m_sync);
  }
  bool SyncIdle() {
    return Eventually([&] { return m_sync->HasExited() || corvane::os::IsBlockedInWait(m_sync.Get()); });
  }
  // Moves the clock once the worker waits, and returns once it waits again.
  void Advance(std::uint64_t ms) {
    ASSERT_TRUE(SyncIdle());
    m_clock->Advance(ms);
    ASSERT_TRUE(SyncIdle());
  }
  std::vector<PassRecord> Passes(int count, int item = kMouseItem) {
    std::vector<PassRecord> records;
    for (int pass = 0; pass < count; ++pass) {
      const int before = Device(item)->writes.load();
      Advance(10);
      records.push_back({Device(item)->writes.load() != before, Device(item)->last.load()});
    }
    return records;
  }
  static std::vector<int> WrittenPasses(const std::vector<PassRecord>& records) {
    std::vector<int> passes;
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (records[i].wrote) passes.push_back(static_cast<int>(i) + 1);
    }
    return passes;
  }

  // stepPasses: the pass of the first step; every step of the speed then comes on average
  // every limit x 2 ms, so a toggle period of limit x 200 ms is 100 steps.
  void CheckBlink(std::uint8_t speed, int stepPasses, int periodMs) {
    SyncLightState::Store(State(2, speed, 4, 1));
    SyncAll(true);
    StartSync();
    const auto periodPasses = static_cast<std::size_t>(periodMs / 10);
    const auto records = Passes(stepPasses + static_cast<int>(2 * periodPasses));
    const auto first = static_cast<std::size_t>(stepPasses - 1);
    EXPECT_EQ(std::vector<int>{}, WrittenPasses({records.begin(), records.begin() + static_cast<long>(first)}));
    EXPECT_EQ(Rgba(255, 65, 0, 255), records[first].value);  // wheel entry 14
    EXPECT_EQ(records[first].value, records[first + periodPasses - 1].value);
    EXPECT_EQ(0u, records[first + periodPasses].value);
    EXPECT_EQ(0u, records[first + 2 * periodPasses - 1].value);
    EXPECT_EQ(Rgba(124, 255, 0, 255), records[first + 2 * periodPasses].value);  // wheel entry 42
  }

  corvane::os::RefPtr<corvane::os::Thread> m_sync;
};

// A pass counts the 2 ms ticks of its 10 ms and steps at most once, the ticks past a step
// carrying over: speeds 0 to 4 keep their rate, the every-turn speeds step once a pass.
TEST_F(LightSyncTest, StepsInTimeMatchTheSpeed) {
  const struct {
    const char* name;
    std::uint8_t speed;
    int passes;
    double steps;
  } rows[] = {
      {"speed 0: 28 ticks, 56 ms a step, in 10 s", 0, 1000, 178.6},
      {"speed 2: 18 ticks, 36 ms a step, in 10 s", 2, 1000, 277.8},
      {"speed 4: 7 ticks, 14 ms a step, in 10 s", 4, 1000, 714.3},
      {"speed 5: every pass", 5, 30, 30},
      {"speed 14: every pass", 14, 30, 30},
      {"speed 200 as 14", 200, 30, 30},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SyncLightState::Store(State(3, row.speed));
    SyncAll(true);
    StartSync();
    const auto records = Passes(row.passes);
    EXPECT_NEAR(static_cast<double>(WrittenPasses(records).size()), row.steps, 1.0);
    m_window->StopWorkerThreads();
  }
}

TEST_F(LightSyncTest, ColourCycleRunsTheWheelAndWrapsAt192) {
  SyncLightState::Store(State(3, 5));
  SyncAll(true);
  StartSync();
  const auto records = Passes(193);
  EXPECT_EQ(Rgba(255, 3, 0, 255), records[0].value);    // entry 1
  EXPECT_EQ(Rgba(255, 0, 0, 255), records[190].value);  // entry 191
  EXPECT_EQ(Rgba(255, 1, 0, 255), records[191].value);  // entry 0
  EXPECT_EQ(Rgba(255, 3, 0, 255), records[192].value);
}

TEST_F(LightSyncTest, BreathingRunsTheCurveEitherWay) {
  const std::uint32_t alpha = 135;  // brightness 2
  const struct {
    const char* name;
    std::uint8_t direction;
    int (*phaseOfPass)(int pass);
  } rows[] = {{"forwards 1 to 127 then 0", 1, [](int pass) { return pass % 128; }},
              {"backwards 127 down to 0", 0, [](int pass) { return (128 - pass % 128) % 128; }}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SyncLightState::Store(State(0, 5, 2, 0, row.direction));
    SyncAll(true);
    StartSync();
    const auto records = Passes(256);
    for (int pass = 1; pass <= 256; ++pass) {
      EXPECT_EQ(Rgba(0x10, 0x20, 0x30, BreathLevel(row.phaseOfPass(pass), alpha)),
                records[static_cast<std::size_t>(pass - 1)].value)
          << pass;
    }
    m_window->StopWorkerThreads();
    // Two whole breaths end where they began.
    EXPECT_EQ(0, m_window->LightEffects().breathPhase);
  }
  // The top of the curve: 255 x 135 / 256.
  EXPECT_EQ(134u, BreathLevel(63, alpha));
}

TEST_F(LightSyncTest, MulticolourBreathingMovesTheHue32PerBreath) {
  SyncLightState::Store(State(0, 5, 4, 1, 1));
  SyncAll(true);
  StartSync();
  const auto records = Passes(129);
  // Phase 1 at once (+16), then phase 0 and 1 of the next breath (+16 each). The curve's ends
  // are dark even at full brightness (1 x 255 / 256 is 0); phase 63 is at its top.
  EXPECT_EQ(Rgba(255, 81, 0, 0), records[0].value);     // entry 16, phase 1
  EXPECT_EQ(Rgba(255, 81, 0, 254), records[62].value);  // phase 63
  EXPECT_EQ(Rgba(255, 81, 0, 0), records[126].value);   // phase 127
  EXPECT_EQ(Rgba(248, 255, 0, 0), records[127].value);  // entry 32, phase 0
  EXPECT_EQ(Rgba(69, 255, 0, 0), records[128].value);   // entry 48, phase 1
}

// The first step is on, with wheel entry 14, however long the program has run; every toggle
// moves the hue 14 entries on.
TEST_F(LightSyncTest, BlinkAtSpeed4TogglesEvery1400ms) { CheckBlink(4, 2, 1400); }
TEST_F(LightSyncTest, BlinkAtSpeed0TogglesEvery5600ms) { CheckBlink(0, 6, 5600); }

TEST_F(LightSyncTest, StaticOffAndUnknownEffects) {
  const struct {
    const char* name;
    SyncLightState state;
    bool writes;
    std::uint32_t value;
  } rows[] = {
      {"effect 5 writes nothing", State(5, 5), false, 0},
      {"effect 200 writes nothing", State(200, 5), false, 0},
      {"brightness 9 counts as 4", State(1, 5, 9), true, Rgba(0x10, 0x20, 0x30, 255)},
      {"static", State(1, 5, 1), true, Rgba(0x10, 0x20, 0x30, 80)},
      {"off", State(4, 5), true, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    for (int item = 0; item < 4; ++item) Device(item)->last.store(0xDEADBEEF);
    SyncLightState::Store(row.state);
    SyncAll(true);
    StartSync();
    const auto records = Passes(40);
    EXPECT_EQ(row.writes, !WrittenPasses(records).empty());
    for (int item = 0; item < 4; ++item) {
      EXPECT_EQ(row.writes ? row.value : 0xDEADBEEF, Device(item)->last.load()) << item;
    }
    m_window->StopWorkerThreads();
  }
}

TEST_F(LightSyncTest, BroadcastFillsEveryLedOfSynchronisedDevicesOnly) {
  SyncAll(true);
  Device(kKeyboardItem)->Command().syncLighting.store(FALSE);
  m_window->BroadcastLightColor(1, 2, 3, 4);
  for (int item = 0; item < 4; ++item) {
    RecordingDevice* device = Device(item);
    const bool synced = item != kKeyboardItem;
    EXPECT_EQ(synced ? device->GetLedCount() : 0, device->writes.load()) << item;
    for (int led = 0; led < device->GetLedCount(); ++led) {
      EXPECT_EQ(synced ? 0x04030201u : 0u, device->GetLedColor(led)) << item << " " << led;
    }
  }
}

TEST_F(LightSyncTest, IdlesWithoutASynchronisedDeviceAndStopsInThatWait) {
  SyncLightState::Store(State(1, 5));
  StartSync();
  Advance(10);  // the first check finds nothing and sleeps its second
  Advance(990);
  Device(kMousePadItem)->Command().syncLighting.store(TRUE);
  Advance(9);
  EXPECT_EQ(0, Device(kMousePadItem)->writes.load());
  Advance(1);   // the second check
  Advance(10);  // and its pass
  EXPECT_GT(Device(kMousePadItem)->writes.load(), 0);
  for (int item : {kMouseItem, kKeyboardItem, kHeadsetItem}) EXPECT_EQ(0, Device(item)->writes.load()) << item;

  Device(kMousePadItem)->Command().syncLighting.store(FALSE);
  Advance(10);  // back in the second's sleep
  corvane::os::DebugOutputSink::Clear();
  const std::uint64_t before = m_clock->NowMs();
  SetEvent(m_window->StopEvent(CMainWnd::kLightSyncSlot));
  EXPECT_TRUE(Eventually([&] { return m_sync->HasExited(); }));
  EXPECT_EQ(before, m_clock->NowMs());
  EXPECT_TRUE(corvane::os::DebugOutputSink::Contains(L"同步灯光线程设定退出"));
}

TEST_F(LightSyncTest, AClosedDeviceIsNotCountedButStillGetsTheColour) {
  SyncLightState::Store(State(1, 5));
  Device(kMouseItem)->Command().open.store(FALSE);
  Device(kMouseItem)->Command().syncLighting.store(TRUE);
  StartSync();
  Passes(5);
  EXPECT_EQ(0, Device(kMouseItem)->writes.load());
  Advance(1000);
  Device(kKeyboardItem)->Command().syncLighting.store(TRUE);
  Passes(120);
  EXPECT_GT(Device(kMouseItem)->writes.load(), 0);
  EXPECT_GT(Device(kKeyboardItem)->writes.load(), 0);
  EXPECT_EQ(0, Device(kHeadsetItem)->writes.load());
  m_window->StopWorkerThreads();
  Device(kMouseItem)->Command().open.store(TRUE);
}

// The worker never resets its own stop event: a stop set before its first pass holds.
TEST_F(LightSyncTest, AStopSetBeforeTheFirstPassHolds) {
  SyncLightState::Store(State(1, 5));
  SyncAll(true);
  const std::uint64_t before = m_clock->NowMs();
  StartSync();
  SetEvent(m_window->StopEvent(CMainWnd::kLightSyncSlot));
  EXPECT_TRUE(Eventually([&] { return m_sync->HasExited(); }));
  EXPECT_EQ(before, m_clock->NowMs());
  for (int item = 0; item < 4; ++item) EXPECT_EQ(0, Device(item)->writes.load()) << item;
}

TEST_F(LightSyncTest, LightControlAndActiveFlagsSkipTheHeadset) {
  m_window->SetSoftwareLightControl(0);
  m_window->SetWindowActiveFlag(0);
  for (int item : {kMouseItem, kKeyboardItem, kMousePadItem}) {
    EXPECT_FALSE(Device(item)->IsLightControlEnabled()) << item;
    EXPECT_FALSE(Device(item)->IsWindowActive()) << item;
  }
  EXPECT_TRUE(Device(kHeadsetItem)->IsLightControlEnabled());
  EXPECT_TRUE(Device(kHeadsetItem)->IsWindowActive());
  m_window->SetSoftwareLightControl(1);
  m_window->SetWindowActiveFlag(1);
  for (int item : {kMouseItem, kKeyboardItem, kMousePadItem}) {
    EXPECT_TRUE(Device(item)->IsLightControlEnabled()) << item;
    EXPECT_TRUE(Device(item)->IsWindowActive()) << item;
  }
}

}  // namespace

namespace {

// A program started moments ago: the first step still toggles, however near the clock is to 0.
TEST(LightSync, FirstBlinkTogglesWhateverTheClockReads) {
  for (const std::uint32_t now : {0u, 100u, 5599u}) {
    SCOPED_TRACE(now);
    LightEffectState effects;
    const SyncLightState state{2, 4, 0, 1, 0, 0x10, 0x20, 0x30};
    EXPECT_EQ((LightSyncColor{0x10, 0x20, 0x30, 255}), StepBlink(effects, state, now));
    EXPECT_EQ((LightSyncColor{0x10, 0x20, 0x30, 255}), StepBlink(effects, state, now + 5599));
    EXPECT_EQ(LightSyncColor{}, StepBlink(effects, state, now + 5600));
  }
}

}  // namespace
