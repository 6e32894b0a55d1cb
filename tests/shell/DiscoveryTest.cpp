// Device discovery end to end: the capture thread polls the simulated machine, the main window
// connects the device stand-ins and shows their items, all on the virtual clock.

#include "tests/shell/MainWindowFixture.h"

#include "platform/hid/HidBackend.h"
#include "platform/os/Event.h"
#include "platform/os/FileObject.h"
#include "platform/os/MessageQueue.h"
#include "platform/os/SentMessage.h"
#include "sim/ReportDescriptors.h"
#include "sim/SimKeyboard.h"
#include "sim/SimMouse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <span>

namespace {

using corvane::os::DebugOutputSink;
using corvane::sim::InterfaceRole;
using corvane::sim::SimDeviceKind;
using namespace shelltest;

// One poll: the 100 ms pause and the 1 ms look at the stop event.
constexpr std::uint64_t kPollMs = 101;
// An arrival also raises the window, which pauses 10 ms while it is topmost.
constexpr std::uint64_t kArrivalMs = kPollMs + 10 + 2;

// An interface of our own on the bus, for shapes no simulated device has.
class StrayInterface : public corvane::hid::HidInterface {
public:
  using HidInterface::HidInterface;
  DWORD SendOutputReport(std::span<const std::uint8_t>) override { return ERROR_SUCCESS; }
};

// The mouse's command-interface numbers (mi 1, col 1) on a collection of another usage.
std::shared_ptr<StrayInterface> MouseNumberedBootMouse(const std::wstring& instance) {
  corvane::hid::HidInterfaceDescription description;
  description.path = corvane::hid::MakeInterfacePath(corvane::sim::SimMouse::kVendorId,
                                                     corvane::sim::SimMouse::kProductId, 1u, 1u, instance);
  description.vendorId = corvane::sim::SimMouse::kVendorId;
  description.productId = corvane::sim::SimMouse::kProductId;
  description.reportDescriptor = corvane::sim::BootMouseDescriptor();
  return std::make_shared<StrayInterface>(std::move(description));
}

// An interface whose open waits on a test latch, as a slow HID open would. The wait is bounded,
// so a broken test fails instead of hanging.
class LatchedInterface : public StrayInterface {
public:
  LatchedInterface(corvane::hid::HidInterfaceDescription description, HANDLE latch)
      : StrayInterface(std::move(description)), m_latch(latch) {}
  DWORD OnOpen() override {
    struct Leave {
      std::atomic<bool>& left;
      ~Leave() { left.store(true); }
    } leave{m_left};
    m_entered.store(true);
    (void)WaitForSingleObject(m_latch, 30000);
    return ERROR_SUCCESS;
  }
  bool Entered() const { return m_entered.load(); }
  bool Left() const { return m_left.load(); }

private:
  HANDLE m_latch;
  std::atomic<bool> m_entered{false};
  std::atomic<bool> m_left{false};
};

// The keyboard's command-interface numbers, so a capture pass opens it.
std::shared_ptr<LatchedInterface> LatchedKeyboardCommand(HANDLE latch) {
  corvane::hid::HidInterfaceDescription description;
  description.path = corvane::hid::MakeInterfacePath(corvane::sim::SimKeyboard::kVendorId,
                                                     corvane::sim::SimKeyboard::kProductId, 1u, 1u, L"7&1a&0&0000");
  description.vendorId = corvane::sim::SimKeyboard::kVendorId;
  description.productId = corvane::sim::SimKeyboard::kProductId;
  description.reportDescriptor = corvane::sim::BootMouseDescriptor();
  return std::make_shared<LatchedInterface>(std::move(description), latch);
}

// Ignores its stop request until the window stops its workers, then sends an arrival.
unsigned LateArrivalWorker(void* param) {
  auto* worker = static_cast<WorkerThreadParam*>(param);
  if (WaitForSingleObject(worker->stopEvent, 30000) != WAIT_OBJECT_0) return 1;
  SendMessageW(MainWindowHandle, WM_DEVICE_ADD_MSG, kKeyboardCommandRow, 0);
  return 0;
}

std::ptrdiff_t LineIndex(const std::wstring& fragment) {
  const std::vector<std::wstring> lines = DebugOutputSink::Lines();
  auto found = std::find_if(lines.begin(), lines.end(),
                            [&](const std::wstring& line) { return line.find(fragment) != std::wstring::npos; });
  return found == lines.end() ? -1 : found - lines.begin();
}

std::size_t LineCount(const std::wstring& fragment) {
  const std::vector<std::wstring> lines = DebugOutputSink::Lines();
  return static_cast<std::size_t>(std::count_if(
      lines.begin(), lines.end(), [&](const std::wstring& line) { return line.find(fragment) != std::wstring::npos; }));
}

class DiscoveryTest : public MainWindowTest {
protected:
  // Runs until the window has handled the activation the first pass ends with.
  void PassFirstPoll() {
    ASSERT_TRUE(RunUntil([&] { return DebugOutputSink::Contains(L"软件标示"); }, 2 * kPollMs));
    EXPECT_TRUE(IsWindowVisible(m_window->GetHWND()));
  }
  // Virtual milliseconds until cond holds, at most limit (then limit + 1).
  template <typename Cond>
  std::uint64_t TimeUntil(Cond cond, std::uint64_t limit) {
    const std::uint64_t start = m_clock->NowMs();
    if (!RunUntil(cond, limit)) return limit + 1;
    return m_clock->NowMs() - start;
  }
};

class DiscoveryAtStartTest : public DiscoveryTest {
protected:
  void BeforeWindow() override {
    ASSERT_TRUE(Sim(SimDeviceKind::Keyboard).Plug().IsOk());
    ASSERT_TRUE(Sim(SimDeviceKind::Mouse).Plug().IsOk());
  }
};

TEST_F(DiscoveryAtStartTest, FirstPassAnnouncesConnectedDevicesBeforeTheWindowShows) {
  PassFirstPoll();
  const std::ptrdiff_t keyboard = LineIndex(L"添加一个键盘设备");
  const std::ptrdiff_t mouse = LineIndex(L"添加一个鼠标设备");
  const std::ptrdiff_t activation = LineIndex(L"软件标示");
  ASSERT_GE(keyboard, 0);
  ASSERT_GE(mouse, 0);
  EXPECT_LT(keyboard, activation);
  EXPECT_LT(mouse, activation);
  // The keyboard's rows come first in the table: its item was shown first and is current.
  EXPECT_TRUE(Shown(kKeyboardItem));
  EXPECT_TRUE(Shown(kMouseItem));
  EXPECT_EQ(DeviceAt(kKeyboardItem), m_window->GetCurrentDevice());
  EXPECT_FALSE(Find(L"No_device_Link")->IsVisible());
  for (int row : {kKeyboardCommandRow, kKeyboardEventRow, kMouseCommandRow, kMouseEventRow}) {
    SCOPED_TRACE(row);
    EXPECT_TRUE(RowPresent(row));
  }
  EXPECT_FALSE(RowPresent(kMousePadCommandRow));
  EXPECT_TRUE(DeviceAt(kKeyboardItem)->Events().IsOpen());
  EXPECT_TRUE(DeviceAt(kMouseItem)->Events().IsOpen());
  // The mouse's command row is of kind 2: the normal time-out.
  EXPECT_FALSE(DeviceAt(kMouseItem)->Command().longTimeout.load());
}

TEST_F(DiscoveryTest, WithNothingConnectedTheFirstPassShowsTheNoDeviceLink) {
  PassFirstPoll();
  EXPECT_TRUE(Find(L"No_device_Link")->IsVisible());
  EXPECT_EQ(nullptr, m_window->GetCurrentDevice());
  for (const HidInterfaceRecord& row : m_window->InterfaceRows()) {
    EXPECT_EQ(0, row.present);
    EXPECT_TRUE(row.path.empty());
  }
}

TEST_F(DiscoveryTest, APluggedDeviceArrivesWithinOnePollAndOpensHalfASecondLater) {
  PassFirstPoll();
  ASSERT_TRUE(Sim(SimDeviceKind::Keyboard).Plug().IsOk());
  EXPECT_LE(TimeUntil([&] { return Shown(kKeyboardItem); }, 3 * kPollMs), kArrivalMs);
  FakeDevice* keyboard = DeviceAt(kKeyboardItem);
  EXPECT_TRUE(Selected(kKeyboardItem));
  EXPECT_EQ(keyboard, m_window->GetCurrentDevice());
  EXPECT_TRUE(keyboard->Command().IsOpen());
  EXPECT_EQ(Sim(SimDeviceKind::Keyboard).PathOf(InterfaceRole::Command), keyboard->GetDeviceInfo().path);
  EXPECT_EQ(1, keyboard->GetDeviceInfo().present);
  EXPECT_EQ(0, keyboard->openCalls);
  EXPECT_TRUE(RunUntil([&] { return keyboard->openCalls == 1; }, 600));
}

TEST_F(DiscoveryTest, AnotherArrivalIsShownButTheCurrentDeviceStays) {
  PassFirstPoll();
  ASSERT_TRUE(Sim(SimDeviceKind::Mouse).Plug().IsOk());
  ASSERT_TRUE(RunUntil([&] { return Shown(kMouseItem); }, 3 * kPollMs));
  ASSERT_TRUE(Sim(SimDeviceKind::Keyboard).Plug().IsOk());
  ASSERT_TRUE(RunUntil([&] { return Shown(kKeyboardItem); }, 3 * kPollMs));
  EXPECT_FALSE(Selected(kKeyboardItem));
  EXPECT_TRUE(Selected(kMouseItem));
  EXPECT_EQ(DeviceAt(kMouseItem), m_window->GetCurrentDevice());
  EXPECT_TRUE(DeviceAt(kKeyboardItem)->Command().IsOpen());
}

TEST_F(DiscoveryTest, UnpluggingClosesTheChannelsHidesTheItemAndMovesTheCurrentDevice) {
  PassFirstPoll();
  ASSERT_TRUE(Sim(SimDeviceKind::Keyboard).Plug().IsOk());
  ASSERT_TRUE(RunUntil([&] { return Shown(kKeyboardItem); }, 3 * kPollMs));
  ASSERT_TRUE(Sim(SimDeviceKind::Mouse).Plug().IsOk());
  ASSERT_TRUE(RunUntil([&] { return Shown(kMouseItem); }, 3 * kPollMs));
  FakeDevice* keyboard = DeviceAt(kKeyboardItem);
  ASSERT_EQ(keyboard, m_window->GetCurrentDevice());

  Sim(SimDeviceKind::Keyboard).Unplug();
  EXPECT_LE(TimeUntil([&] { return !Shown(kKeyboardItem) && !keyboard->Events().IsOpen(); }, 3 * kPollMs),
            kArrivalMs);
  EXPECT_FALSE(keyboard->Command().IsOpen());
  EXPECT_FALSE(keyboard->Events().IsOpen());
  EXPECT_FALSE(RowPresent(kKeyboardCommandRow));
  EXPECT_FALSE(RowPresent(kKeyboardEventRow));
  EXPECT_EQ(DeviceAt(kMouseItem), m_window->GetCurrentDevice());
  EXPECT_EQ(kMouseItem, TabSelection(L"device_switch"));

  Sim(SimDeviceKind::Mouse).Unplug();
  ASSERT_TRUE(RunUntil([&] { return !Shown(kMouseItem); }, 3 * kPollMs));
  EXPECT_EQ(nullptr, m_window->GetCurrentDevice());
  EXPECT_TRUE(Find(L"No_device_Link")->IsVisible());
  EXPECT_EQ(0, TabSelection(L"device_switch"));
  EXPECT_EQ(0, TabSelection(L"device_power_switch"));
}

TEST_F(DiscoveryTest, ASecondIdenticalDeviceWaitsUntilTheFirstIsGone) {
  PassFirstPoll();
  corvane::sim::SimMouse second;
  ASSERT_TRUE(Sim(SimDeviceKind::Mouse).Plug().IsOk());
  ASSERT_TRUE(second.Plug().IsOk());
  ASSERT_TRUE(RunUntil([&] { return Shown(kMouseItem); }, 3 * kPollMs));
  FakeDevice* mouse = DeviceAt(kMouseItem);
  const std::wstring first = Sim(SimDeviceKind::Mouse).PathOf(InterfaceRole::Command);
  EXPECT_EQ(first, mouse->GetDeviceInfo().path);
  RunFor(3 * kPollMs);
  EXPECT_EQ(first, mouse->GetDeviceInfo().path);
  EXPECT_EQ(1u, LineCount(L"添加一个鼠标设备") / 2);  // one command and one event arrival

  Sim(SimDeviceKind::Mouse).Unplug();
  const std::wstring secondPath = second.PathOf(InterfaceRole::Command);
  ASSERT_TRUE(RunUntil([&] { return mouse->Command().IsOpen() && mouse->GetDeviceInfo().path == secondPath; },
                       4 * kPollMs));
  EXPECT_TRUE(Shown(kMouseItem));
  EXPECT_EQ(secondPath, m_window->InterfaceRows()[kMouseCommandRow].path);
  second.Unplug();
  ASSERT_TRUE(RunUntil([&] { return !Shown(kMouseItem); }, 3 * kPollMs));
}

TEST_F(DiscoveryTest, AnInterfaceOfAnotherUsageIsNeverClaimed) {
  PassFirstPoll();
  auto stray = MouseNumberedBootMouse(corvane::sim::NextInstanceName());
  ASSERT_TRUE(corvane::hid::HidBus::Instance().Plug(stray).IsOk());
  RunFor(4 * kPollMs);
  EXPECT_FALSE(RowPresent(kMouseCommandRow));
  EXPECT_FALSE(Shown(kMouseItem));
  EXPECT_EQ(-1, LineIndex(L"添加一个鼠标设备"));
  // The row stayed free for the real interface.
  ASSERT_TRUE(Sim(SimDeviceKind::Mouse).Plug().IsOk());
  EXPECT_TRUE(RunUntil([&] { return Shown(kMouseItem); }, 3 * kPollMs));
  EXPECT_EQ(Sim(SimDeviceKind::Mouse).PathOf(InterfaceRole::Command), DeviceAt(kMouseItem)->GetDeviceInfo().path);
  corvane::hid::HidBus::Instance().Unplug(stray->Description().path);
}

TEST_F(DiscoveryTest, AFailingEnumerationIsLoggedAndRetriedAtTheNextPoll) {
  PassFirstPoll();
  // A path too long for the interface list makes every listing fail while it is plugged.
  auto unlistable = MouseNumberedBootMouse(std::wstring(40000, L'7'));
  ASSERT_TRUE(corvane::hid::HidBus::Instance().Plug(unlistable).IsOk());
  ASSERT_TRUE(Sim(SimDeviceKind::Keyboard).Plug().IsOk());
  RunFor(4 * kPollMs);
  EXPECT_FALSE(Shown(kKeyboardItem));
  EXPECT_EQ(1u, LineCount(L"could not be listed"));
  EXPECT_FALSE(CaptureEnded());

  corvane::hid::HidBus::Instance().Unplug(unlistable->Description().path);
  EXPECT_LE(TimeUntil([&] { return Shown(kKeyboardItem); }, 3 * kPollMs), kArrivalMs);
}

TEST_F(DiscoveryTest, ACommandInterfaceThatCannotBeOpenedIsNotShownAndIsRetried) {
  PassFirstPoll();
  ASSERT_TRUE(Sim(SimDeviceKind::Keyboard).Plug().IsOk());
  // Another program holds the interface and lets nobody write: the query opens, the channel not.
  const std::wstring path = Sim(SimDeviceKind::Keyboard).PathOf(InterfaceRole::Command);
  HANDLE holder = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, holder);
  RunFor(4 * kPollMs);
  FakeDevice* keyboard = DeviceAt(kKeyboardItem);
  EXPECT_FALSE(Shown(kKeyboardItem));
  EXPECT_FALSE(keyboard->Command().IsOpen());
  EXPECT_EQ(nullptr, m_window->GetCurrentDevice());
  EXPECT_GE(LineCount(L"could not be opened"), 2u);  // every poll tries again
  RunFor(600);
  EXPECT_EQ(0, keyboard->openCalls);

