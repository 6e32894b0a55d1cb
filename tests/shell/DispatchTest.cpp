// The main window's dispatch on the real skin: which action a notification reaches, seen
// through a window class that records its actions, and what the window's destruction does to
// the devices' drivers.

#include "tests/shell/RealSkinWindowTest.h"

#include "tests/integration/ProgramFixture.h"

#include "device/CLumoraMouseDevice.h"
#include "platform/peers/HidFilterDriver.h"
#include "platform/peers/KeyboardFilterDriver.h"
#include "platform/peers/ProgramPeers.h"
#include "shell/MouseFilterEntry.h"
#include "sim/SimKeyboard.h"
#include "sim/SimMouse.h"
#include "sim/SimulatedMachine.h"

#include "platform/os/TextConvert.h"
#include "platform/ui/CButtonUI.h"
#include "platform/ui/CMenuWnd.h"

#include <cwctype>
#include <memory>
#include <string>
#include <vector>

namespace shelltest {
namespace {

// Each override here records its name and stops: none calls the CMainWnd version, so the dispatch
// under test is the real one while the action's own effects stay out. Handlers that are not
// overridden run as they are, which is what the light status, picture and window size tests below
// rely on. An action added to the dispatch needs its override here, or Send returns an empty list
// for it.
class RecordingWnd : public CMainWnd {
public:
  // In the order the handlers were called. Nothing in this class empties it, so whoever drives the
  // window clears it first: Send does so itself, and the tests that use SendNotify or
  // OnMenuCommand do it by hand.
  std::vector<std::wstring> actions;

