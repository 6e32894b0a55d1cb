// Key assignment on the simulated mouse with the real skin and the real mouse filter: a button
// given a keyboard key reaches the filter only with the profile save, a sensor key keeps its
// setting in the sensor alone, and the last left button cannot be given away.

#include "tests/integration/ProgramFixture.h"

#include "device/CJsonFile.h"
#include "device/CLumoraMouseDevice.h"
#include "device/HookMessages.h"
#include "editors/CDeviceKeyButtonUI.h"
#include "editors/CKeySetControlUI.h"
#include "platform/os/KeyboardHook.h"
#include "platform/os/SentMessage.h"
#include "platform/os/TextConvert.h"
#include "platform/peers/InputSimulationLibrary.h"
#include "platform/peers/ProgramPeers.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CComboUI.h"
#include "platform/ui/CResourceManager.h"
#include "platform/ui/UiTestDriver.h"
#include "platform/ui/WindowImplBase.h"
#include "shell/MouseFilterEntry.h"
#include "sim/DeviceMemory.h"
#include "sim/SimMouse.h"

#include <fstream>

namespace integration {
namespace {

using corvane::peers::InputEvent;
using corvane::peers::InputSimulationLibrary;
using Kind = corvane::peers::InputEvent::Kind;
constexpr int kKeyPage = 2;
// Index of the key in GetKeyAssignments and in the profile's KeyList, and the number in the
// control name key_4. The filter numbers its buttons differently, so the tests press 3 for this
// key.
constexpr int kBackKey = 4;  // filter button 3

// Reduces an action to one number, so the editor's record, the mouse's assignment and a literal
// can be compared directly.
std::uint32_t Code(const KeyAction& a) { return a.Code(); }

class KeySetMouseRoad : public ProgramTest {
protected:
  const char* MachineKinds() const override { return "mouse"; }
  // The filter's entry point is hosted after the peers are installed. The injected events and
  // shown messages live outside the fixture, so they are emptied here to keep an earlier test's
  // entries out of the checks.
  void BeforeWindow() override {
    corvane::peers::InstallProgramPeers();
    ASSERT_TRUE(m_machine->HostMouseFilter(MouseFilterEntryPoint()).IsOk());
    InputSimulationLibrary::Instance().ClearEvents();
    corvane::ui::MessageBoxSeam::Clear();
  }
  // The base fixture goes first, so the peers stay installed until the window and the machine are
  // taken down.
  void TearDown() override {
    ProgramTest::TearDown();
    corvane::peers::UninstallProgramPeers();
  }
  corvane::sim::SimMouse& Sim() { return *m_machine->Mouse(); }
  // Looked up afresh on each call; null when the item's device is missing or is not this mouse
  // class.
  CLumoraMouseDevice* Mouse() { return dynamic_cast<CLumoraMouseDevice*>(DeviceOf(kMouseItem)); }
  std::filesystem::path ProfilePath() { return corvane::os::WideToUtf8(Mouse()->GetProfilePath().Str()); }
  // Reads the file from disk on each call, so a check sees what was really saved and not what the
  // mouse holds in memory.
  Json::Value Profile() { return CJsonFile().ReadJsonValue(Mouse()->GetProfilePath().Str()); }

