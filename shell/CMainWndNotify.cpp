/*
 * Turns the toolkit's notifications into actions of the main window. Notify chooses a Handle
 * method by the notification's type; clicks and list choices then go on to a table that links a
 * control's name to a window method, so renaming a control in the skin cuts it off from its
 * action. Names made of a prefix and a number are split first, and the number picks the key,
 * colour or picture. The window's handlers run before WindowImplBase gets the notification, and
 * m_modalRan tells Notify that the sender can no longer be passed on.
 */
#include "shell/CMainWnd.h"

#include "device/CLumoraKeyboardDevice.h"
#include "device/DebugOutput.h"
#include "device/DeviceKind.h"
#include "device/TextConversions.h"
#include "platform/os/Broadcast.h"
#include "platform/os/SentMessage.h"
#include "platform/os/WindowState.h"
#include "platform/ui/CButtonUI.h"
#include "shell/NotifyNames.h"
#include "shell/WinMain.h"

#include <cwchar>

namespace {

using Action = void (*)(CMainWnd&);

// One row of a lookup by control name. The action is a plain function pointer, so the lambdas in
// the tables cannot capture anything and receive just the window; work that needs the sending
// control has to be called from the handler itself.
struct NamedAction {
  const wchar_t* name;
  // True compares with case, false without: the exact row "profile_fun_spread_btn" does not match
  // "Profile_Fun_Spread_Btn", while a row that is not exact would match such a variant.
  bool exact;
  Action action;
};

// First match wins; names compare without case unless marked exact.
const NamedAction kClickActions[] = {
    {L"default_btn", false, [](CMainWnd& w) { w.OnDefaultButton(); }},
    {L"reset_repeat_btn", false, [](CMainWnd& w) { w.OnResetRepeatTest(); }},
    {L"device_add_btn", false, [](CMainWnd& w) { w.OnProfileAdd(); }},
    {L"device_sub_btn", false, [](CMainWnd& w) { w.OnProfileDelete(); }},
    {L"device_export_btn", false, [](CMainWnd& w) { w.OnProfileExport(); }},
    {L"device_import_btn", false, [](CMainWnd& w) { w.OnProfileImport(); }},
    {L"device_copy_btn", false, [](CMainWnd& w) { w.OnProfileCopy(); }},
    {L"device_reset_btn", false, [](CMainWnd& w) { w.OnProfileReset(); }},
    {L"device_profile_edit_save_btn", false, [](CMainWnd& w) { w.OnProfileRename(); }},
    {L"key_butt_keysave", false, [](CMainWnd& w) { w.OnKeySetSave(); }},
    {L"key_butt_keydefalut", false, [](CMainWnd& w) { w.OnKeySetDefault(); }},
    {L"key_butt_keycancel", false, [](CMainWnd& w) { w.OnKeySetCancel(); }},
    {L"key_butt_prosave", false, [](CMainWnd& w) { w.OnKeySetProfileSave(); }},
    {L"macro_btn_starredio", false, [](CMainWnd& w) { w.OnMacroRecordStart(); }},
    {L"macro_btn_stopredio", false, [](CMainWnd& w) { w.OnMacroRecordStop(); }},
    {L"macro_btn_name_add", false, [](CMainWnd& w) { w.OnMacroAdd(); }},
    {L"macro_btn_name_sub", false, [](CMainWnd& w) { w.OnMacroDelete(); }},
    {L"macro_btn_name_edit", false, [](CMainWnd& w) { w.OnMacroRename(); }},
    {L"macro_btn_save", false, [](CMainWnd& w) { w.SaveSelectedMacro(); }},
    {L"macro_btn_cancel", false, [](CMainWnd& w) { w.OnMacroCancel(); }},
    {L"macro_btn_export", false, [](CMainWnd& w) { w.OnMacroExport(); }},
    {L"macro_btn_import", false, [](CMainWnd& w) { w.OnMacroImport(); }},
    {L"macro_btn_up", false, [](CMainWnd& w) { w.OnMacroEventUp(); }},
    {L"macro_btn_down", false, [](CMainWnd& w) { w.OnMacroEventDown(); }},
    {L"macro_btn_uptop", false, [](CMainWnd& w) { w.OnMacroEventToTop(); }},
    {L"macro_btn_downbottom", false, [](CMainWnd& w) { w.OnMacroEventToBottom(); }},
    {L"macro_btn_delete", false, [](CMainWnd& w) { w.OnMacroEventDelete(); }},
    {L"macro_btn_deleteall", false, [](CMainWnd& w) { w.OnMacroEventDeleteAll(); }},
    {L"shootdate_save_btn", false, [](CMainWnd&) {}},
    {L"shootdate_reset_btn", false, [](CMainWnd& w) { w.OnShootReset(); }},
    {L"shootdate_import_btn", false, [](CMainWnd& w) { w.OnShootImport(); }},
    {L"shootdate_export_btn", false, [](CMainWnd& w) { w.OnShootExport(); }},
    {L"bullet_selected_prev", false, [](CMainWnd& w) { w.OnShootBulletPrevNext(0); }},
    {L"bullet_selected_next", false, [](CMainWnd& w) { w.OnShootBulletPrevNext(1); }},
    {L"custom_bright_color_btn", false, [](CMainWnd& w) { w.OnCustomColorButton(1); }},
    {L"custom_off_color_btn", false, [](CMainWnd& w) { w.OnCustomColorButton(0); }},
    {L"deng_same_mode", false, [](CMainWnd& w) { w.OnSameModeClick(); }},
    {L"hs_EQ_btn_save", false, [](CMainWnd& w) { w.OnEqSave(); }},
    {L"hs_EQ_btn_delete", false, [](CMainWnd& w) { w.OnEqDelete(); }},
    {L"profile_fun_spread_btn", true, [](CMainWnd& w) { w.OnProfileMenuToggle(); }},
    {L"macro_inset_moveleftkey_btn", true,
     [](CMainWnd& w) {
       // The insert comes first so that the save covers the new event. The argument gives the
       // direction: 1 for left here and for up in the Y rows, 0 for right and down.
       w.OnMacroInsertMoveX(1);
       w.SaveSelectedMacro();
     }},
    {L"macro_inset_moverightkey_btn", true,
     [](CMainWnd& w) {
       w.OnMacroInsertMoveX(0);
       w.SaveSelectedMacro();
     }},
    {L"macro_inset_moveupkey_btn", true,
     [](CMainWnd& w) {
       w.OnMacroInsertMoveY(1);
       w.SaveSelectedMacro();
     }},
    {L"macro_inset_movedownkey_btn", true,
     [](CMainWnd& w) {
       w.OnMacroInsertMoveY(0);
       w.SaveSelectedMacro();
     }},
    {L"device_select_prev", false, [](CMainWnd& w) { w.SelectPrevDevice(); }},
    {L"device_select_next", false, [](CMainWnd& w) { w.SelectNextDevice(); }},
};

// The profile combo has no row here because ArmProfileSwitch needs the combo itself, which an
// Action cannot hand over; HandleItemSelect treats it before it turns to this table.
const NamedAction kItemSelectActions[] = {
    {L"keyset_function_combo1", false, [](CMainWnd& w) { w.OnMouseKeyFunctionSelected(0); }},
    {L"light_combo_modeSelect", false, [](CMainWnd& w) { w.OnLightModeSelected(); }},
    {L"light_combo_custommodeSelect", false, [](CMainWnd& w) { w.OnCustomLightSelected(); }},
    {L"keyset_function_combo", false, [](CMainWnd& w) { w.OnKeyFunctionSelected(); }},
    {L"keyset_macro_over_combo", false, [](CMainWnd& w) { w.OnMacroCycleSelected(); }},
    {L"macro_name_list", false, [](CMainWnd& w) { w.OnMacroSelected(); }},
    {L"custom_eq_name_combo", false, [](CMainWnd& w) { w.OnEqEnableSelected(); }},
};

// A choice in any of these is assigned at once.
const wchar_t* const kKeyFunctionCombos[] = {
    L"keyset_function_combo",  L"keyset_mousekey_combo", L"keyset_mouseswing_combo", L"keyset_mousewheel_combo",
    L"keyset_mousedpi_combo",  L"keyset_media_combo",    L"keyset_system_combo",     L"keyset_macro_combo",
    L"keyset_macro_over_combo", L"keyset_gunkey_combo",  L"keyset_combokey_combo",
};

// Walks the rows in order and stops after the first action, so a name listed twice would run just
// its earlier row. An empty name matches nothing, since each row has a name. The result tells
// whether an action ran.
bool RunFirstMatch(CMainWnd& window, const CDuiString& name, const NamedAction* begin, const NamedAction* end) {
  for (const NamedAction* row = begin; row != end; ++row) {
    const bool match = row->exact ? name == row->name : name.CompareNoCase(row->name) == 0;
    if (!match) continue;
    row->action(window);
    return true;
  }
  return false;
}

// The pictures of the mouse's buttons under the pointer.
struct KeyPicture {
  // The number shared by both control names: 4 belongs to the sender "key_4" and to the picture
  // "key1_4".
  long index;
  const wchar_t* normal;
  const wchar_t* down;
};

const KeyPicture kKeyPictures[] = {
    {0, L"file='ms/key_left_normal.png'", L"file='ms/key_left_down.png'"},
    {1, L"file='ms/key_right_normal.png'", L"file='ms/key_right_down.png'"},
    {2, L"file='ms/key_wheel_normal.png'", L"file='ms/key_wheel_down.png'"},
    {3, L"file='ms/key_forward_normal.png'", L"file='ms/key_forward_down.png'"},
    {4, L"file='ms/key_back_normal.png'", L"file='ms/key_back_down.png'"},
    {13, L"file='ms/key_dpi_normal.png'", L"file='ms/key_dpi_down.png'"},
};
// This picture is a button control that draws its own normal image, so SetKeyPicture has to change
// that image instead of the background.
constexpr long kDpiKeyPicture = 13;

}  // namespace

