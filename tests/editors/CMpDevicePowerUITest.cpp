// The power indicator: what each power status record shows in the skin's sub-controls, for the
// mouse, the mouse pad and the other kinds.

#include "editors/CMpDevicePowerUI.h"

#include "platform/ui/CProgressUI.h"
#include "platform/ui/IDialogBuilderCallback.h"
#include "platform/ui/UiTestDriver.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

namespace {

using corvane::ui::UiTestDriver;
using Status = std::array<std::uint8_t, 6>;

constexpr int kKeyboard = 1;
constexpr int kMouse = 2;
constexpr int kMousePad = 3;

// The skin builder asks this for a control by tag. The comparison is exact and case-sensitive, so
// a tag renamed in the skin has to change here too.
class Callback : public IDialogBuilderCallback {
public:
  CControlUI* CreateControl(LPCTSTR tag) override {
    if (std::wcscmp(tag, L"MpDevicePower") == 0) return CMpDevicePowerUI::CreateControl();
    return nullptr;
  }
};

// The first indicator has every sub-control; the second lacks the phone picture.
const wchar_t* const kSkin = LR"(<Window size="400,200">
  <VerticalLayout name="root">
    <MpDevicePower name="power" height="48">
      <HorizontalLayout name="device_power_Layout" visible="false">
        <Control name="device_wuxian_logo" width="24" visible="false"/>
        <Control name="device_power_status" width="36" bkimage="file='power/start.png'"/>
        <VerticalLayout width="56">
          <Label name="device_power_value" height="16" text="start"/>
          <Progress name="device_Power_progress" height="4" min="0" max="100" value="7"/>
        </VerticalLayout>
        <Control name="device_phone_type" width="24" bkimage="file='power/phone_start.png'" tooltip="phone_start"/>
      </HorizontalLayout>
    </MpDevicePower>
    <MpDevicePower name="nophone" height="48">
      <Control name="nophone_logo" width="24"/>
    </MpDevicePower>
  </VerticalLayout>
</Window>)";

// What the indicator's sub-controls show.
struct Shown {
  // Holds the level with its percent sign, such as "57%".
  std::wstring label;
  // The bar runs opposite to the label: its value is 100 minus the level, so 57 % reads as 43 and
  // a full battery as 0.
  int bar;
  bool barVisible;
  bool logoVisible;
  std::wstring picture;
  std::wstring phoneTip;
  std::wstring phonePicture;
};

class CMpDevicePowerUITest : public ::testing::Test {
protected:
  // A failed ASSERT here ends the set-up and the test body is skipped, so the tests can use power
  // and bar without checking them again.
  void SetUp() override {
    ASSERT_TRUE(ui.BuildSkin(kSkin, SIZE{400, 200}, &callback));
    power = Indicator(L"power");
    ASSERT_NE(nullptr, power);
    bar = static_cast<CProgressUI*>(ui.Find(L"device_Power_progress")->GetInterface(L"Progress"));
    ASSERT_NE(nullptr, bar);
    // Shown, so the sub-controls' own visibility can be read.
    power->ShowPowerLayout(TRUE);
  }
  // Finds an indicator by its skin name and returns null when the name is missing, which callers
  // assert on.
  CMpDevicePowerUI* Indicator(const wchar_t* name) {
    CControlUI* control = ui.Find(name);
    return control ? static_cast<CMpDevicePowerUI*>(control->GetInterface(L"MpDevicePower")) : nullptr;
  }
  // Looks the sub-controls up again on each call, apart from the bar kept by SetUp. The phone
  // picture has to be in the tree, because it is used unchecked.
  Shown Read() {
    CControlUI* phone = ui.Find(L"device_phone_type");
    // The values follow the field order of Shown. Two neighbours of the same type, such as the two
    // visibility flags, would still compile if swapped.
    return Shown{ui.Find(L"device_power_value")->GetText().Str(),
                 bar->GetValue(),
                 bar->IsVisible(),
                 ui.Find(L"device_wuxian_logo")->IsVisible(),
                 ui.Find(L"device_power_status")->GetBkImage().Str(),
                 phone->GetToolTip().Str(),
                 phone->GetBkImage().Str()};
  }
  // Sends a full six-byte record: level, charging state (0 not charging, 1 charging, 2 charged),
  // an unused byte, wireless flag, another unused byte, phone. Tests of other lengths call
  // UpdatePowerStatus directly.
  void Update(const Status& status) { power->UpdatePowerStatus(status.data(), static_cast<int>(status.size())); }

