// The main window's dispatch on the real skin: which action a notification reaches, seen
// through a window class that records its actions.

#include "tests/shell/RealSkinWindowTest.h"

#include "platform/ui/CButtonUI.h"

#include <memory>
#include <string>
#include <vector>

namespace shelltest {
namespace {

class RecordingWnd : public CMainWnd {
public:
  std::vector<std::wstring> actions;

  void Saw(const std::wstring& action) { actions.push_back(action); }
  void OnKeyButtonClick(int key) override { Saw(L"OnKeyButtonClick " + std::to_wstring(key)); }
  void SaveSelectedMacro() override { Saw(L"SaveSelectedMacro"); }
  void OnProfileMenuToggle() override { Saw(L"OnProfileMenuToggle"); }
  void ShowColorPallet(int stage) override { Saw(L"ShowColorPallet " + std::to_wstring(stage)); }
  void OnColorOptionClick(int n) override { Saw(L"OnColorOptionClick " + std::to_wstring(n)); }
  void OnMacroCycleSelected() override { Saw(L"OnMacroCycleSelected"); }
  void OnKeySetSave() override { Saw(L"OnKeySetSave"); }
  void OnKeyFunctionSelected() override { Saw(L"OnKeyFunctionSelected"); }
  void OnLightModeSelected() override { Saw(L"OnLightModeSelected"); }
  void OnMacroInsertMoveX(int left) override { Saw(L"OnMacroInsertMoveX " + std::to_wstring(left)); }
  void ShowMacroActionMenu() override { Saw(L"ShowMacroActionMenu"); }
  void OnSameModeClick() override { Saw(L"OnSameModeClick"); }
  void OnLightColorChanged() override { Saw(L"OnLightColorChanged"); }
  void OnRedEditKillFocus() override { Saw(L"OnRedEditKillFocus"); }
  void OnLightBrightnessChanged() override { Saw(L"OnLightBrightnessChanged"); }
  void SelectProfileOpTab(int tab) override { Saw(L"SelectProfileOpTab " + std::to_wstring(tab)); }
  void OnLightDirectionCheck(int d) override { Saw(L"OnLightDirectionCheck " + std::to_wstring(d)); }
  void OnShootBulletPrevNext(int next) override { Saw(L"OnShootBulletPrevNext " + std::to_wstring(next)); }
  void OpenSkinFrame() override { Saw(L"OpenSkinFrame"); }
};

class DispatchTest : public RealSkinWindowTest {
protected:
  std::unique_ptr<CMainWnd> MakeWindow() override { return std::make_unique<RecordingWnd>(); }
  RecordingWnd& Window() { return static_cast<RecordingWnd&>(*m_window); }