// Both outputs are reset before the split, so nothing from an earlier name is left in them when
// SplitNameIndex starts.
bool SplitControlName(const CDuiString& name, std::wstring& prefix, long& index) {
  prefix.clear();
  index = -1;
  return SplitNameIndex(name.Str(), prefix, index);
}

// Goes through CDuiString for a comparison without case, the same rule that the table rows not
// marked exact follow.
bool PrefixIs(const std::wstring& prefix, const wchar_t* expected) {
  return CDuiString(prefix).CompareNoCase(expected) == 0;
}

void CMainWnd::Notify(TNotifyUI& msg) {
  // The name is taken once: a handler that runs a modal loop may see the sender go away.
  const CDuiString name = msg.pSender != nullptr ? msg.pSender->GetName() : CDuiString();
  const CDuiString& type = msg.sType;
  // Timer notifications come again and again, so they are kept out of the debug output, where they
  // would bury the rest.
  if (type.CompareNoCase(L"timer") != 0) {
    DebugOutput(type.Str());
    DebugOutput(name.Str());
  }
  CControlUI* sender = msg.pSender;
  if (type == L"windowinit") {
    // The toolkit may report it more than once; the pages, events and threads are made once.
    if (!m_initDone) HandleWindowInit();
  } else if (type == L"windowsize") {
    HandleWindowSize(sender);
  } else if (type == L"colorchanged") {
    HandleColorChanged(sender);
  } else if (type == L"click") {
    HandleClick(msg);
  } else if (type == L"msleave") {
    HandleMouseLeave(sender);
  } else if (type == L"msenter") {
    HandleMouseEnter(sender);
  } else if (type == L"selectchanged") {
    HandleSelectChanged(sender);
  } else if (type == L"valuechanged") {
    HandleValueChanged(sender);
  } else if (type == L"movevaluechanged") {
    HandleMoveValueChanged(sender);
  } else if (type == L"itemselect") {
    HandleItemSelect(sender);
  } else if (type == L"itemclick" || type == L"textchanged") {
    HandleTextChanged(sender);
  } else if (type == L"click_wpremove" || type == L"click_wpedit") {
    // These two types end here: the early return keeps them from WindowImplBase::Notify, unlike
    // the pair below, which does nothing but still reaches it.
    return;
  } else if (type == L"click_wpadd" || type == L"click_wpselect") {
    // Nothing of the main window's own.
  } else if (type == L"killfocus") {
    HandleKillFocus(sender);
  } else if (type == L"click_select_end") {
    HandleSelectEnd(sender);
  }
  if (m_modalRan) {
    // What the modal loop did to the tree is unknown: the sender is not passed on.
    m_modalRan = false;
    msg.pSender = nullptr;
  }
  // The base class comes last, after the window's own handler has acted.
  WindowImplBase::Notify(msg);
}