  // Declared before ui, which is given its address in SetUp, so it is destroyed after ui.
  Callback callback;
  UiTestDriver ui;
  // Points into the control tree that ui built; the fixture does not delete it.
  CMpDevicePowerUI* power = nullptr;
  CProgressUI* bar = nullptr;
};

// Uses EXPECT throughout, so one run reports every field that differs. Failures point into this
// helper; in the table tests SCOPED_TRACE tells which row failed.
void ExpectShown(const Shown& expected, const Shown& actual) {
  EXPECT_EQ(expected.label, actual.label);
  EXPECT_EQ(expected.bar, actual.bar);
  EXPECT_EQ(expected.barVisible, actual.barVisible);
  EXPECT_EQ(expected.logoVisible, actual.logoVisible);
  EXPECT_EQ(expected.picture, actual.picture);
  EXPECT_EQ(expected.phoneTip, actual.phoneTip);
  EXPECT_EQ(expected.phonePicture, actual.phonePicture);
}

// The tip and picture the skin starts with. Expecting them after an update means the update left
// the phone control alone.
const wchar_t* const kStartPhoneTip = L"phone_start";
const wchar_t* const kStartPhone = L"file='power/phone_start.png'";

TEST_F(CMpDevicePowerUITest, MouseShowsLevelChargingAndTheWirelessLook) {
  struct Row {
    const char* name;
    Status status;
    Shown expected;
  };
  // The rows run in order on one indicator, so each also checks that the previous look is undone:
  // the first hides the bar and the second has to bring it back, while the logo goes off in the
  // second and returns in the third.
  const Row rows[] = {
      {"charging through the receiver hides the bar",
       {57, 1, 0, 1, 0, 0},  // 57 %, charging, -, wireless, -, -
       {L"57%", 43, false, true, L"file='power/wuxian_powering.png'", kStartPhoneTip, kStartPhone}},
      {"charging on the cable",
       {57, 1, 0, 0, 0, 0},  // 57 %, charging, -, cable, -, -
       {L"57%", 43, true, false, L"file='power/powering.png'", kStartPhoneTip, kStartPhone}},
      {"not charging",
       {100, 0, 0, 1, 0, 3},  // 100 %, not charging, -, wireless, -, a phone the mouse has not
       {L"100%", 0, true, true, L"file='power/powered.png'", kStartPhoneTip, kStartPhone}},
      {"charged",
       {0, 2, 0, 0, 0, 0},  // 0 %, charged, -, cable, -, -
       {L"0%", 100, true, false, L"file='power/power.png'", kStartPhoneTip, kStartPhone}},
      {"a level past full shows full",
       {255, 2, 0, 0, 0, 0},  // 255 %, charged, -, cable, -, -
       {L"100%", 0, true, false, L"file='power/power.png'", kStartPhoneTip, kStartPhone}},
  };
  // The kind is set before any update, since it decides whether the logo and the phone picture
  // follow the record.
  power->SetDevice(kMouse, 1);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Update(row.status);
    ExpectShown(row.expected, Read());
  }
}