  CloseHandle(holder);
  EXPECT_LE(TimeUntil([&] { return Shown(kKeyboardItem); }, 3 * kPollMs), kArrivalMs);
  EXPECT_TRUE(keyboard->Command().IsOpen());
  EXPECT_EQ(keyboard, m_window->GetCurrentDevice());
}

TEST_F(DiscoveryTest, TheStopEventEndsTheThreadWhileItWaitsInASend) {
  PassFirstPoll();
  PauseTicker();
  ASSERT_TRUE(Sim(SimDeviceKind::Mouse).Plug().IsOk());
  // The UI thread takes no messages now: the arrival send stays pending.
  bool blocked = false;
  for (int i = 0; i < 5000 && !blocked; ++i) {
    m_clock->Advance(1);
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    blocked = corvane::os::MessageQueue::ForCurrentThread()->HasSent() && CaptureWaiting();
  }
  ASSERT_TRUE(blocked);
  SetEvent(m_window->StopEvent(CMainWnd::kDeviceCaptureSlot));
  for (int i = 0; i < 5000 && !CaptureEnded(); ++i) std::this_thread::sleep_for(std::chrono::microseconds(300));
  EXPECT_TRUE(CaptureEnded());
  EXPECT_TRUE(DebugOutputSink::Contains(L"抓取设备线程设定退出"));
  // The send was given up: its message is never handled.
  ResumeTicker();
  RunFor(50);
  EXPECT_FALSE(Shown(kMouseItem));
}