void CMainWnd::OnClick(TNotifyUI&) {
  // The title buttons act once, in HandleClick.
}

// Works in three stages: controls with special treatment, names that carry a number, then the
// click table. Close, minimise, maximise and restore return at once, while the other special
// controls fall through to the later stages. Those stages use only the copied name, so they still
// work if a dialog opened on the way has destroyed the sender.
void CMainWnd::HandleClick(TNotifyUI& msg) {
  CControlUI* sender = msg.pSender;
  const CDuiString name = sender != nullptr ? sender->GetName() : CDuiString();
  if (name.CompareNoCase(L"closebtn") == 0) {
    // The close button only hides the window; the program goes on in the tray.
    CloseChildWindows();
    // Without a tray to bring it back from, a hidden window would be lost: minimise instead.
    if (!m_trayIcon.IsShownOnDesktop()) {
      DebugOutput(L"closebtn: the window is minimised, not hidden: " + m_trayIcon.DesktopProblem());
      ::ShowWindow(GetHWND(), SW_MINIMIZE);
      return;
    }
    ShowWindow(false, true);
    return;
  }
  if (name.CompareNoCase(L"nodevice_ok_btn") == 0) {
    ShowWindow(false, true);
  } else if (name.CompareNoCase(L"control_light_status") == 0) {
    ToggleLightControl(sender);
  } else if (sender != nullptr && sender == m_minBtn) {
    // The title buttons go through the system command, so the window changes state the same way as
    // from its system menu.
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    return;
  } else if (sender != nullptr && sender == m_maxBtn) {
    SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    return;
  } else if (sender != nullptr && sender == m_restoreBtn) {
    SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    return;
  } else if (sender != nullptr && sender == m_skinBtn) {
    OpenSkinFrame();
  } else if (sender != nullptr && sender == m_setBtn) {
    ShowSetWnd(false);
  }
  std::wstring prefix;
  long n = -1;
  if (SplitControlName(name, prefix, n)) {
    // For example, "btn_color_3" gives the prefix "btn_color_" and n = 3, and so opens
    // ShowColorPallet(3).
    if (PrefixIs(prefix, L"btn_color_")) ShowColorPallet(static_cast<int>(n));
    if (PrefixIs(prefix, L"key_")) {
      OnKeyButtonClick(static_cast<int>(n));
      // Stored after OnKeyButtonClick, so during that call m_selectedKey still holds the key
      // chosen before.
      m_selectedKey = static_cast<int>(n);
    } else if (PrefixIs(prefix, L"color_option_")) {
      OnColorOptionClick(static_cast<int>(n));
    }
  }
  (void)RunFirstMatch(*this, name, std::begin(kClickActions), std::end(kClickActions));
}

