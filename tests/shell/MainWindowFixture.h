/*
 * Builds a real CMainWnd for each test from skin files written to a temporary folder, where
 * FakeDevice elements take the place of the device pages. SetUp works from the bottom up: skin
 * files, program path, control class and machine must be ready before the window is created, and
 * the time loop starts last because it needs the window's capture thread. Tests then move time
 * through m_loop, change devices through m_machine and read the outcome from the window or from
 * the counters in FakeDevice. TearDown takes the window down before the loop, the machine and the
 * files it used.
 */
#pragma once
// A main window on a small skin of its own, with recording stand-ins for the four device classes,
// the simulated machine and a virtual clock (VirtualTimeLoop).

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
#include "platform/os/Thread.h"
#include "platform/os/WaitableObject.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "platform/ui/CControlFactory.h"
#include "platform/ui/CResourceManager.h"
#include "platform/ui/CTabLayoutUI.h"
#include "sim/SimHidDevice.h"
#include "sim/SimulatedMachine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace shelltest {

// Rows of HidInterfaceTable and items of the device bar, in their table order.
inline constexpr int kKeyboardCommandRow = 0;
inline constexpr int kKeyboardEventRow = 1;
inline constexpr int kMouseCommandRow = 2;
inline constexpr int kMouseEventRow = 3;
inline constexpr int kMousePadCommandRow = 4;
// Row 5 has no constant here, so the headset's row does not follow directly on row 4.
inline constexpr int kHeadsetRow = 6;
// Items and rows are numbered in different orders: the mouse is item 0 but has rows 2 and 3, the
// keyboard is item 1 but has rows 0 and 1. An index of one kind must not be used as the other.
inline constexpr int kMouseItem = 0;
inline constexpr int kKeyboardItem = 1;
inline constexpr int kMousePadItem = 2;
inline constexpr int kHeadsetItem = 3;

// Stands in for every device class: records what the main window hands it.
class FakeDevice : public CLumoraUSBDevice {
public:
  // Once this body has returned, virtual calls resolve to the base class, so a thread still
  // running then would no longer reach the overrides below.
  ~FakeDevice() override {
    // Its threads call the hooks: they end before this object does.
    StopLightThread();
    StopSyncThread();
  }
  // Registered with the control factory in SetUp, so that a FakeDevice element in a page file
  // becomes one of these.
  static CControlUI* Create() { return new FakeDevice(); }
  LPCTSTR GetClass() const override { return L"FakeDevice"; }
  // Binds the light control and looks up nothing else, which lets a page be a bare element such as
  // PlainPage makes.
  void InitDeviceControls() override {
    ++initCalls;
    BindLightControl();
  }
  void OpenDevice() override { ++openCalls; }
  // Reads no file and returns 1 on each call, so loads can be counted without profile data on
  // disk.
  int LoadProfile() override {
    ++loadCalls;
    return 1;
  }
  void PresentLightFrame() override {}

  CHidCommandChannel& Command() { return commandChannel; }
  CHidCommandChannel& Events() { return eventChannel; }
  const CDuiString& KeyLayoutName() const { return keyLayoutName; }
  HWND HostWindow() const { return hostWindow; }
  int KeyCount() const { return keyCount; }
  const CDuiString& DeviceFolder() const { return deviceFolder; }
  const CDuiString& ConfigStem() const { return configStem; }

  // The counters start at zero with the object and nothing here resets them; to measure one step,
  // compare the values before and after it.
  int initCalls = 0;
  int openCalls = 0;
  int loadCalls = 0;
};

// The temporary stream closes at the end of its statement, so the file is complete on return.
// Binary mode keeps the line ends as given, and an existing file is replaced.
inline void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// device_power_switch and device_switch are TabLayout elements, the class TabSelection can read;
// for the other names it returns -2.
inline const char* const kMainSkin = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="800,572">
  <VerticalLayout name="root">
    <HorizontalLayout height="64">
      <Button name="device_select_prev" width="24"/>
      <HorizontalLayout name="device_select_layout"/>
      <Button name="device_select_next" width="24"/>
      <TabLayout name="device_power_switch" width="168"/>
    </HorizontalLayout>
    <TabLayout name="device_switch"/>
    <Label name="No_device_Link" text="no device" height="60"/>
  </VerticalLayout>
