// The mouse's recoil page and the headset's audio page on the simulated machine through the real
// skin: each action reaches its device only while that device is current, and real clicks (the
// recoil page opened from its tab) reach the gun files, the audio library's stand-in and the
// headset's profile.

#include "tests/integration/ProgramFixture.h"

#include "device/AudioConfLib.h"
#include "device/CHs6533Profiledata.h"
#include "device/CLumoraHS6533Device.h"
#include "device/CLumoraMouseDevice.h"
#include "device/DeviceKind.h"
#include "editors/CShootControlUI.h"
#include "editors/CVoice6533ControlUI.h"
#include "platform/os/TextConvert.h"
#include "platform/peers/AudioConfigLibrary.h"
#include "platform/peers/ProgramPeers.h"
#include "platform/ui/COptionUI.h"
#include "platform/ui/CSliderUI.h"
#include "platform/ui/UiTestDriver.h"
#include "platform/ui/WindowImplBase.h"
#include "shell/FileDialogs.h"
#include "shell/MouseFilterEntry.h"
#include "sim/SimHeadset.h"

#include <json/json.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace integration {
namespace {

using corvane::peers::AudioConfigLibrary;
using corvane::sim::SimDeviceKind;

// Slot of GetSystemSetStages() that holds the equaliser preset: a click on preset 3 puts 3 there,
// and 13 is the custom preset.
constexpr int kEqTypeStage = 2;

// Binary mode keeps the bytes exactly as stored, so two results can be compared for an untouched
// file. A file that cannot be opened reads as an empty string.
std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Tests compare the parsed values when only the content matters and layout or spacing in the file
// does not. The check is an EXPECT because ASSERT cannot be used in a function that returns a
// value, so the caller goes on with whatever was parsed.
Json::Value ParseFile(const std::filesystem::path& path) {
  Json::Value root;
  EXPECT_TRUE(Json::Reader().parse(ReadBytes(path), root)) << path;
  return root;
}

// A test calls PlugAll first and MakeCurrent next; the page helpers find their controls through
// the plugged devices. Actions then go in one of two ways: Send hands the window a notification
// directly, while ClickMouse and ClickHeadset go through the test driver.
class RecoilAndAudioRoad : public ProgramTest {
public:
  const char* MachineKinds() const override { return "mouse,keyboard,headset"; }
  // The peers and the mouse filter are in place before the window exists. The library binding is
  // reset here and again in TearDown, so no test inherits one from its neighbour.
  void BeforeWindow() override {
    corvane::peers::InstallProgramPeers();
    ResetConfLibBinding();
    ASSERT_TRUE(m_machine->HostMouseFilter(MouseFilterEntryPoint()).IsOk());
    // The sound card is there when the headset's page starts the audio side.
    ASSERT_TRUE(m_machine->Headset()->Plug().IsOk());
  }
  // The dialog answer goes first because it may hold references to locals of a test body that has
  // already ended. The peers go last, after the base class has taken its own side down.
  void TearDown() override {
    SetFileDialogAnswerForTesting({});
    ProgramTest::TearDown();
    ResetConfLibBinding();
    corvane::peers::UninstallProgramPeers();
  }
  // Plugs the three devices and gives the mouse's user folder the shipped gun files.
  void PlugAll() {
    // The headset is absent from this list because BeforeWindow has already plugged it.
    for (SimDeviceKind kind : {SimDeviceKind::Mouse, SimDeviceKind::Keyboard})
      ASSERT_TRUE(Sim(kind).Plug().IsOk());
    ASSERT_TRUE(RunUntil([&] { return Shown(kMouseItem) && Shown(kKeyboardItem) && Shown(kHeadsetItem); }, 1500));
    // The null test comes first in the condition: the headset's device object may not be there yet
    // while this is being polled.
    ASSERT_TRUE(RunUntil([&] { return Headset() != nullptr && Headset()->IsLightThreadRunning(); }, 1500));
    // UserFolder dereferences the mouse device, so this can only follow the wait for the mouse's
    // item.
    std::filesystem::create_directories(UserFolder());
    for (int gun = 0; gun < 4; ++gun)
      std::filesystem::copy_file(std::filesystem::path(CORVANE_SOURCE_DIR) / "DefaultData" / GunFile(gun),
                                 UserFolder() / GunFile(gun), std::filesystem::copy_options::overwrite_existing);
    // The tests use the result of Shoot() without a check of their own, so its absence has to stop
    // them here.
    ASSERT_NE(nullptr, Shoot());
  }
  // Selecting the item and telling the window about it are two separate calls, made in this order.
  // The short run afterwards gives work started by the switch time to finish before a test takes a
  // snapshot.
  void MakeCurrent(int item) {
    m_window->SelectDevice(item, true, true);
    m_window->OnDeviceSelected();
    ASSERT_TRUE(Current(item)) << item;
    RunFor(30);
  }
  // The same name serves the shipped folder and the user's folder: gun 2 is ShootData_2.Shoot in
  // both.
  static std::string GunFile(int gun) { return "ShootData_" + std::to_string(gun) + ".Shoot"; }
  // Gives null when the item has no device or one of another class, which is what lets PlugAll
  // poll the headset's counterpart.
  CLumoraMouseDevice* Mouse() { return dynamic_cast<CLumoraMouseDevice*>(DeviceOf(kMouseItem)); }
  CLumoraHS6533Device* Headset() { return dynamic_cast<CLumoraHS6533Device*>(DeviceOf(kHeadsetItem)); }
  std::filesystem::path UserFolder() { return corvane::os::WideToUtf8(Mouse()->GetUserDataFolder().Str()); }
  std::filesystem::path GunPath(int gun) { return UserFolder() / GunFile(gun); }
  // The search starts at one device's page, not at the window, because pages share names:
  // device_key_function_switch is looked up on both the mouse page and the headset page.
  CControlUI* PageControl(int item, const wchar_t* name) {
    return CPaintManagerUI::FindSubControlByName(DeviceOf(item), name);
  }
  CShootControlUI* Shoot() {
    CControlUI* found = PageControl(kMouseItem, L"ShootControlItem");
    return found ? static_cast<CShootControlUI*>(found->GetInterface(L"ShootControl")) : nullptr;
  }
  COptionUI* MouseOption(const std::wstring& name) {
    CControlUI* found = PageControl(kMouseItem, name.c_str());
    return found ? static_cast<COptionUI*>(found->GetInterface(L"Option")) : nullptr;
  }
  // Returns every selected index instead of the first, so comparing with {2} also proves that no
  // second option stayed selected. Each index below count must exist on the page, since the option
  // is dereferenced unchecked.
  std::vector<int> SelectedOptions(const wchar_t* prefix, int count) {
    std::vector<int> out;
    for (int i = 0; i < count; ++i)
      if (MouseOption(prefix + std::to_wstring(i))->IsSelected()) out.push_back(i);
    return out;
  }
  // The library's call log holds reads as well; only entries marked as set are counted, so a page
  // that merely queries a property does not look like a change.
  std::size_t AudioWrites() {
    std::size_t n = 0;
    for (const auto& call : AudioConfigLibrary::Instance().PropertyCalls()) n += call.set ? 1 : 0;
    return n;
  }
  // The message names only a sender and a type. It does not alter the control, so a test that
  // needs a new value or selection must set it before sending.
  void Send(int item, const wchar_t* name, const wchar_t* type) {
    TNotifyUI msg{};
    msg.sType = type;
    msg.pSender = PageControl(item, name);
    ASSERT_NE(nullptr, msg.pSender) << corvane::os::WideToUtf8(name);
    m_window->Notify(msg);
  }
  CTabLayoutUI* MouseTabs(const wchar_t* name) {
    return static_cast<CTabLayoutUI*>(PageControl(kMouseItem, name)->GetInterface(L"TabLayout"));
  }
  CPaintManagerUI& Manager() { return m_window->GetPaintManager(); }
  bool ClickMouse(const wchar_t* name) { return m_driver.ClickIn(Manager(), PageControl(kMouseItem, name)); }
  bool ClickHeadset(const wchar_t* name) { return m_driver.ClickIn(Manager(), PageControl(kHeadsetItem, name)); }