  void Saw(const std::wstring& action) { actions.push_back(action); }
  // Joins the argument to the name with a space, so one string comparison checks both the handler
  // and its argument: key 12 gives "OnKeyButtonClick 12".
  void Saw(const std::wstring& action, int n) { Saw(action + L" " + std::to_wstring(n)); }
  // Leaves the selected key alone, so when SelectedKey() changes after a click, the dispatch
  // around this handler has set it.
  void OnKeyButtonClick(int key) override { Saw(L"OnKeyButtonClick", key); }
  void ShowColorPallet(int stage) override { Saw(L"ShowColorPallet", stage); }
  void OnColorOptionClick(int n) override { Saw(L"OnColorOptionClick", n); }
  void OpenSkinFrame() override { Saw(L"OpenSkinFrame"); }
  void OnLightColorChanged() override { Saw(L"OnLightColorChanged"); }
  void OnRedEditKillFocus() override { Saw(L"OnRedEditKillFocus"); }
  void OnLightBrightnessChanged() override { Saw(L"OnLightBrightnessChanged"); }
  void SelectProfileOpTab(int tab) override { Saw(L"SelectProfileOpTab", tab); }
  void OnLightDirectionCheck(int d) override { Saw(L"OnLightDirectionCheck", d); }
  // The click table.
  void OnDefaultButton() override { Saw(L"OnDefaultButton"); }
  void OnResetRepeatTest() override { Saw(L"OnResetRepeatTest"); }
  void OnProfileAdd() override { Saw(L"OnProfileAdd"); }
  void OnProfileDelete() override { Saw(L"OnProfileDelete"); }
  void OnProfileExport() override { Saw(L"OnProfileExport"); }
  void OnProfileImport() override { Saw(L"OnProfileImport"); }
  void OnProfileCopy() override { Saw(L"OnProfileCopy"); }
  void OnProfileReset() override { Saw(L"OnProfileReset"); }
  void OnProfileRename() override { Saw(L"OnProfileRename"); }
  void OnKeySetSave() override { Saw(L"OnKeySetSave"); }
  void OnKeySetDefault() override { Saw(L"OnKeySetDefault"); }
  void OnKeySetCancel() override { Saw(L"OnKeySetCancel"); }
  void OnKeySetProfileSave() override { Saw(L"OnKeySetProfileSave"); }
  void OnMacroRecordStart() override { Saw(L"OnMacroRecordStart"); }
  void OnMacroRecordStop() override { Saw(L"OnMacroRecordStop"); }
  void OnMacroAdd() override { Saw(L"OnMacroAdd"); }
  void OnMacroDelete() override { Saw(L"OnMacroDelete"); }
  void OnMacroRename() override { Saw(L"OnMacroRename"); }
  void SaveSelectedMacro() override { Saw(L"SaveSelectedMacro"); }
  void OnMacroCancel() override { Saw(L"OnMacroCancel"); }
  void OnMacroExport() override { Saw(L"OnMacroExport"); }
  void OnMacroImport() override { Saw(L"OnMacroImport"); }
  void OnMacroEventUp() override { Saw(L"OnMacroEventUp"); }
  void OnMacroEventDown() override { Saw(L"OnMacroEventDown"); }
  void OnMacroEventToTop() override { Saw(L"OnMacroEventToTop"); }
  void OnMacroEventToBottom() override { Saw(L"OnMacroEventToBottom"); }
  void OnMacroEventDelete() override { Saw(L"OnMacroEventDelete"); }
  void OnMacroEventDeleteAll() override { Saw(L"OnMacroEventDeleteAll"); }
  void OnShootReset() override { Saw(L"OnShootReset"); }
  void OnShootImport() override { Saw(L"OnShootImport"); }
  void OnShootExport() override { Saw(L"OnShootExport"); }
  // The previous button arrives as 0 and the next button as 1.
  void OnShootBulletPrevNext(int next) override { Saw(L"OnShootBulletPrevNext", next); }
  void OnCustomColorButton(int flag) override { Saw(L"OnCustomColorButton", flag); }
  void OnSameModeClick() override { Saw(L"OnSameModeClick"); }
  void OnEqSave() override { Saw(L"OnEqSave"); }
  void OnEqDelete() override { Saw(L"OnEqDelete"); }
  void OnProfileMenuToggle() override { Saw(L"OnProfileMenuToggle"); }
  // One handler serves both directions: the left button passes 1 and the right button 0.
  // OnMacroInsertMoveY works the same way, with 1 for up.
  void OnMacroInsertMoveX(int left) override { Saw(L"OnMacroInsertMoveX", left); }
  void OnMacroInsertMoveY(int up) override { Saw(L"OnMacroInsertMoveY", up); }
  void SelectPrevDevice() override { Saw(L"SelectPrevDevice"); }
  void SelectNextDevice() override { Saw(L"SelectNextDevice"); }
  // The item-select table.
  void ArmProfileSwitch(CControlUI*) override { Saw(L"ArmProfileSwitch"); }
  // The name ends in 1 but the index is 0: keyset_function_combo1 is expected to arrive as
  // "OnMouseKeyFunctionSelected 0".
  void OnMouseKeyFunctionSelected(int index) override { Saw(L"OnMouseKeyFunctionSelected", index); }
  void OnLightModeSelected() override { Saw(L"OnLightModeSelected"); }
  void OnCustomLightSelected() override { Saw(L"OnCustomLightSelected"); }
  void OnKeyFunctionSelected() override { Saw(L"OnKeyFunctionSelected"); }
  void OnMacroCycleSelected() override { Saw(L"OnMacroCycleSelected"); }
  void OnMacroSelected() override { Saw(L"OnMacroSelected"); }
  void OnEqEnableSelected() override { Saw(L"OnEqEnableSelected"); }
};

// Sends notifications into the window by two routes. Send uses a throwaway control that has
// nothing but a name, which is enough for handlers chosen by name. Tests whose outcome depends on
// the actual skin control look it up and use SendNotify followed by RunUntilIdle.
class DispatchTest : public RealSkinWindowTest {
protected:
  // Puts the recording class in the fixture's m_window; the unchecked cast in Window() is valid
  // because of this override.
  std::unique_ptr<CMainWnd> MakeWindow() override { return std::make_unique<RecordingWnd>(); }
  RecordingWnd& Window() { return static_cast<RecordingWnd&>(*m_window); }