</Window>
)";

inline const char* const kDeviceOption = R"(<?xml version="1.0" encoding="utf-8"?>
<DeviceOption width="148" height="48">
  <Option name="device_select" width="48" height="48"/>
  <VerticalLayout>
    <Label name="device_select_name" height="24"/>
    <Option name="synchro_device_select" height="20" visible="false"/>
  </VerticalLayout>
</DeviceOption>
)";

inline const char* const kPowerIndicator = R"(<?xml version="1.0" encoding="utf-8"?>
<MpDevicePower height="48">
  <HorizontalLayout name="device_power_Layout" visible="false"/>
</MpDevicePower>
)";

// The mouse page carries a profile editor, whose operation tabs the build selects.
inline const char* const kMousePage = R"(<?xml version="1.0" encoding="utf-8"?>
<FakeDevice name="mouse_device">
  <DeviceProfile name="DeviceProfileItem">
    <VerticalLayout>
      <Option name="deng_Op_tab" group="op_tab" selected="true"/>
      <Option name="key_Op_tab" group="op_tab"/>
      <Option name="macro_Op_tab" group="op_tab"/>
      <Option name="system_Op_tab" group="op_tab"/>
      <Option name="cursor_Op_tab" group="op_tab"/>
      <Option name="6533_voice_Op_tab" group="op_tab"/>
      <Option name="magic_Op_tab" group="op_tab"/>
      <Option name="Virtual7.1_Op_tab" group="op_tab"/>
    </VerticalLayout>
  </DeviceProfile>
</FakeDevice>
)";

// The name is pasted in without escaping, so it must hold no quotes or XML markup.
inline std::string PlainPage(const char* name) {
  return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<FakeDevice name=\"") + name + "\"/>\n";
}