TEST_F(CMpDevicePowerUITest, UnknownChargingStateChangesOnlyTheLevel) {
  power->SetDevice(kMouse, 1);
  Update({57, 1, 0, 1, 0, 0});  // 57 %, charging, -, wireless, -, -
  // State 7 matches no picture, so the picture and the hidden bar stay from the update before. The
  // level still moves (30 % gives a bar of 70), and the logo still follows the wireless byte and
  // goes off.
  Update({30, 7, 0, 0, 0, 0});  // 30 %, unknown state, -, cable, -, -
  ExpectShown({L"30%", 70, false, false, L"file='power/wuxian_powering.png'", kStartPhoneTip, kStartPhone}, Read());
}

TEST_F(CMpDevicePowerUITest, MousePadShowsThePhoneOnIt) {
  struct Row {
    const char* name;
    std::uint8_t phone;
    const wchar_t* tip;
    const wchar_t* picture;
  };
  // Byte 9 comes first, while the control still shows its starting picture, so the row passes only
  // if an unknown byte actively sets the "no device" look.
  const Row rows[] = {
      {"unknown phone byte", 9, L"Phone_type_no_device", L"file='power/Phone_type_no_device.png'"},
      {"no phone", 0, L"Phone_type_no_device", L"file='power/Phone_type_no_device.png'"},
      {"iPhone", 1, L"Phone_type_iphone", L"file='power/Phone_type_iphone.png'"},
      {"Samsung", 2, L"Phone_type_samsung", L"file='power/Phone_type_samsung.png'"},
      {"other phone", 3, L"Phone_type_other", L"file='power/Phone_type_other.png'"},
  };
  power->SetDevice(kMousePad, 2);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // 80 %, charging, -, wireless (the pad has no logo), -, phone
    Update({80, 1, 0, 1, 0, row.phone});
    // The logo stays hidden although the wireless byte is 1, yet that byte still picks the
    // wireless charging picture and hides the bar.
    ExpectShown({L"80%", 20, false, false, L"file='power/wuxian_powering.png'", row.tip, row.picture}, Read());
  }
}

TEST_F(CMpDevicePowerUITest, OtherKindsLeaveTheLogoAndThePhoneAlone) {
  power->SetDevice(kKeyboard, 0);
  Update({40, 2, 0, 1, 0, 1});  // 40 %, charged, -, wireless, -, iPhone
  ExpectShown({L"40%", 60, true, false, L"file='power/power.png'", kStartPhoneTip, kStartPhone}, Read());
  // Checks the opposite direction: the logo is turned on by hand, and a cable record, which would
  // hide it for a mouse, has to leave it on.
  ui.Find(L"device_wuxian_logo")->SetVisible(true);
  Update({40, 2, 0, 0, 0, 1});  // the same on the cable
  EXPECT_TRUE(ui.Find(L"device_wuxian_logo")->IsVisible());
}

TEST_F(CMpDevicePowerUITest, ShortOrMissingRecordsReadAsZeros) {
  power->SetDevice(kMouse, 1);
  const std::uint8_t two[] = {60, 1};  // 60 %, charging; the wireless byte is not there
  // With only two bytes the wireless flag counts as 0, so the cable picture is chosen and the bar
  // stays visible.
  power->UpdatePowerStatus(two, 2);
  ExpectShown({L"60%", 40, true, false, L"file='power/powering.png'", kStartPhoneTip, kStartPhone}, Read());

  // The bytes past the sixth must not matter: the result is that of a six-byte record with the
  // same start.
  std::vector<std::uint8_t> longRecord(200, 0);
  longRecord[0] = 25;  // 25 %
  longRecord[1] = 2;   // charged
  longRecord[3] = 1;   // wireless
  power->UpdatePowerStatus(longRecord.data(), static_cast<int>(longRecord.size()));
  ExpectShown({L"25%", 75, true, true, L"file='power/power.png'", kStartPhoneTip, kStartPhone}, Read());

  // A null pointer counts as six zeros whatever the length says: level 0 gives a bar of 100, state
  // 0 the "powered" picture, and the logo shown by the previous record goes off.
  power->UpdatePowerStatus(nullptr, 6);
  ExpectShown({L"0%", 100, true, false, L"file='power/powered.png'", kStartPhoneTip, kStartPhone}, Read());
  // A negative length counts as no bytes, so the 60 in the buffer is not shown.
  power->UpdatePowerStatus(two, -4);
  ExpectShown({L"0%", 100, true, false, L"file='power/powered.png'", kStartPhoneTip, kStartPhone}, Read());
}