TEST_F(DiscoveryTest, ShutdownDuringAnInterfaceOpenFreesTheWindowOnlyAfterTheCaptureThreadEnded) {
  PassFirstPoll();
  HANDLE latch = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::shared_ptr<LatchedInterface> latched = LatchedKeyboardCommand(latch);
  ASSERT_TRUE(corvane::hid::HidBus::Instance().Plug(latched).IsOk());
  ASSERT_TRUE(RunUntil([&] { return latched->Entered(); }, 3 * kPollMs));
  HANDLE capture = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), m_window->WorkerThread(CMainWnd::kDeviceCaptureSlot),
                              GetCurrentProcess(), &capture, 0, FALSE, DUPLICATE_SAME_ACCESS));
  DestroyWindow(m_window->GetHWND());
  // The window is freed next: its capture thread must have ended, out of the open, by now.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(capture, 0));
  EXPECT_TRUE(latched->Left());
  m_window.reset();
  // A thread left running would go on here, into the freed window.
  SetEvent(latch);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(capture, 30000));
  corvane::hid::HidBus::Instance().Unplug(latched->Description().path);
  CloseHandle(capture);
  CloseHandle(latch);
}

TEST_F(DiscoveryTest, AnArrivalAnsweredWhileTheWorkersStopOpensNothingAndShowsNothing) {
  PassFirstPoll();
  StopCapture();
  ::ShowWindow(m_window->GetHWND(), SW_HIDE);
  DebugOutputSink::Clear();
  ASSERT_TRUE(Sim(SimDeviceKind::Keyboard).Plug().IsOk());
  m_window->SetRowPresent(kKeyboardCommandRow, Sim(SimDeviceKind::Keyboard).PathOf(InterfaceRole::Command));
  ASSERT_TRUE(ResetEvent(m_window->StopEvent(CMainWnd::kUpdateCheckSlot)));
  ASSERT_TRUE(m_window->StartWorkerThread(CMainWnd::kUpdateCheckSlot, &LateArrivalWorker));
  m_window->StopWorkerThreads();
  EXPECT_TRUE(DebugOutputSink::Contains(L"所有对象处于激发状态"));
  EXPECT_FALSE(DebugOutputSink::Contains(L"添加一个键盘设备"));
  EXPECT_FALSE(DeviceAt(kKeyboardItem)->Command().IsOpen());
  EXPECT_FALSE(Shown(kKeyboardItem));
  EXPECT_FALSE(IsWindowVisible(m_window->GetHWND()));
  RunFor(600);
  EXPECT_EQ(0, DeviceAt(kKeyboardItem)->openCalls) << "no open timer was armed";
}

}  // namespace