// Does nothing unless the current device reports the keyboard type and its page really is a
// keyboard object; with no device shown and selected, GetCurrentDevice gives null and the method
// ends.
void CMainWnd::OnResetRepeatTest() {
  CLumoraUSBDevice* device = GetCurrentDevice();
  if (device == nullptr || device->GetDeviceType() != static_cast<int>(DeviceKind::kKeyboard)) return;
  if (auto* keyboard = dynamic_cast<CLumoraKeyboardDevice*>(device)) keyboard->ClearRepeatTest();
}

// Flips the flag between 0 and 1, then tells other programs, the button and the lighting code in
// that order, all with the new value. A null button just leaves the label alone.
void CMainWnd::ToggleLightControl(CControlUI* button) {
  m_lightControlEnabled = m_lightControlEnabled != 0 ? 0 : 1;
  // A variable and not a constant because BroadcastSystemMessageW also writes to it: on return it
  // holds the recipients that were reached.
  DWORD recipients = BSM_APPLICATIONS;
  // BSF_POSTMESSAGE posts the message, so a program that is busy or hung cannot hold up this
  // window.
  BroadcastSystemMessageW(BSF_POSTMESSAGE, &recipients, LightControlClaimMsg, 1,
                          static_cast<LPARAM>(m_lightControlEnabled));
  if (button != nullptr) button->SetText(m_lightControlEnabled != 0 ? L"控制灯光" : L"不控制灯光");
  SetSoftwareLightControl(m_lightControlEnabled);
}