TEST_F(CMpDevicePowerUITest, SkinWithoutThePhonePictureMakesUpdatesDoNothing) {
  // Moves the phone picture out of the indicator, as a skin without it would have it.
  CControlUI* phone = ui.Find(L"device_phone_type");
  auto* row = static_cast<CContainerUI*>(ui.Find(L"device_power_Layout")->GetInterface(L"Container"));
  ASSERT_NE(nullptr, row);
  ASSERT_TRUE(row->Remove(phone));
  // The missing picture stops the update for every kind, even those that never show a phone.
  for (int kind : {kKeyboard, kMouse, kMousePad}) {
    SCOPED_TRACE(kind);
    power->SetDevice(kind, 0);
    Update({57, 1, 0, 1, 0, 1});  // 57 %, charging, -, wireless, -, iPhone
    EXPECT_EQ(L"start", ui.Find(L"device_power_value")->GetText().Str());
    // 7 is the skin's own value; an applied record would have given 43.
    EXPECT_EQ(7, bar->GetValue());
    EXPECT_TRUE(bar->IsVisible());
    EXPECT_FALSE(ui.Find(L"device_wuxian_logo")->IsVisible());
    EXPECT_EQ(L"file='power/start.png'", ui.Find(L"device_power_status")->GetBkImage().Str());
  }
}

TEST_F(CMpDevicePowerUITest, IndicatorWithoutItsControlsIgnoresEverything) {
  // This indicator holds just a logo of another name, so none of the sub-controls are found in it.
  CMpDevicePowerUI* bare = Indicator(L"nophone");
  ASSERT_NE(nullptr, bare);
  bare->SetDevice(kMousePad, 3);
  bare->ShowPowerLayout(TRUE);
  const Status status{50, 1, 0, 1, 0, 1};
  bare->UpdatePowerStatus(status.data(), 6);
  // The label belongs to the first indicator. It would read "50%" if the lookup went beyond the
  // indicator's own children.
  EXPECT_EQ(L"start", ui.Find(L"device_power_value")->GetText().Str()) << "another indicator's controls stay";
}

TEST_F(CMpDevicePowerUITest, ShowPowerLayoutFollowsTheFlag) {
  CControlUI* layout = ui.Find(L"device_power_Layout");
  power->ShowPowerLayout(FALSE);
  EXPECT_FALSE(layout->IsVisible());
  // Any non-zero flag shows the layout, so the value must not be compared with TRUE, which is 1.
  power->ShowPowerLayout(2);
  EXPECT_TRUE(layout->IsVisible());
  power->ShowPowerLayout(FALSE);
  EXPECT_FALSE(layout->IsVisible());
}

TEST_F(CMpDevicePowerUITest, KeepsItsDeviceAndSendsSelectChangedWhenActivated) {
  // Kind and slot are 0 until SetDevice is called.
  EXPECT_EQ(0, power->GetDeviceKind());
  EXPECT_EQ(0, power->GetDeviceSlot());
  power->SetDevice(kMousePad, 2);
  EXPECT_EQ(kMousePad, power->GetDeviceKind());
  EXPECT_EQ(2, power->GetDeviceSlot());
  EXPECT_STREQ(L"MpDevicePower", power->GetClass());
  // The control also answers to the layout class it builds on, not just to its own name.
  EXPECT_NE(nullptr, power->GetInterface(L"HorizontalLayout"));
  EXPECT_TRUE(power->Activate());
  // Compares the whole list, so activation has to send exactly one notification and SetDevice
  // none.
  EXPECT_EQ((std::vector<std::wstring>{L"selectchanged"}), ui.NotificationTypes(L"power"));
}

}  // namespace