  // A notification from a control of that name, as the toolkit would hand it over.
  std::vector<std::wstring> Send(const wchar_t* type, const wchar_t* name) {
    // The sender lives on the stack and belongs to no window. That suffices because Notify is a
    // direct call that returns before the control is destroyed, but a handler must not keep the
    // pointer.
    CButtonUI sender;
    sender.SetName(name);
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = &sender;
    // Drops whatever earlier steps recorded, so the result holds what this one notification
    // caused.
    Window().actions.clear();
    m_window->Notify(msg);
    // Returned by value, so the clear in the next Send does not touch a result a test still holds.
    return Window().actions;
  }
  // The open menu that holds a control of that name; null when none does.
  static CPaintManagerUI* MenuHolding(const wchar_t* name, const CPaintManagerUI& besides) {
    // The main window's manager is passed as besides and skipped, so a control of the same name in
    // the main skin is not mistaken for a menu item. The pointer returned belongs to the menu and
    // must not be used after that menu has closed or been replaced.
    for (CPaintManagerUI* manager : CPaintManagerUI::GetManagers())
      if (manager != &besides && manager->FindControl(name) != nullptr) return manager;
    return nullptr;
  }
  using Actions = std::vector<std::wstring>;
};

// Works on its own copy and returns it; digits and underscores pass through, so key_butt_prosave
// becomes KEY_BUTT_PROSAVE.
std::wstring Upper(std::wstring name) {
  for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
  return name;
}

// Every name of the click and item-select tables, each as written and in upper case: names
// compare without case unless marked exact, and then the upper-case name reaches nothing.
TEST_F(DispatchTest, EveryClickAndItemSelectNameReachesItsActionsInOrder) {
  // An empty expected list means that no recorded action may run. Otherwise the whole list is
  // compared, so an extra action or a changed order fails as well.
  struct Row {
    const wchar_t* type;
    const wchar_t* name;
    bool exact;
    Actions expected;
  };
  const Actions save{L"SaveSelectedMacro"};
  // Shared by the combos whose selection does nothing but save the key setting. The function and
  // macro-cycle combos have lists of their own, because another handler runs before the save.
  const Actions keySave{L"OnKeySetSave"};
  // Names are matched as spelled here, key_butt_keydefalut included, so a tidied spelling would
  // make its row fail. In the rows with two actions the edit comes first and the save second:
  // macro_inset_moveleftkey_btn inserts the move, then saves the macro that now contains it.
  const Row rows[] = {
      {L"click", L"default_btn", false, {L"OnDefaultButton"}},
      {L"click", L"reset_repeat_btn", false, {L"OnResetRepeatTest"}},
      {L"click", L"device_add_btn", false, {L"OnProfileAdd"}},
      {L"click", L"device_sub_btn", false, {L"OnProfileDelete"}},
      {L"click", L"device_export_btn", false, {L"OnProfileExport"}},
      {L"click", L"device_import_btn", false, {L"OnProfileImport"}},
      {L"click", L"device_copy_btn", false, {L"OnProfileCopy"}},
      {L"click", L"device_reset_btn", false, {L"OnProfileReset"}},
      {L"click", L"device_profile_edit_save_btn", false, {L"OnProfileRename"}},
      {L"click", L"key_butt_keysave", false, {L"OnKeySetSave"}},
      {L"click", L"key_butt_keydefalut", false, {L"OnKeySetDefault"}},
      {L"click", L"key_butt_keycancel", false, {L"OnKeySetCancel"}},
      {L"click", L"key_butt_prosave", false, {L"OnKeySetProfileSave"}},
      {L"click", L"macro_btn_starredio", false, {L"OnMacroRecordStart"}},
      {L"click", L"macro_btn_stopredio", false, {L"OnMacroRecordStop"}},
      {L"click", L"macro_btn_name_add", false, {L"OnMacroAdd"}},
      {L"click", L"macro_btn_name_sub", false, {L"OnMacroDelete"}},
      {L"click", L"macro_btn_name_edit", false, {L"OnMacroRename"}},
      {L"click", L"macro_btn_save", false, save},
      {L"click", L"macro_btn_cancel", false, {L"OnMacroCancel"}},
      {L"click", L"macro_btn_export", false, {L"OnMacroExport"}},
      {L"click", L"macro_btn_import", false, {L"OnMacroImport"}},
      {L"click", L"macro_btn_up", false, {L"OnMacroEventUp"}},
      {L"click", L"macro_btn_down", false, {L"OnMacroEventDown"}},
      {L"click", L"macro_btn_uptop", false, {L"OnMacroEventToTop"}},
      {L"click", L"macro_btn_downbottom", false, {L"OnMacroEventToBottom"}},
      {L"click", L"macro_btn_delete", false, {L"OnMacroEventDelete"}},
      {L"click", L"macro_btn_deleteall", false, {L"OnMacroEventDeleteAll"}},
      {L"click", L"shootdate_save_btn", false, {}},
      {L"click", L"shootdate_reset_btn", false, {L"OnShootReset"}},
      {L"click", L"shootdate_import_btn", false, {L"OnShootImport"}},
      {L"click", L"shootdate_export_btn", false, {L"OnShootExport"}},
      {L"click", L"bullet_selected_prev", false, {L"OnShootBulletPrevNext 0"}},
      {L"click", L"bullet_selected_next", false, {L"OnShootBulletPrevNext 1"}},
      {L"click", L"custom_bright_color_btn", false, {L"OnCustomColorButton 1"}},
      {L"click", L"custom_off_color_btn", false, {L"OnCustomColorButton 0"}},
      {L"click", L"deng_same_mode", false, {L"OnSameModeClick"}},
      {L"click", L"hs_EQ_btn_save", false, {L"OnEqSave"}},
      {L"click", L"hs_EQ_btn_delete", false, {L"OnEqDelete"}},
      {L"click", L"profile_fun_spread_btn", true, {L"OnProfileMenuToggle"}},
      {L"click", L"macro_inset_moveleftkey_btn", true, {L"OnMacroInsertMoveX 1", L"SaveSelectedMacro"}},
      {L"click", L"macro_inset_moverightkey_btn", true, {L"OnMacroInsertMoveX 0", L"SaveSelectedMacro"}},
      {L"click", L"macro_inset_moveupkey_btn", true, {L"OnMacroInsertMoveY 1", L"SaveSelectedMacro"}},
      {L"click", L"macro_inset_movedownkey_btn", true, {L"OnMacroInsertMoveY 0", L"SaveSelectedMacro"}},
      {L"click", L"device_select_prev", false, {L"SelectPrevDevice"}},
      {L"click", L"device_select_next", false, {L"SelectNextDevice"}},
      {L"itemselect", L"device_profile_combo", false, {L"ArmProfileSwitch"}},
      {L"itemselect", L"keyset_function_combo1", false, {L"OnMouseKeyFunctionSelected 0"}},
      {L"itemselect", L"light_combo_modeSelect", false, {L"OnLightModeSelected"}},
      {L"itemselect", L"light_combo_custommodeSelect", false, {L"OnCustomLightSelected"}},
      {L"itemselect", L"keyset_function_combo", false, {L"OnKeyFunctionSelected", L"OnKeySetSave"}},
      {L"itemselect", L"keyset_macro_over_combo", false, {L"OnMacroCycleSelected", L"OnKeySetSave"}},
      {L"itemselect", L"macro_name_list", false, {L"OnMacroSelected"}},
      {L"itemselect", L"custom_eq_name_combo", false, {L"OnEqEnableSelected"}},
      {L"itemselect", L"keyset_mousekey_combo", false, keySave},
      {L"itemselect", L"keyset_mouseswing_combo", false, keySave},
      {L"itemselect", L"keyset_mousewheel_combo", false, keySave},
      {L"itemselect", L"keyset_mousedpi_combo", false, keySave},
      {L"itemselect", L"keyset_media_combo", false, keySave},
      {L"itemselect", L"keyset_system_combo", false, keySave},
      {L"itemselect", L"keyset_macro_combo", false, keySave},
      {L"itemselect", L"keyset_gunkey_combo", false, keySave},
      {L"itemselect", L"keyset_combokey_combo", false, keySave},
  };
  // Each row is sent twice. The second trace is added to the first, so a failure of the upper-case
  // form shows both spellings.
  for (const Row& row : rows) {
    const std::wstring upper = Upper(row.name);
    SCOPED_TRACE(std::wstring(row.type) + L" " + row.name);
    EXPECT_EQ(row.expected, Send(row.type, row.name));
    SCOPED_TRACE(upper);
    // For example, MACRO_BTN_SAVE must still give SaveSelectedMacro, while PROFILE_FUN_SPREAD_BTN,
    // marked exact, must give an empty list.
    EXPECT_EQ(row.exact ? Actions{} : row.expected, Send(row.type, upper.c_str()));
  }
}

TEST_F(DispatchTest, PrefixesTypesAndTheOtherMapsReachTheirActions) {
  struct Row {
    const wchar_t* type;
    const wchar_t* name;
    Actions expected;
  };
  // For the prefix names the number in the name becomes the argument: key_12 gives 12 and
  // color_option_7 gives 7. The tab numbers 4, 7 and 8 and the direction 0 are not in the names;
  // the dispatch supplies them. The last rows pair known names with types such as click_wpremove,
  // which begins like click, so a type must match as a whole and not by its beginning.
  const Row rows[] = {
      {L"click", L"key_12", {L"OnKeyButtonClick 12"}},
      {L"click", L"KEY_3", {L"OnKeyButtonClick 3"}},
      {L"click", L"btn_color_3", {L"ShowColorPallet 3"}},
      {L"click", L"color_option_7", {L"OnColorOptionClick 7"}},
      {L"click", L"nothing_of_ours", {}},
      {L"colorchanged", L"deng_Color_Pallet", {L"OnLightColorChanged"}},
      {L"killfocus", L"deng_edit_R", {L"OnRedEditKillFocus"}},
      {L"killfocus", L"keyset_macro_cycle_edit", {L"OnKeySetSave"}},
      {L"valuechanged", L"deng_light_slider", {L"OnLightBrightnessChanged"}},
      {L"selectchanged", L"system_Op_tab", {L"SelectProfileOpTab 4"}},
      {L"selectchanged", L"magic_Op_tab", {L"SelectProfileOpTab 7"}},
      {L"selectchanged", L"Virtual7.1_Op_tab", {L"SelectProfileOpTab 8"}},
      {L"selectchanged", L"deng_FXR_check", {L"OnLightDirectionCheck 0"}},
      // Types nobody names reach no handler, nor do the list-row edits.
      {L"itemactivatex", L"macro_action", {}},
      {L"click_wpremove", L"macro_btn_save", {}},
      {L"textchanged", L"macro_btn_save", {}},
      {L"itemclick", L"macro_btn_save", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::wstring(row.type) + L" " + row.name);
    EXPECT_EQ(row.expected, Send(row.type, row.name));
  }
}

// The macro action menu and the tray menu each have their own slot: opening one leaves the
// other open, and the macro menu's items match in any case.
TEST_F(DispatchTest, TheRealMacroActionMenuOpensBesideTheTrayMenu) {
  // The tray menu is recognised by its exit item and the macro menu by its left_click item, so
  // MenuHolding can tell them apart without a handle to either.
  m_window->ShowTrayMenu();
  RunUntilIdle();
  ASSERT_NE(nullptr, MenuHolding(L"exit", m_window->GetPaintManager()));
  (void)Send(L"itemactivate", L"MACRO_ACTION");
  RunUntilIdle();
  EXPECT_EQ(2, CMenuWnd::OpenMenuCount());
  EXPECT_NE(nullptr, MenuHolding(L"exit", m_window->GetPaintManager())) << "the tray menu stays open";
  // Valid until the next itemactivate below, which replaces this menu; later checks look the menu
  // up again.
  CPaintManagerUI* macroMenu = MenuHolding(L"left_click", m_window->GetPaintManager());
  ASSERT_NE(nullptr, macroMenu);
  for (const wchar_t* item : {L"redio_previous_record_time", L"macro_action_edit", L"back_click"})
    EXPECT_NE(nullptr, macroMenu->FindControl(item)) << corvane::os::WideToUtf8(item);
  // A second opening replaces the macro menu alone.
  (void)Send(L"itemactivate", L"macro_action");
  RunUntilIdle();
  // Still two: a macro menu opened beside the old one would make three, and one that also closed
  // the tray menu would leave one.
  EXPECT_EQ(2, CMenuWnd::OpenMenuCount());
  m_window->ShowTrayMenu();
  RunUntilIdle();
  // The same check from the other side: showing the tray menu again replaces the earlier tray
  // menu, and the macro menu found below must have survived it.
  EXPECT_EQ(2, CMenuWnd::OpenMenuCount());
  EXPECT_NE(nullptr, MenuHolding(L"left_click", m_window->GetPaintManager())) << "the macro menu stays open";

  struct Row {
    const wchar_t* item;
    Actions expected;
  };
  // The menu items insert their event through the real code, and the save that follows is what
  // gets recorded. The last item is one letter short of left_click and must reach nothing, so a
  // partial match is not enough.
  const Row rows[] = {
      {L"left_click", {L"SaveSelectedMacro"}},
      {L"LEFT_CLICK", {L"SaveSelectedMacro"}},
      {L"Back_Down", {L"SaveSelectedMacro"}},
      {L"FORWARD_UP", {L"SaveSelectedMacro"}},
      {L"left_clic", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(corvane::os::WideToUtf8(row.item));
    // OnMenuCommand is called directly here and not through Send, so the list has to be cleared by
    // hand for each row.
    Window().actions.clear();
    m_window->OnMenuCommand(row.item);
    EXPECT_EQ(row.expected, Window().actions);
  }
  // The tray menu's items too.
  int modals = 0;
  // Takes the user's place: it counts each modal window and closes it at once, so the menu command
  // returns without waiting for input.
  CWindowWnd::SetModalScript([&](CWindowWnd& window) {
    ++modals;
    window.Close(0);
  });
  m_window->OnMenuCommand(L"About_Menu");
  // The script is static and holds a reference to the local modals, so it must be removed before
  // this test's frame ends.
  CWindowWnd::SetModalScript(nullptr);
  EXPECT_EQ(1, modals);
}

// Key 12 comes first so that the later 0 proves something: it has to replace a remembered 12 and
// cannot be a value left from the start.
TEST_F(DispatchTest, AKeyButtonClickIsRememberedAfterItsHandlerRan) {
  EXPECT_EQ(Actions{L"OnKeyButtonClick 12"}, Send(L"click", L"key_12"));
  EXPECT_EQ(12, m_window->SelectedKey());
  EXPECT_EQ(Actions{L"OnKeyButtonClick 0"}, Send(L"click", L"key_0"));
  EXPECT_EQ(0, m_window->SelectedKey());
}

TEST_F(DispatchTest, TheLightStatusButtonTogglesTheClaimAndItsText) {
  CControlUI* button = m_window->GetPaintManager().FindControl(L"control_light_status");
  ASSERT_NE(nullptr, button);
  ASSERT_EQ(1, m_window->LightControlEnabled());
  // The real button is the sender because its own text is checked afterwards. The starting state
  // of 1 was asserted above, so the first click must give 0 and the second must bring back 1.
  m_window->GetPaintManager().SendNotify(button, L"click");
  RunUntilIdle();
  EXPECT_EQ(0, m_window->LightControlEnabled());
  EXPECT_EQ(L"不控制灯光", button->GetText().Str());
  m_window->GetPaintManager().SendNotify(button, L"click");
  RunUntilIdle();
  EXPECT_EQ(1, m_window->LightControlEnabled());
  EXPECT_EQ(L"控制灯光", button->GetText().Str());
}

// The pointer enters one control and the picture changes on another: key_0 reports the event and
// key1_0 shows the image. The sender can therefore be Send's throwaway control, while the picture
// must be looked up in the skin.
TEST_F(DispatchTest, TheMouseButtonPicturesFollowThePointer) {
  struct Row {
    const wchar_t* key;
    const wchar_t* picture;
    const wchar_t* entered;
    const wchar_t* left;
  };
  const Row rows[] = {
      {L"key_0", L"key1_0", L"file='ms/key_left_down.png'", L"file='ms/key_left_normal.png'"},
      {L"key_4", L"key1_4", L"file='ms/key_back_down.png'", L"file='ms/key_back_normal.png'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    CControlUI* picture = m_window->GetPaintManager().FindControl(row.picture);
    ASSERT_NE(nullptr, picture);
    (void)Send(L"msenter", row.key);
    EXPECT_EQ(row.entered, picture->GetBkImage().Str());
    (void)Send(L"msleave", row.key);
    EXPECT_EQ(row.left, picture->GetBkImage().Str());
  }
  // The DPI button takes it as its normal image.
  auto* dpi = static_cast<CButtonUI*>(m_window->GetPaintManager().FindControl(L"key1_13")->GetInterface(L"Button"));
  ASSERT_NE(nullptr, dpi);
  // Kept from before the pointer enters, to show that the new picture went to the normal image and
  // left the background as it was.
  const CDuiString background = dpi->GetBkImage();
  (void)Send(L"msenter", L"key_13");
  EXPECT_EQ(L"file='ms/key_dpi_down.png'", dpi->GetNormalImage().Str());
  EXPECT_EQ(background, dpi->GetBkImage());
  // Numbers without a picture change nothing.
  CControlUI* left = m_window->GetPaintManager().FindControl(L"key1_0");
  // The loop above left this picture in its normal state, so a wrongly accepted enter would show
  // as a change. The name keyx_0 carries this picture's number behind another prefix, so a match
  // on the number alone would be caught here.
  const CDuiString before = left->GetBkImage();
  (void)Send(L"msenter", L"key_5");
  (void)Send(L"msenter", L"keyx_0");
  EXPECT_EQ(before, left->GetBkImage());
}

TEST_F(DispatchTest, TheSkinButtonActsByIdentityNotByName) {
  CControlUI* skin = m_window->GetPaintManager().FindControl(L"skinbtn");
  ASSERT_NE(nullptr, skin);
  // SendNotify does not clear the list as Send does.
  Window().actions.clear();
  m_window->GetPaintManager().SendNotify(skin, L"click");
  RunUntilIdle();
  EXPECT_EQ(Actions{L"OpenSkinFrame"}, Window().actions);
  // Send builds a new control with the same name but another address, so a dispatch that compared
  // names would open the skin frame here too.
  EXPECT_EQ(Actions{}, Send(L"click", L"skinbtn")) << "another control of that name";
}

TEST_F(DispatchTest, AWindowSizeAppliesTheDpiOnlyAfterADisplayChange) {
  // The flag is the visible sign: applying the DPI clears it. The size notification from another
  // control goes first, since the one from root uses the flag up.
  m_window->SetDisplayChanged();
  (void)Send(L"windowsize", L"other");
  EXPECT_TRUE(m_window->DisplayChanged());
  (void)Send(L"windowsize", L"root");
  EXPECT_FALSE(m_window->DisplayChanged());
}


// The main window on the simulated machine, for what reaches the devices' drivers.
class DispatchOnDevicesTest : public integration::ProgramTest {
protected:
  // Both kinds are needed: the test below plugs the machine's keyboard and its mouse.
  const char* MachineKinds() const override { return "keyboard,mouse"; }
  void BeforeWindow() override {
    // Runs before the window exists, so the driver peers and the hosted mouse filter are in place
    // by the time the window and its devices look for them.
    corvane::peers::InstallProgramPeers();
    ASSERT_TRUE(m_machine->HostMouseFilter(MouseFilterEntryPoint()).IsOk());
  }
  void TearDown() override {
    // The base goes first, so anything it still does while taking the program down finds the peers
    // installed.
    ProgramTest::TearDown();
    corvane::peers::UninstallProgramPeers();
  }
};

// The keyboard has no filter-driver tables of its own: with it current, a connected mouse whose
// tables reached the filters is reset all the same, or its buttons would stay as its profile left
// them after the program is gone.
TEST_F(DispatchOnDevicesTest, WmDestroyWithTheKeyboardCurrentStillResetsTheMousesFilterTables) {
  ASSERT_TRUE(m_machine->Keyboard()->Plug().IsOk());
  ASSERT_TRUE(m_machine->Mouse()->Plug().IsOk());
  // DriverTablesSent belongs to the mouse class, hence the cast; it gives null if the item holds a
  // device of another type, and the assert below stops the test there.
  auto* mouse = dynamic_cast<CLumoraMouseDevice*>(DeviceOf(integration::kMouseItem));
  ASSERT_NE(nullptr, mouse);
  // Waits for both conditions. Unless the mouse's tables had really been sent, finding
  // DriverTablesSent false at the end would prove nothing about the reset.
  ASSERT_TRUE(RunUntil([&] { return Shown(integration::kKeyboardItem) && mouse->DriverTablesSent(); }, 2000));
  // Makes the keyboard current explicitly, so the test does not depend on which of the two devices
  // arrived first.
  m_window->SelectDevice(integration::kKeyboardItem, true, true);
  m_window->OnDeviceSelected();
  ASSERT_TRUE(Current(integration::kKeyboardItem));
  // Read after the arrival and the selection, which may send requests of their own, so that growth
  // from here on comes from the window's destruction.
  const std::uint64_t keyMaps = corvane::peers::KeyboardFilterDriver::Instance().KeyMapRequests();
  const std::uint64_t reportMaps = corvane::peers::HidFilterDriver::Instance().ReportMapRequests();

  // DestroyWindow delivers WM_DESTROY before it returns. The window object itself stays in
  // m_window, which is why the mouse can still be asked about its tables afterwards.
  DestroyWindow(m_window->GetHWND());
  Pump();
  EXPECT_EQ(nullptr, MainWindowHandle);
  EXPECT_FALSE(mouse->DriverTablesSent());
  // The cleared flag alone would not show that anything reached the drivers, so both request
  // counts must have grown. The checks ask for more than before and not for an exact number, so
  // the reset may take several requests.
  EXPECT_GT(corvane::peers::KeyboardFilterDriver::Instance().KeyMapRequests(), keyMaps);
  EXPECT_GT(corvane::peers::HidFilterDriver::Instance().ReportMapRequests(), reportMaps);
}

}  // namespace
}  // namespace shelltest