  corvane::ui::UiTestDriver m_driver{*m_clock};
};

// Every row is sent three times: with the keyboard current, with the other tested device current,
// and with its own device current. Only the third may change the state, which also proves that the
// first two sent something that would have had an effect.
TEST_F(RecoilAndAudioRoad, EachActionReachesOnlyItsOwnKindOfDevice) {
  PlugAll();
  CShootControlUI* shoot = Shoot();
  struct Row {
    const char* name;
    int item;  // the page that holds the sender
    const wchar_t* sender;
    const wchar_t* type;
    // Runs once per row, before the first snapshot, so its own changes are not taken for the
    // action's. It gives the action something to do: the reset row, for example, overwrites the
    // gun file with {} so that restoring it is visible.
    void (*prepare)(RecoilAndAudioRoad&);
  };
  auto none = [](RecoilAndAudioRoad&) {};
  const Row rows[] = {
      {"gun option", kMouseItem, L"shoot_gun_op_1", L"selectchanged", none},
      {"bullet option", kMouseItem, L"bullet_op_4", L"selectchanged", none},
      {"next bullet", kMouseItem, L"bullet_selected_next", L"click", none},
      {"previous bullet", kMouseItem, L"bullet_selected_prev", L"click", none},
      {"edit left", kMouseItem, L"bullet_delay_eidt", L"killfocus",
       [](RecoilAndAudioRoad& t) { t.PageControl(kMouseItem, L"bullet_delay_eidt")->SetText(L"321"); }},
      {"x check", kMouseItem, L"bullet_x_check", L"selectchanged",
       [](RecoilAndAudioRoad& t) {
         // Inverting the present state, instead of setting a fixed one, makes the value new
         // whatever the gun file holds.
         COptionUI* check = t.MouseOption(L"bullet_x_check");
         check->Selected(!check->IsSelected(), false);
       }},
      {"reset", kMouseItem, L"shootdate_reset_btn", L"click",
       [](RecoilAndAudioRoad& t) { std::ofstream(t.GunPath(t.Shoot()->GetSelectedGun())) << "{}"; }},
      {"mic mute", kHeadsetItem, L"6533_MicIn_option", L"selectchanged", none},
      {"mic level", kHeadsetItem, L"6533_MicIn_slider", L"valuechanged", none},
      {"monitor mute", kHeadsetItem, L"6533_MicMoniter_option", L"selectchanged", none},
      {"monitor level", kHeadsetItem, L"6533_MicMoniter_slider", L"valuechanged", none},
      {"voice changer", kHeadsetItem, L"magic_enable_option", L"selectchanged",
       [](RecoilAndAudioRoad& t) {
         static_cast<COptionUI*>(t.PageControl(kHeadsetItem, L"magic_enable_option")->GetInterface(L"Option"))
             ->Selected(true, false);
       }},
      {"voice preset", kHeadsetItem, L"magic_option_2", L"selectchanged", none},
      {"eq preset", kHeadsetItem, L"6533_eq_option_3", L"selectchanged", none},
      {"eq band", kHeadsetItem, L"6533_eq_hz_slider_2", L"valuechanged", none},
  };
  // What a row's action changes: the recoil editor's selection and files, or the chip's writes.
  auto state = [&](int item) {
    std::string s = std::to_string(AudioWrites());
    if (item == kMouseItem) {
      // For the mouse this replaces the write count. With gun 0 and bullet 7 the text starts with
      // "0/7", followed by the four gun files.
      s = std::to_string(shoot->GetSelectedGun()) + "/" + std::to_string(shoot->GetSelectedBullet());
      // All four files are included so that an edit landing in the wrong gun is noticed too.
      for (int gun = 0; gun < 4; ++gun) s += ReadBytes(GunPath(gun));
    }
    return s;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fixed start for every row. Gun 0 and bullet 7 differ from the gun 1 and bullet 4 that the
    // option rows choose, and bullet 7 leaves room to step both ways.
    shoot->SelectGun(0);
    shoot->SelectBullet(7);
    MakeCurrent(kKeyboardItem);
    row.prepare(*this);
    std::string before = state(row.item);
    Send(row.item, row.sender, row.type);
    EXPECT_EQ(before, state(row.item)) << "with the keyboard current";
    MakeCurrent(row.item == kMouseItem ? kHeadsetItem : kMouseItem);
    // Taken again after each switch of device, so anything the switch itself writes is not blamed
    // on the action.
    before = state(row.item);
    Send(row.item, row.sender, row.type);
    EXPECT_EQ(before, state(row.item)) << "with the other device current";
    MakeCurrent(row.item);
    before = state(row.item);
    Send(row.item, row.sender, row.type);
    EXPECT_NE(before, state(row.item)) << "with its own device current";
  }
}

// The order is the point here, and the end state cannot show it, so the check is made from inside
// the write of the band.
TEST_F(RecoilAndAudioRoad, ABandMovedUnderAPresetSelectsTheCustomPresetBeforeTheBandIsSent) {
  PlugAll();
  MakeCurrent(kHeadsetItem);
  CLumoraHS6533Device* hs = Headset();
  static_cast<COptionUI*>(PageControl(kHeadsetItem, L"6533_eq_option_4")->GetInterface(L"Option"))->Selected(true, false);
  Send(kHeadsetItem, L"6533_eq_option_4", L"selectchanged");
  bool customWhenSent = false;
  AudioConfigLibrary::Instance().SetWriteListener([&](const auto&, const std::wstring& name, std::int32_t, double) {
    // Properties count from 1 and the page's sliders from 0, so 6533_eq_hz_slider_2 is written as
    // EQ_Slider3. Writes of other properties are ignored.
    if (name != L"EQ_Slider3") return;
    auto* custom = static_cast<COptionUI*>(PageControl(kHeadsetItem, L"6533_eq_option_13")->GetInterface(L"Option"));
    customWhenSent = custom->IsSelected() && PageControl(kHeadsetItem, L"custom_eq_option_layout")->IsEnabled();
  });
  // The value is set first because the notification carries none; the handler has only the sender
  // to read it from.
  static_cast<CSliderUI*>(PageControl(kHeadsetItem, L"6533_eq_hz_slider_2")->GetInterface(L"Slider"))->SetValue(5);
  Send(kHeadsetItem, L"6533_eq_hz_slider_2", L"valuechanged");
  // The library is a single shared instance and the listener refers to a local of this test, so it
  // must be removed before the test ends.
  AudioConfigLibrary::Instance().SetWriteListener({});
  // Also fails when the band was never written, because the flag starts as false.
  EXPECT_TRUE(customWhenSent);
  EXPECT_EQ(13, hs->GetSystemSetStages()[kEqTypeStage]);
}

TEST_F(RecoilAndAudioRoad, SavingACustomEqualiserShowsAMessageOnlyForANameInUse) {
  PlugAll();
  MakeCurrent(kHeadsetItem);
  CLumoraHS6533Device* hs = Headset();
  std::vector<std::wstring> shown;
  // Runs for each modal window: it notes the text and then presses the confirm button, so that the
  // dialog closes and the save that opened it can return.
  m_driver.OnModal([&](CWindowWnd& window) {
    auto& box = dynamic_cast<WindowImplBase&>(window);
    CControlUI* text = box.GetPaintManager().FindControl(L"MessageText");
    shown.push_back(text ? text->GetText().Str() : L"?");
    m_driver.ClickIn(box.GetPaintManager(), L"confirm_btn");
  });
  struct Row {
    const char* name;
    const wchar_t* typedName;
    // Total shown so far, not per row: the third row still expects 1 because a refused save adds
    // no message.
    std::size_t messages;
  };
  const Row rows[] = {
      {"a new name: stored (1)", L"Mine", 0},
      {"the same name again: in use (0)", L"Mine", 1},
      {"no name, nothing selected: refused (-1)", L"", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.typedName[0] == 0) hs->GetVoiceControl()->SelectCustomEq(-1);
    hs->GetVoiceControl()->SetCustomEqName(row.typedName);
    Send(kHeadsetItem, L"hs_EQ_btn_save", L"click");
    EXPECT_EQ(row.messages, shown.size());
  }
  // Has to stop the test on a mismatch, because the next line reads the first element.
  ASSERT_EQ(1u, shown.size());
  EXPECT_EQ(std::wstring(CResourceManager::GetInstance()->GetText(L"message_text_5")), shown[0]);
  EXPECT_EQ(std::vector<std::wstring>{L"Mine"}, hs->GetCustomEqNames());
}

TEST_F(RecoilAndAudioRoad, RealClicksOnTheRecoilPageReachTheGunFiles) {
  PlugAll();
  MakeCurrent(kMouseItem);
  // The recoil page opens from its tab on the mouse page.
  ASSERT_TRUE(ClickMouse(L"magic_Op_tab"));
  RunFor(50);
  // The one tab click is checked in three places: function page 7, entry 0 of the outer switch and
  // entry 2 of the inner one.
  EXPECT_EQ(7, Mouse()->GetFunctionPage());
  EXPECT_EQ(0, MouseTabs(L"device_function_switch")->GetCurSel());
  EXPECT_EQ(2, MouseTabs(L"device_key_function_switch")->GetCurSel());
  EXPECT_TRUE(MouseOption(L"magic_Op_tab")->IsSelected());
  EXPECT_EQ(std::wstring(CResourceManager::GetInstance()->GetText(L"op_recoil_text")),
            PageControl(kMouseItem, L"magic_Op_tab")->GetText().Str());
  CShootControlUI* shoot = Shoot();

  ASSERT_TRUE(ClickMouse(L"shoot_gun_op_2"));
  ASSERT_TRUE(ClickMouse(L"bullet_op_5"));
  const Json::Value before = ParseFile(GunPath(2));
  CControlUI* xEdit = PageControl(kMouseItem, L"bullet_x_eidt");
  const std::wstring shown = xEdit->GetText().Str();
  // One backspace for each character shown clears the old value before 12 is typed, so the length
  // of the shipped value does not matter.
  ASSERT_TRUE(m_driver.TypeIn(Manager(), xEdit, std::wstring(shown.size(), L'\b') + L"12"));
  ASSERT_EQ(L"12", xEdit->GetText().Str());
  // This click takes the focus away from the x edit. The file is read right after it, with no
  // press of the save button in between.
  ASSERT_TRUE(ClickMouse(L"bullet_delay_eidt"));
  Json::Value expected = before;
  // The x value of bullet 5 sits in event 22 and is stored as a number, not as text. Comparing the
  // whole document proves that nothing else in the file moved.
  expected["Events"][22]["Button"] = 12;
  EXPECT_EQ(expected, ParseFile(GunPath(2)));
  EXPECT_EQ(std::vector<int>{2}, SelectedOptions(L"shoot_gun_op_", 4));
  EXPECT_EQ(std::vector<int>{5}, SelectedOptions(L"bullet_op_", 30));

  ASSERT_TRUE(ClickMouse(L"bullet_selected_next"));
  // The index on the page counts from 1 while the selection counts from 0, so bullet 6 is shown as
  // 7.
  EXPECT_EQ(L"7", PageControl(kMouseItem, L"bullet_select_index")->GetText().Str());
  EXPECT_EQ(6, shoot->GetSelectedBullet());

  // Everything so far is already on disk, so an explicit save must leave the same bytes.
  const std::string bytes = ReadBytes(GunPath(2));
  ASSERT_TRUE(ClickMouse(L"shootdate_save_btn"));
  EXPECT_EQ(bytes, ReadBytes(GunPath(2)));

  // The vertical direction flips with its text, and the flip is saved at once.
  const bool wasUp = MouseOption(L"bullet_y_check")->IsSelected();
  ASSERT_TRUE(ClickMouse(L"bullet_y_check"));
  EXPECT_EQ(!wasUp, MouseOption(L"bullet_y_check")->IsSelected());
  EXPECT_EQ(std::wstring(CResourceManager::GetInstance()->GetText(wasUp ? L"mouse_move_to_down_text"
                                                                         : L"mouse_move_to_up_text")),
            PageControl(kMouseItem, L"bullet_y_check")->GetText().Str());
  // Event 27 belongs to bullet 6, selected by the step above. The stored word runs opposite to the
  // label: if the check was selected before, the label turns to the down text and the file holds
  // "up".
  EXPECT_EQ(wasUp ? "up" : "down", ParseFile(GunPath(2))["Events"][27]["Action"].asString());

  // Export, then import over another gun, then reset that gun.
  const std::filesystem::path exported = m_folder / "gun2.shoot";
  // Stands in for the file dialog: the returned 1 means a file was chosen, and path carries the
  // choice back.
  SetFileDialogAnswerForTesting([&](bool save, const wchar_t* filter, HWND, std::wstring& path) {
    EXPECT_TRUE(save);
    EXPECT_EQ(std::wstring(L"Shoot Files(*.shoot)"), filter);
    // The filter is two strings in a row, each with its own terminator. The first has 20
    // characters, so the pattern begins at offset 21.
    EXPECT_EQ(std::wstring(L"*.shoot;"), filter + std::wcslen(filter) + 1);
    path = corvane::os::Utf8ToWide(exported.string());
    return 1;
  });
  ASSERT_TRUE(ClickMouse(L"shootdate_export_btn"));
  EXPECT_EQ(ParseFile(GunPath(2)), ParseFile(exported));

  // Import writes to the selected gun, so another one is selected to leave gun 2 as the reference.
  ASSERT_TRUE(ClickMouse(L"shoot_gun_op_0"));
  SetFileDialogAnswerForTesting([&](bool save, const wchar_t*, HWND, std::wstring& path) {
    EXPECT_FALSE(save);
    path = corvane::os::Utf8ToWide(exported.string());
    return 1;
  });
  ASSERT_TRUE(ClickMouse(L"shootdate_import_btn"));
  EXPECT_EQ(ParseFile(GunPath(2)), ParseFile(GunPath(0)));
  EXPECT_EQ(std::vector<int>{0}, SelectedOptions(L"shoot_gun_op_", 4));

  // A cancelled dialog changes nothing.
  SetFileDialogAnswerForTesting([](bool, const wchar_t*, HWND, std::wstring&) { return 0; });
  const std::string imported = ReadBytes(GunPath(0));
  ASSERT_TRUE(ClickMouse(L"shootdate_import_btn"));
  EXPECT_EQ(imported, ReadBytes(GunPath(0)));

  ASSERT_TRUE(ClickMouse(L"shootdate_reset_btn"));
  // Compared as parsed values, so the reset file may be laid out differently from the shipped one.
  EXPECT_EQ(ParseFile(std::filesystem::path(CORVANE_SOURCE_DIR) / "DefaultData" / GunFile(0)), ParseFile(GunPath(0)));
  EXPECT_EQ(expected["Events"][22], ParseFile(GunPath(2))["Events"][22]) << "gun 2 untouched by gun 0's reset";

  const auto picture = std::filesystem::path(CORVANE_BINARY_DIR) / "mouse-recoil-page.png";
  EXPECT_TRUE(Manager().SaveSnapshot(picture.string()).IsOk());
  EXPECT_GT(std::filesystem::file_size(picture), 1000u);
}

TEST_F(RecoilAndAudioRoad, RealClicksOnTheHeadsetsEqualiserReachTheChipAndTheProfile) {
  PlugAll();
  MakeCurrent(kHeadsetItem);
  CLumoraHS6533Device* hs = Headset();
  // The equaliser's tab is selected directly, not clicked; it has to be in front before its
  // options and sliders can be clicked for real.
  static_cast<CTabLayoutUI*>(PageControl(kHeadsetItem, L"device_key_function_switch")->GetInterface(L"TabLayout"))
      ->SelectItem(1);
  RunFor(50);
  ASSERT_TRUE(ClickHeadset(L"6533_eq_option_3"));
  EXPECT_EQ(3, hs->GetSystemSetStages()[kEqTypeStage]);
  ASSERT_TRUE(m_driver.ClickSliderIn(Manager(), PageControl(kHeadsetItem, L"6533_eq_hz_slider_4"), 1.0));
  EXPECT_TRUE(static_cast<COptionUI*>(PageControl(kHeadsetItem, L"6533_eq_option_13")->GetInterface(L"Option"))
                  ->IsSelected());
  const auto& playback = corvane::sim::SimHeadset::kPlaybackEndpoint;
  // Read back from the slider instead of written as a constant, so the checks on the chip and on
  // the profile hold whatever the slider's range is.
  const int band = static_cast<CSliderUI*>(PageControl(kHeadsetItem, L"6533_eq_hz_slider_4")->GetInterface(L"Slider"))
                       ->GetValue();
  EXPECT_EQ(AudioConfigLibrary::Instance().Property(playback, L"EQ_Slider5", -1), static_cast<double>(band));

  // A custom equaliser under a name in use shows the message and stores nothing new.
  hs->GetVoiceControl()->SetCustomEqName(L"Mine");
  // The first save takes place before a modal handler is set, since a new name brings up no
  // message.
  ASSERT_TRUE(ClickHeadset(L"hs_EQ_btn_save"));
  std::vector<std::wstring> shown;
  m_driver.OnModal([&](CWindowWnd& window) {
    auto& box = dynamic_cast<WindowImplBase&>(window);
    shown.push_back(box.GetPaintManager().FindControl(L"MessageText")->GetText().Str());
    m_driver.ClickIn(box.GetPaintManager(), L"confirm_btn");
  });
  hs->GetVoiceControl()->SetCustomEqName(L"Mine");
  ASSERT_TRUE(ClickHeadset(L"hs_EQ_btn_save"));
  EXPECT_EQ(std::vector<std::wstring>{std::wstring(CResourceManager::GetInstance()->GetText(L"message_text_5"))}, shown);
  EXPECT_EQ(std::vector<std::wstring>{L"Mine"}, hs->GetCustomEqNames());
  std::ifstream in(corvane::os::WideToUtf8(hs->GetProfilePath().Str()));
  Json::Value profile;
  ASSERT_TRUE(Json::Reader().parse(in, profile));
  EXPECT_EQ(13, profile["Device"][0]["SystemSetStages"]["EqType"].asInt());
  // The stored equaliser holds the band the chip got.
  CHs6533Profiledata reread;
  (void)reread.Load(hs->GetProfilePath().Str());
  // Index 4 is the band of slider 4 in the first stored equaliser; at() throws if fewer bands were
  // saved.
  EXPECT_EQ(band, reread.GetCustomEqValues(0).at(4));
}

}  // namespace
}  // namespace integration