  // Plugs the mouse in and waits until it is current and its driver tables are sent, then brings
  // up the key page. It returns a value, so it cannot use ASSERT; a null result tells the test to
  // stop.
  CLumoraMouseDevice* OpenKeyPage() {
    EXPECT_TRUE(Sim().Plug().IsOk());
    EXPECT_TRUE(RunUntil([&] { return Mouse() != nullptr && Mouse()->DriverTablesSent() && Current(kMouseItem); }, 2000));
    CLumoraMouseDevice* mouse = Mouse();
    if (!mouse || !mouse->GetKeySetControl()) return nullptr;
    m_window->ShowWindow(true);
    mouse->ShowFunctionPage(kKeyPage);
    // FIXME: the lighting editor is not bound yet, so the key-set editor is not at its place in
    // the key-function tabs; show its page directly.
    auto* tabs = static_cast<CTabLayoutUI*>(OnPage(L"device_key_function_switch")->GetInterface(L"TabLayout"));
    (void)tabs->SelectItem(OnPage(L"KeySetControlItem"));
    Pump();
    return mouse;
  }
  CControlUI* OnPage(const wchar_t* name) { return CPaintManagerUI::FindSubControlByName(Mouse(), name); }
  // A click where the user would click, through the window's own messages.
  bool Click(const wchar_t* name) {
    CPaintManagerUI& manager = m_window->GetPaintManager();
    CControlUI* control = OnPage(name);
    if (!control) return false;
    // A preceding step may have shown or hidden controls, so the layout is brought up to date
    // before the position is read.
    manager.UpdateLayout();
    const RECT& rc = control->GetPos();
    if (!control->IsVisible() || rc.right <= rc.left || rc.bottom <= rc.top) {
      ADD_FAILURE() << "unseen " << corvane::os::WideToUtf8(name);
      return false;
    }
    const POINT pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    bool hit = false;
    // Walks from the control found at the centre up through its parents. A child lying inside the
    // wanted control therefore counts as a hit, while a control from another branch lying over it
    // does not.
    for (CControlUI* at = manager.FindControl(pt); at != nullptr && !hit; at = at->GetParent()) hit = at == control;
    if (!hit) {
      ADD_FAILURE() << "covered " << corvane::os::WideToUtf8(name);
      return false;
    }
    const LPARAM at = MAKELPARAM(pt.x, pt.y);
    // SendMessageW returns only after the window has handled the message, so move, press and
    // release take effect in this order.
    SendMessageW(m_window->GetHWND(), WM_MOUSEMOVE, 0, at);
    SendMessageW(m_window->GetHWND(), WM_LBUTTONDOWN, 1, at);
    SendMessageW(m_window->GetHWND(), WM_LBUTTONUP, 0, at);
    Pump();
    return true;
  }
  // A key the picture does not show, through the same dispatch.
  void ClickHidden(const wchar_t* name) {
    // The notification is built by hand, which skips the position and cover checks of Click; the
    // sender must still exist on the page.
    TNotifyUI msg{};
    msg.sType = L"click";
    msg.pSender = OnPage(name);
    ASSERT_NE(nullptr, msg.pSender);
    m_window->Notify(msg);
    Pump();
  }
  // Rows count from zero. The click must really drop the list first, so a combo that is hidden,
  // covered or does not open gives false and nothing is selected.
  bool ChooseRow(const wchar_t* name, int row) {
    auto* combo = static_cast<CComboUI*>(OnPage(name)->GetInterface(L"Combo"));
    if (!Click(name) || !combo->IsDropped()) return false;
    combo->SelectItem(row, true, true);
    Pump();
    return true;
  }
  void HookKey(std::uint32_t scanCode) {
    KBDLLHOOKSTRUCT key{};
    key.scanCode = scanCode;
    // The message carries a pointer to a local struct. That works because the send is synchronous;
    // a posted message would arrive after the struct is gone.
    SendMessageW(m_window->GetHWND(), HookMessageId(HookMessage::KeySingleKey), WM_KEYDOWN, reinterpret_cast<LPARAM>(&key));
  }
  bool ButtonsEnabled() {
    return OnPage(L"key_butt_keysave")->IsEnabled() && OnPage(L"key_butt_keycancel")->IsEnabled() &&
           OnPage(L"key_butt_prosave")->IsEnabled();
  }
  // Keeps only scan code presses and releases, with kind and code, and sets the other fields to
  // zero, so the wanted events must have zeros there too. Order and number must match exactly; an
  // empty list means no key was injected.
  bool HasInjected(const std::vector<InputEvent>& want) {
    std::vector<InputEvent> got;
    for (const InputEvent& e : InputSimulationLibrary::Instance().Events())
      if (e.kind == Kind::ScanDown || e.kind == Kind::ScanUp) got.push_back({e.kind, e.code, 0, 0, 0});
    return got == want;
  }
  // The Guid m0 in the list is also the name of the macro's own file. Both streams are temporaries
  // that close at the end of their statement, so the files are complete before a save reads them.
  void WriteMacro() {
    const std::filesystem::path folder(corvane::os::WideToUtf8(Mouse()->GetUserDataFolder().Str()));
    std::ofstream(folder / "macro.config") << R"({"MacroInfo":[{"Guid":"m0","Name":"A"}]})";
    std::ofstream(folder / "m0.mac") << R"({"Events":[{"Action":"down","Type":10,"Button":4,"Delay":"5"}]})";
  }
};

TEST_F(KeySetMouseRoad, AButtonGivenAKeyReachesTheFilterWithTheProfileSave) {
  CLumoraMouseDevice* mouse = OpenKeyPage();
  ASSERT_NE(nullptr, mouse);
  CKeySetControlUI* editor = mouse->GetKeySetControl();
  EXPECT_FALSE(OnPage(L"keyset_layout")->IsVisible());

  ASSERT_TRUE(Click(L"key_4"));
  EXPECT_TRUE(OnPage(L"keyset_layout")->IsVisible());
  EXPECT_TRUE(OnPage(L"keyset_function_combo")->IsVisible());
  EXPECT_FALSE(OnPage(L"keyset_function_combo1")->IsVisible());
  EXPECT_EQ(Code(editor->GetCurrentRecord()), Code(mouse->GetKeyAssignments()[kBackKey].current));
  ASSERT_TRUE(ChooseRow(L"keyset_function_combo", 6));
  // This box adds the key with scan code 0x1D, which the filter later presses before the chosen
  // 0x2E.
  ASSERT_TRUE(Click(L"key_ComBox_check_1"));
  HookKey(0x2E);  // C
  EXPECT_EQ(Code(mouse->GetKeyAssignments()[kBackKey].current), 0x200106u);
  EXPECT_TRUE(ButtonsEnabled());
  auto* key = static_cast<CDeviceKeyButtonUI*>(OnPage(L"key_4")->GetInterface(L"DeviceKeyButton"));
  EXPECT_FALSE(key->GetUserToolText().IsEmpty());

  // In memory only: the filter still gives the button its own function.
  InputSimulationLibrary::Instance().ClearEvents();
  ASSERT_TRUE(Sim().PressButton(3, true));
  ASSERT_TRUE(Sim().PressButton(3, false));
  // The absence of an event cannot be waited for, so the filter gets a fixed time to inject
  // something.
  RunFor(100);
  EXPECT_TRUE(HasInjected({}));

  WriteMacro();
  // Set to zero beforehand, so the 0xAA found after the save must have been written by that save.
  ASSERT_TRUE(Sim().Memory().WriteByte(corvane::sim::MemoryRegion::MacroBuffer, 0, 0));
  ASSERT_TRUE(Click(L"key_butt_prosave"));
  EXPECT_FALSE(m_window->IsKeySetInProgress());
  EXPECT_EQ(Profile()["Device"][0]["KeyList"][kBackKey]["Assignment"].asInt64(), 0x200106);
  EXPECT_EQ(Sim().Memory().Byte(corvane::sim::MemoryRegion::MacroBuffer, 0), 0xAA);
  InputSimulationLibrary::Instance().ClearEvents();
  ASSERT_TRUE(Sim().PressButton(3, true));
  // Checked while the button is still held: the release could add further key events, and
  // HasInjected accepts no extra ones.
  ASSERT_TRUE(RunUntil([&] { return HasInjected({{Kind::ScanDown, 0x1D, 0, 0, 0}, {Kind::ScanDown, 0x2E, 0, 0, 0}}); },
                       500));
  ASSERT_TRUE(Sim().PressButton(3, false));
}

TEST_F(KeySetMouseRoad, ASensorKeyKeepsItsSettingInTheSensorOnly) {
  CLumoraMouseDevice* mouse = OpenKeyPage();
  ASSERT_NE(nullptr, mouse);
  CKeySetControlUI* editor = mouse->GetKeySetControl();
  // Key 14 keeps its setting in entry 1 of the special key values, and in entry 1 of the profile's
  // KeyValueList.
  const int stored = mouse->GetSpecialKeyValues()[1];

  ClickHidden(L"key_14");
  EXPECT_EQ(m_window->SelectedKey(), 14);
  EXPECT_FALSE(OnPage(L"keyset_function_combo")->IsVisible());
  EXPECT_TRUE(OnPage(L"keyset_function_combo1")->IsVisible());
  EXPECT_EQ(editor->GetFunctionIndex(), stored);
  EXPECT_EQ(Profile()["KeyIndex"].asInt(), 14);
  EXPECT_FALSE(ButtonsEnabled());  // showing the stored setting is no edit

  // The choice must differ from the stored setting, or the later checks could not tell a change
  // from no change: 5 becomes 6, anything else becomes 5. Both fit the five bits that the mask
  // 0x1F leaves of the register.
  const int chosen = stored == 5 ? 6 : 5;
  ASSERT_TRUE(ChooseRow(L"keyset_function_combo1", chosen));
  EXPECT_TRUE(ButtonsEnabled());
  EXPECT_EQ(Profile()["KeyValueIndex"].asInt(), chosen);
  EXPECT_EQ(Profile()["KeyValueList"][1]["value"].asInt(), chosen);
  EXPECT_EQ(mouse->GetSpecialKeyValues()[1], chosen);
  EXPECT_NE(Sim().Register(1, 0x0C) & 0x1F, chosen);  // not in the sensor before the save

  // The save writes the sensor and nothing else: no macro, no key table, no profile element.
  WriteMacro();
  // A copy, not a reference, so it still holds the assignments from before the save when key 1 is
  // compared below.
  const std::vector<KeyAssignment> before = mouse->GetKeyAssignments();
  // Emptied here so that a request found after the click can only come from the save.
  Sim().Engine().ClearLog();
  // Choosing the row has already put the setting into the profile, so the save has no reason to
  // touch the file and its write time must stay.
  const auto written = std::filesystem::last_write_time(ProfilePath());
  ASSERT_TRUE(Click(L"key_butt_prosave"));
  EXPECT_EQ(Sim().Register(1, 0x0C) & 0x1F, chosen);
  EXPECT_TRUE(Sim().Engine().Requests().empty());
  EXPECT_EQ(std::filesystem::last_write_time(ProfilePath()), written);
  EXPECT_FALSE(m_window->IsKeySetInProgress());

  // Back to an ordinary key: the function list again.
  ASSERT_TRUE(Click(L"key_1"));
  EXPECT_TRUE(OnPage(L"keyset_function_combo")->IsVisible());
  EXPECT_FALSE(OnPage(L"keyset_function_combo1")->IsVisible());
  EXPECT_EQ(Code(editor->GetCurrentRecord()), Code(before[1].current));

  // With no setting chosen nothing is stored.
  ClickHidden(L"key_14");
  (void)static_cast<CComboUI*>(OnPage(L"keyset_function_combo1")->GetInterface(L"Combo"))->SelectItem(-1, false, false);
  ASSERT_EQ(editor->GetFunctionIndex(), -1);
  // Called directly, since picking a row would give a valid index; with -1 both the profile and
  // the mouse must keep the earlier choice.
  m_window->OnMouseKeyFunctionSelected(0);
  EXPECT_EQ(Profile()["KeyValueList"][1]["value"].asInt(), chosen);
  EXPECT_EQ(mouse->GetSpecialKeyValues()[1], chosen);
}

// Follows the left button code 0x100100 from key 0 to key 1. A key that alone holds it answers a
// click with a message box and is not selected; as soon as another key holds it too, the click
// selects the key as usual.
TEST_F(KeySetMouseRoad, TheOnlyLeftButtonKeyIsKept) {
  CLumoraMouseDevice* mouse = OpenKeyPage();
  ASSERT_NE(nullptr, mouse);
  CKeySetControlUI* editor = mouse->GetKeySetControl();
  // Taken from the resources, so the check does not depend on the wording. An empty text would
  // make the comparison below say nothing, hence the assertion.
  const std::wstring text = CResourceManager::GetInstance()->GetText(L"message_text_6");
  ASSERT_FALSE(text.empty());
  // The program's own message box, owned by the main window.
  std::size_t boxes = 0;
  corvane::ui::UiTestDriver driver(*m_clock);
  // Has to be in place before the first click: the box runs its own modal loop, and the click on
  // the key returns only once this handler has confirmed it.
  driver.OnModal([&](CWindowWnd& box) {
    CPaintManagerUI& manager = dynamic_cast<WindowImplBase&>(box).GetPaintManager();
    CControlUI* shownText = manager.FindControl(L"MessageText");
    EXPECT_EQ(text, shownText ? shownText->GetText().Str() : L"?");
    EXPECT_EQ(m_window->GetHWND(), GetWindow(box.GetHWND(), GW_OWNER));
    boxes += 1;
    EXPECT_TRUE(driver.ClickIn(manager, L"confirm_btn"));
  });
  auto shown = [&] { return boxes; };

  ASSERT_TRUE(Click(L"key_0"));
  EXPECT_EQ(shown(), 1u);
  EXPECT_FALSE(OnPage(L"keyset_layout")->IsVisible());  // nothing selected

  // A second left button frees the first.
  ASSERT_TRUE(Click(L"key_1"));
  ASSERT_TRUE(ChooseRow(L"keyset_function_combo", 1));
  // Row 1 of the function list opens the list of mouse functions, whose row 0 is the left button.
  ASSERT_TRUE(ChooseRow(L"keyset_mousekey_combo", 0));
  ASSERT_EQ(Code(mouse->GetKeyAssignments()[1].current), 0x100100u);
  ASSERT_TRUE(Click(L"key_0"));
  // Still one box in all, because keys 0 and 1 are both left buttons now.
  EXPECT_EQ(shown(), 1u);
  EXPECT_EQ(Code(editor->GetCurrentRecord()), 0x100100u);
  // Key 0 given away (its default is shown as the default function), key 1 is now the only
  // left button.
  ASSERT_TRUE(ChooseRow(L"keyset_function_combo", 1));
  ASSERT_TRUE(ChooseRow(L"keyset_mousekey_combo", 2));
  ASSERT_NE(Code(mouse->GetKeyAssignments()[0].current), 0x100100u);
  ASSERT_TRUE(Click(L"key_1"));
  // The count rises from 1 to 2: the refusal follows whichever key is the last left button and is
  // not tied to key 0.
  EXPECT_EQ(shown(), 2u);
}

}  // namespace
}  // namespace integration