  // A notification from a control of that name, as the toolkit would hand it over.
  std::vector<std::wstring> Send(const wchar_t* type, const wchar_t* name) {
    CButtonUI sender;
    sender.SetName(name);
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = &sender;
    Window().actions.clear();
    m_window->Notify(msg);
    return Window().actions;
  }
  using Actions = std::vector<std::wstring>;
};

TEST_F(DispatchTest, EachNotificationReachesItsActionsInOrder) {
  struct Row {
    const wchar_t* type;
    const wchar_t* name;
    Actions expected;
  };
  const Row rows[] = {
      {L"click", L"MACRO_BTN_SAVE", {L"SaveSelectedMacro"}},
      {L"click", L"PROFILE_FUN_SPREAD_BTN", {}},
      {L"click", L"profile_fun_spread_btn", {L"OnProfileMenuToggle"}},
      {L"click", L"key_12", {L"OnKeyButtonClick 12"}},
      {L"click", L"btn_color_3", {L"ShowColorPallet 3"}},
      {L"click", L"color_option_7", {L"OnColorOptionClick 7"}},
      {L"click", L"deng_same_mode", {L"OnSameModeClick"}},
      {L"click", L"macro_inset_moveleftkey_btn", {L"OnMacroInsertMoveX 1", L"SaveSelectedMacro"}},
      {L"click", L"MACRO_INSET_MOVELEFTKEY_BTN", {}},
      {L"click", L"bullet_selected_next", {L"OnShootBulletPrevNext 1"}},
      {L"itemselect", L"keyset_macro_over_combo", {L"OnMacroCycleSelected", L"OnKeySetSave"}},
      {L"itemselect", L"keyset_function_combo", {L"OnKeyFunctionSelected", L"OnKeySetSave"}},
      {L"itemselect", L"keyset_media_combo", {L"OnKeySetSave"}},
      {L"itemselect", L"light_combo_modeSelect", {L"OnLightModeSelected"}},
      {L"colorchanged", L"deng_Color_Pallet", {L"OnLightColorChanged"}},
      {L"killfocus", L"deng_edit_R", {L"OnRedEditKillFocus"}},
      {L"killfocus", L"keyset_macro_cycle_edit", {L"OnKeySetSave"}},
      {L"valuechanged", L"deng_light_slider", {L"OnLightBrightnessChanged"}},
      {L"selectchanged", L"system_Op_tab", {L"SelectProfileOpTab 4"}},
      {L"selectchanged", L"Virtual7.1_Op_tab", {L"SelectProfileOpTab 8"}},
      {L"selectchanged", L"deng_FXR_check", {L"OnLightDirectionCheck 0"}},
      // The main window's own map.
      {L"itemactivate", L"macro_action", {L"ShowMacroActionMenu"}},
      // Types nobody names reach no handler, nor do the list-row edits.
      {L"itemactivatex", L"macro_action", {}},
      {L"click_wpremove", L"macro_btn_save", {}},
      {L"textchanged", L"macro_btn_save", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::wstring(row.type) + L" " + row.name);
    EXPECT_EQ(row.expected, Send(row.type, row.name));
  }
}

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
  m_window->GetPaintManager().SendNotify(button, L"click");
  RunUntilIdle();
  EXPECT_EQ(0, m_window->LightControlEnabled());
  EXPECT_EQ(L"不控制灯光", button->GetText().Str());
  m_window->GetPaintManager().SendNotify(button, L"click");
  RunUntilIdle();
  EXPECT_EQ(1, m_window->LightControlEnabled());
  EXPECT_EQ(L"控制灯光", button->GetText().Str());
}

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
  const CDuiString background = dpi->GetBkImage();
  (void)Send(L"msenter", L"key_13");
  EXPECT_EQ(L"file='ms/key_dpi_down.png'", dpi->GetNormalImage().Str());
  EXPECT_EQ(background, dpi->GetBkImage());
  // Numbers without a picture change nothing.
  CControlUI* left = m_window->GetPaintManager().FindControl(L"key1_0");
  const CDuiString before = left->GetBkImage();
  (void)Send(L"msenter", L"key_5");
  (void)Send(L"msenter", L"keyx_0");
  EXPECT_EQ(before, left->GetBkImage());
}

TEST_F(DispatchTest, TheSkinButtonActsByIdentityNotByName) {
  CControlUI* skin = m_window->GetPaintManager().FindControl(L"skinbtn");
  ASSERT_NE(nullptr, skin);
  Window().actions.clear();
  m_window->GetPaintManager().SendNotify(skin, L"click");
  RunUntilIdle();
  EXPECT_EQ(Actions{L"OpenSkinFrame"}, Window().actions);
  EXPECT_EQ(Actions{}, Send(L"click", L"skinbtn")) << "another control of that name";
}

TEST_F(DispatchTest, AWindowSizeAppliesTheDpiOnlyAfterADisplayChange) {
  m_window->SetDisplayChanged();
  (void)Send(L"windowsize", L"other");
  EXPECT_TRUE(m_window->DisplayChanged());
  (void)Send(L"windowsize", L"root");
  EXPECT_FALSE(m_window->DisplayChanged());
}

}  // namespace
}  // namespace shelltest