void CMainWnd::HandleItemSelect(CControlUI* sender) {
  const CDuiString name = sender != nullptr ? sender->GetName() : CDuiString();
  if (name.CompareNoCase(L"device_profile_combo") == 0) {
    ArmProfileSwitch(sender);
  } else {
    (void)RunFirstMatch(*this, name, std::begin(kItemSelectActions), std::end(kItemSelectActions));
  }
  // Runs after the table, so the choice is first worked out and then assigned:
  // "keyset_function_combo" calls OnKeyFunctionSelected and then OnKeySetSave.
  // "keyset_function_combo1" is not in the list and is therefore not saved here.
  for (const wchar_t* combo : kKeyFunctionCombos) {
    if (name.CompareNoCase(combo) == 0) OnKeySetSave();
  }
}

void CMainWnd::HandleItemActivate(TNotifyUI& msg) {
  if (msg.pSender != nullptr && msg.pSender->GetName().CompareNoCase(L"macro_action") == 0) ShowMacroActionMenu();
}

void CMainWnd::HandleSetFocus(TNotifyUI& msg) {
  if (msg.pSender != nullptr && msg.pSender->GetName().CompareNoCase(L"keyset_keyboard_text_edit") == 0) {
    // Sent, not posted, so the message has been handled before the focus change goes on.
    // RemoveDeviceItem sends the same message with 0 when a key assignment is broken off.
    SendMessage(WM_KEY_HOOK_MSG, 1, 0);
  }
}

void CMainWnd::HandleSelectEnd(CControlUI* sender) {
  const CDuiString name = sender != nullptr ? sender->GetName() : CDuiString();
  if (name.CompareNoCase(L"device_key_light") == 0) {
    ApplyKeyButtonSelection(sender);
  } else if (name.CompareNoCase(L"mouse_device_key_light") == 0) {
    ApplyLightButtonSelection(sender);
  }
}

void CMainWnd::HandleColorChanged(CControlUI* sender) {
  if (sender != nullptr && sender->GetName().CompareNoCase(L"deng_Color_Pallet") == 0) OnLightColorChanged();
}

// Applies a new DPI only when the root control reports its size and a display change is pending;
// ordinary resizing stops at the flag.
void CMainWnd::HandleWindowSize(CControlUI* sender) {
  if (sender == nullptr || sender->GetName().CompareNoCase(L"root") != 0) return;
  if (m_displayChanged == 0) return;
  // Cleared before the call, so a size notification raised while ApplyWindowDpi runs finds nothing
  // pending and does not start it again.
  m_displayChanged = 0;
  ApplyWindowDpi();
}

void CMainWnd::HandleTextChanged(CControlUI*) {}

// Swaps the picture that belongs to a hovered mouse button. Pointing at "key_4" looks up row 4 and
// gives the control "key1_4" the down image; leaving it puts the normal image back. Numbers
// without a row, such as 5 to 12, change nothing.
void CMainWnd::SetKeyPicture(CControlUI* sender, bool entered) {
  if (sender == nullptr) return;
  std::wstring prefix;
  long n = -1;
  if (!SplitControlName(sender->GetName(), prefix, n) || !PrefixIs(prefix, L"key_")) return;
  for (const KeyPicture& row : kKeyPictures) {
    if (row.index != n) continue;
    // Room enough for any long: the prefix takes 5 characters, the number at most 11 with its
    // sign, and the end mark one.
    wchar_t target[32];
    std::swprintf(target, 32, L"key1_%ld", n);
    CControlUI* picture = FindPageControl(target);
    if (picture == nullptr) return;
    const wchar_t* image = entered ? row.down : row.normal;
    if (n == kDpiKeyPicture) {
      // GetInterface gives an untyped pointer, or null when the control is no button, so the cast
      // is right only for the class that was asked for.
      if (auto* button = static_cast<CButtonUI*>(picture->GetInterface(L"Button"))) button->SetNormalImage(image);
    } else {
      picture->SetBkImage(image);
    }
    return;
  }
}

void CMainWnd::HandleMouseLeave(CControlUI* sender) { SetKeyPicture(sender, false); }

void CMainWnd::HandleMouseEnter(CControlUI* sender) { SetKeyPicture(sender, true); }