// The machine's HID interfaces are shared by the whole process: each test plugs its own.
class MainWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    UsePrivateRuntimeFolder();
    std::string pattern = (std::filesystem::temp_directory_path() / "mainwnd-disc-XXXXXX").string();
    // mkdtemp overwrites the six X in place and therefore needs a writable string. Each test gets
    // a new folder, so runs in parallel do not share files.
    m_folder = ::mkdtemp(pattern.data());
    ::setenv("XDG_DATA_HOME", (m_folder / "data").string().c_str(), 1);
    // Only fills the map; the loop below writes the files. An override can call the base version
    // and then replace single entries by key.
    WriteSkin();
    for (const auto& [file, text] : m_skinFiles) WriteText(m_folder / "skin" / file, text);
    corvane::os::ProgramPath::SetFileForTesting((m_folder / "Corvane").string());
    corvane::os::DebugOutputSink::Clear();
    LoadSkinResources();
    // Must come before the window is created, since the pages name this class as an element.
    CControlFactory::GetInstance()->RegistControl(L"FakeDevice", &FakeDevice::Create);
    // The system hands out this id at run time for the string, so it is fetched here and not
    // written as a constant.
    InstanceActivateMsg = RegisterWindowMessageW(L"Q204-1");
    auto machine = corvane::sim::SimulatedMachine::Create("1");
    // A failed assertion only leaves SetUp, with m_window still null; TearDown runs all the same
    // and therefore tests the pointer.
    ASSERT_TRUE(machine.IsOk());
    m_machine = std::move(machine.Value());
    BeforeWindow();
    m_window = std::make_unique<CMainWnd>();
    ASSERT_NE(nullptr, m_window->Create(nullptr, L"Q204-1", 0x96CA0000u, 0, 0, 0, 800, 572));
    Pump();
    ASSERT_TRUE(m_window->IsInitDone());
    m_loop.Start(corvane::os::Thread::Current(),
                 corvane::os::HandleTable::Instance().LookupAs<corvane::os::Thread>(
                     m_window->WorkerThread(CMainWnd::kDeviceCaptureSlot), corvane::os::ObjectType::Thread));
  }

  void TearDown() override {
    // A test may have destroyed the window itself, so the handle is checked first.
    if (m_window && IsWindow(m_window->GetHWND())) DestroyWindow(m_window->GetHWND());
    m_window.reset();
    Pump();
    m_loop.Stop();
    m_machine.reset();
    corvane::os::ProgramPath::SetFileForTesting("");
    CResourceManager::GetInstance()->Release();
    // With an error code remove_all does not throw, so a file that cannot be deleted does not fail
    // the test.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }

  // The skin files below "skin/"; a test fixture may change one before the window is made.
  virtual void WriteSkin() {
    m_skinFiles["res.xml"] = R"(<Res><Xml name="XML_MAIN" file="main.xml"/></Res>)";
    m_skinFiles["main.xml"] = kMainSkin;
    m_skinFiles["XML/CustomControlXML/DeviceOption.xml"] = kDeviceOption;
    m_skinFiles["XML/CustomControlXML/MpDevicePower.xml"] = kPowerIndicator;
    m_skinFiles["XML/DeviceXml/mousedevice.xml"] = kMousePage;
    m_skinFiles["XML/DeviceXml/keyboarddevice.xml"] = PlainPage("keyboard_device");
    m_skinFiles["XML/DeviceXml/mousepaddevice.xml"] = PlainPage("mousepad_device");
    m_skinFiles["XML/DeviceXml/hs6533device.xml"] = PlainPage("hs6533_device");
  }

  // Runs before the window and its capture thread start (devices plugged here are there at start-up).
  virtual void BeforeWindow() {}

  template <typename Cond>
  bool RunUntil(Cond cond, std::uint64_t maxMs = 1000) {
    return m_loop.RunUntil(cond, maxMs);
  }
  void RunFor(std::uint64_t ms) { m_loop.RunFor(ms); }
  static void Pump() { VirtualTimeLoop::Pump(); }

  // Ends the capture thread, so a test alone decides which rows arrive and leave.
  void StopCapture() {
    // Not limited to the capture slot: the call is for the window's worker threads as a whole.
    m_window->StopWorkerThreads();
    ASSERT_EQ(nullptr, m_window->WorkerThread(CMainWnd::kDeviceCaptureSlot));
  }

  // Null when the item has no entry, when the entry has no device and when its device is not a
  // FakeDevice.
  FakeDevice* DeviceAt(int item) {
    CDeviceOptionUI* entry = m_window->DeviceItem(item);
    return entry != nullptr ? dynamic_cast<FakeDevice*>(entry->GetDevice()) : nullptr;
  }
  // Also false when the item does not exist, so a false result alone does not prove that a hidden
  // entry is there.
  bool Shown(int item) {
    CDeviceOptionUI* entry = m_window->DeviceItem(item);
    return entry != nullptr && entry->IsShown();
  }
  bool Selected(int item) {
    CDeviceOptionUI* entry = m_window->DeviceItem(item);
    return entry != nullptr && entry->IsDeviceSelected();
  }
  CControlUI* Find(const wchar_t* name) { return m_window->GetPaintManager().FindControl(name); }
  // -2 means that the control is missing or is no tab layout, which keeps this case apart from a
  // selected index.
  int TabSelection(const wchar_t* name) {
    auto* tabs = dynamic_cast<CTabLayoutUI*>(Find(name));
    return tabs != nullptr ? tabs->GetCurSel() : -2;
  }
  // The row must be a valid index: the cast would turn -1 into a huge one.
  bool RowPresent(int row) { return m_window->InterfaceRows()[static_cast<std::size_t>(row)].present != 0; }
  corvane::sim::SimHidDevice& Sim(corvane::sim::SimDeviceKind kind) { return *m_machine->Device(kind); }

  // While paused the test moves the clock itself.
  void PauseTicker() { m_loop.Pause(); }
  void ResumeTicker() { m_loop.Resume(); }
  bool CaptureWaiting() const { return m_loop.CaptureWaiting(); }
  bool CaptureEnded() const { return m_loop.CaptureEnded(); }

  // Declared first, so it is built before and destroyed after the members that depend on time,
  // such as m_window and m_loop.
  corvane::os::ScopedVirtualClock m_clock{1'000'000};
  std::filesystem::path m_folder;
  std::map<std::string, std::string> m_skinFiles;
  // Declared before m_window, so the machine outlives the window even if TearDown has not released
  // them.
  std::unique_ptr<corvane::sim::SimulatedMachine> m_machine;
  std::unique_ptr<CMainWnd> m_window;

  VirtualTimeLoop m_loop{*m_clock};
};

}  // namespace shelltest
