#include "shell/CMainWnd.h"

#include "device/CLumoraKeyboardDevice.h"
#include "device/CLumoraMouseDevice.h"
#include "device/DeviceKind.h"
#include "platform/os/SentMessage.h"
#include "platform/ui/COptionUI.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CSliderUI.h"
#include "shell/NotifyNames.h"
#include "shell/PageValues.h"
#include "shell/SystemInputSettings.h"

#include <cwchar>
#include <string>

namespace {

struct TabRow {
  const wchar_t* name;
  int tab;
};

const TabRow kOpTabs[] = {
    {L"deng_Op_tab", 1},  {L"key_Op_tab", 2},   {L"macro_Op_tab", 3},       {L"system_Op_tab", 4},
    {L"cursor_Op_tab", 5}, {L"6533_voice_Op_tab", 6}, {L"magic_Op_tab", 7}, {L"Virtual7.1_Op_tab", 8},
};

// Edits whose change is assigned to the selected key at once.
const wchar_t* const kKeySetEdits[] = {
    L"keyset_mouseswing_num_edit",  L"keyset_mouseswing_delay_edit", L"keyset_mouseswing_speed_edit",
    L"keyset_mousewheel_num_edit",  L"keyset_mousewheel_delay_edit", L"keyset_mousewheel_speed_edit",
    L"keyset_mousefire_interval_edit", L"keyset_mousefire_num_edit", L"keyset_macro_cycle_edit",
};

bool Is(const CDuiString& name, const wchar_t* expected) { return name.CompareNoCase(expected) == 0; }

bool IsSelectedOption(CControlUI* control) {
  auto* option = control != nullptr ? static_cast<COptionUI*>(control->GetInterface(L"Option")) : nullptr;
  return option != nullptr && option->IsSelected();
}

CSliderUI* AsSlider(CControlUI* control) {
  return control != nullptr ? static_cast<CSliderUI*>(control->GetInterface(L"Slider")) : nullptr;
}

int SliderValue(CControlUI* control) {
  CSliderUI* slider = AsSlider(control);
  return slider != nullptr ? slider->GetValue() : 0;
}

std::wstring Numbered(const wchar_t* prefix, long n) {
  wchar_t name[64];
  std::swprintf(name, 64, L"%ls%ld", prefix, n);
  return name;
}

// The keyboard's six options, each one 16-bit half of its three option words.
enum class KeyboardOption { Repeat, RepeatDelay, Key6Flag, PollingRate, WFlag, WinFlag };

// The keyboard's option groups offer these indices.
constexpr long kKeyboardOptionChoices = 4;

bool IsKeyboardChoice(long n) { return n >= 0 && n < kKeyboardOptionChoices; }

CLumoraKeyboardDevice* AsKeyboard(CLumoraUSBDevice* device) {
  return device != nullptr ? dynamic_cast<CLumoraKeyboardDevice*>(device) : nullptr;
}

// Replaces one half of the words, stores them in the keyboard and its profile and saves the file.
void StoreKeyboardOption(CLumoraKeyboardDevice& keyboard, KeyboardOption option, int value) {
  KeyboardSystemWords words = keyboard.GetKeyboardOptions();
  const auto field = static_cast<int>(option);
  std::uint32_t& word = words[static_cast<std::size_t>(field / 2)];
  const std::uint32_t half = static_cast<std::uint32_t>(value < 0 ? 0 : (value > 0xFFFF ? 0xFFFF : value));
  word = field % 2 == 0 ? (word & 0xFFFF0000u) | half : (word & 0x0000FFFFu) | (half << 16);
  keyboard.SetKeyboardOptions(words[0], words[1], words[2]);
  keyboard.SaveProfile();
}

std::wstring DecimalText(int value) {
  wchar_t text[16];
  std::swprintf(text, 16, L"%d", value);
  return text;
}

}  // namespace

CLumoraUSBDevice* CMainWnd::CurrentDeviceOfKind(int kind) {
  CLumoraUSBDevice* device = GetCurrentDevice();
  return device != nullptr && device->GetDeviceType() == kind ? device : nullptr;
}

CLumoraMouseDevice* CMainWnd::CurrentMouse() {
  CLumoraUSBDevice* device = CurrentDeviceOfKind(DeviceKind::kMouse);
  return device != nullptr ? dynamic_cast<CLumoraMouseDevice*>(device) : nullptr;
}

CControlUI* CMainWnd::FindPageControl(const std::wstring& name) {
  // The four pages share control names: the current device's page is asked first.
  if (CLumoraUSBDevice* device = GetCurrentDevice()) {
    if (CControlUI* found = CPaintManagerUI::FindSubControlByName(device, name.c_str())) return found;
  }
  return m_PaintManager.FindControl(name.c_str());
}

void CMainWnd::HandleSelectChanged(CControlUI* sender) {
  if (sender == nullptr) return;
  const CDuiString name = sender->GetName();
  std::wstring prefix;
  long n = -1;
  if (SplitControlName(name, prefix, n)) SelectChangedByPrefix(sender, prefix, n);
  if (Is(name, L"pointer_precision_check")) {
    if (CurrentMouse() != nullptr) {
      // FIXME: the mouse's options and profile take the flag once the mouse offers them (issue 19).
      (void)SetPointerPrecision(IsSelectedOption(sender) ? 1 : 0);
    }
  } else if (Is(name, L"scrolls_page_check")) {
    if (CurrentMouse() != nullptr) {
      // FIXME: the mouse's scroll options and profile take these once the mouse offers them (issue 19).
      WheelScrollLinesValue.store(WheelLinesFor(IsSelectedOption(sender), SliderValue(FindPageControl(L"scroll_speed_slider"))));
      (void)StartSettingThread(&WheelScrollLinesThread);
    }
  } else if (Is(name, L"winlockflag_option") || Is(name, L"wflag_option") || Is(name, L"6flag_option")) {
    if (CLumoraKeyboardDevice* keyboard = AsKeyboard(CurrentDeviceOfKind(DeviceKind::kKeyboard))) {
      if (Is(name, L"winlockflag_option")) {
        StoreKeyboardOption(*keyboard, KeyboardOption::WinFlag, keyboard->IsWinLock());
      } else if (Is(name, L"wflag_option")) {
        StoreKeyboardOption(*keyboard, KeyboardOption::WFlag, keyboard->IsWFlag());
      } else {
        StoreKeyboardOption(*keyboard, KeyboardOption::Key6Flag, keyboard->Is6Flag());
      }
      // The flags travel in the keyboard's stored light record.
      (void)keyboard->WriteLightSettings(0, 0, 1, ScreenWidth, ScreenHeight);
    }
  }
  SelectChangedByName(name);
}

void CMainWnd::SelectChangedByPrefix(CControlUI* sender, const std::wstring& prefix, long n) {
  const int index = static_cast<int>(n);
  if (PrefixIs(prefix, L"DPI_enable_check_")) {
    if (CurrentMouse() == nullptr || !IsDpiStageNumber(n)) return;
    const int enabled = IsSelectedOption(sender) ? 1 : 0;
    // FIXME: the mouse shows its stage count and stores the stage once it offers them (issue 19).
    ApplyDpiEnableToFilter(index + enabled - 3);
  } else if (PrefixIs(prefix, L"polling_rate_option_")) {
    if (CurrentMouse() != nullptr) {
      // FIXME: the mouse stores its report rate once it offers it (issue 19).
      ApplyMousePollingRate(index);
    } else if (CLumoraKeyboardDevice* keyboard = AsKeyboard(CurrentDeviceOfKind(DeviceKind::kKeyboard))) {
      if (!IsKeyboardChoice(n)) return;
      keyboard->SetPollingRateOption(index);
      StoreKeyboardOption(*keyboard, KeyboardOption::PollingRate, index);
      // The report rate travels in the keyboard's stored light record.
      (void)keyboard->WriteLightSettings(0, 0, 1, ScreenWidth, ScreenHeight);
    }
  } else if (PrefixIs(prefix, L"repeat_delay_check_")) {
    CLumoraKeyboardDevice* keyboard = AsKeyboard(CurrentDeviceOfKind(DeviceKind::kKeyboard));
    if (keyboard == nullptr || !IsKeyboardChoice(n)) return;
    keyboard->SetRepeatDelayOption(index);
    StoreKeyboardOption(*keyboard, KeyboardOption::RepeatDelay, index);
    (void)SetKeyboardDelay(static_cast<UINT>(index));
  } else if (PrefixIs(prefix, L"mouse_device_seting_option_")) {
    SelectMouseSettingsPage(index);
  } else if (PrefixIs(prefix, L"shoot_gun_op_")) {
    OnShootGunSelected(index);
  } else if (PrefixIs(prefix, L"bullet_op_")) {
    OnShootBulletSelected(index);
  } else if (PrefixIs(prefix, L"magic_option_")) {
    OnMagicVoiceSelected(index);
  } else if (PrefixIs(prefix, L"6533_eq_option_")) {
    OnEqPresetSelected(index);
  } else if (PrefixIs(prefix, L"key_ComBox_check_")) {
    OnKeyComboCheck(index);
  }
}

void CMainWnd::SelectChangedByName(const CDuiString& name) {
  if (Is(name, L"device_select")) {
    OnDeviceSelected();
    return;
  }
  for (const TabRow& row : kOpTabs) {
    if (Is(name, row.name)) {
      SelectProfileOpTab(row.tab);
      return;
    }
  }
  if (Is(name, L"deng_FXL_check")) {
    OnLightDirectionCheck(1);
  } else if (Is(name, L"deng_FXR_check")) {
    OnLightDirectionCheck(0);
  } else if (Is(name, L"deng_7color_check")) {
    OnSevenColorCheck();
  } else if (Is(name, L"bullet_x_check")) {
    OnShootXCheck();
  } else if (Is(name, L"bullet_y_check")) {
    OnShootYCheck();
  } else if (Is(name, L"magic_enable_option")) {
    OnMagicVoiceEnable();
  } else if (Is(name, L"6533_MicIn_option")) {
    OnHeadsetMuteCheck();
  } else if (Is(name, L"6533_MicMoniter_option")) {
    OnMicMuteCheck();
  }
}

void CMainWnd::HandleValueChanged(CControlUI* sender) {
  if (sender == nullptr) return;
  const CDuiString name = sender->GetName();
  std::wstring prefix;
  long n = -1;
  if (SplitControlName(name, prefix, n)) {
    if (PrefixIs(prefix, L"DPI_slider_")) {
      if (CurrentMouse() != nullptr && IsDpiStageNumber(n)) {
        // FIXME: the mouse shows and stores the stage's code once it offers it (issue 19).
        ApplyDpiToFilters(static_cast<int>(n), SliderValue(sender));
      }
    } else if (PrefixIs(prefix, L"6533_eq_hz_slider_")) {
      OnEqSliderChanged(static_cast<int>(n));
    }
  }
  if (Is(name, L"pointer_speed_slider")) {
    if (CurrentMouse() == nullptr) return;
    // FIXME: the mouse's options and profile take the speed once the mouse offers them (issue 19).
    MouseSpeedValue.store(MouseSpeedForSlider(SliderValue(sender)));
    (void)StartSettingThread(&MouseSpeedThread);
  } else if (Is(name, L"scroll_speed_slider")) {
    if (CurrentMouse() == nullptr) return;
    // Moving the speed ends scrolling by page.
    if (auto* byPage = static_cast<COptionUI*>(
            FindPageControl(L"scrolls_page_check") ? FindPageControl(L"scrolls_page_check")->GetInterface(L"Option")
                                                   : nullptr)) {
      byPage->Selected(false, false);
    }
    WheelScrollLinesValue.store(WheelLinesFor(false, SliderValue(sender)));
    (void)StartSettingThread(&WheelScrollLinesThread);
  } else if (Is(name, L"double_click_slider")) {
    if (CurrentMouse() == nullptr) return;
    CSliderUI* slider = AsSlider(sender);
    if (slider != nullptr) (void)SetDoubleClickTime(DoubleClickTimeMs(slider->GetMaxValue(), slider->GetValue()));
  } else if (Is(name, L"repeat_rate_slider")) {
    CLumoraKeyboardDevice* keyboard = AsKeyboard(CurrentDeviceOfKind(DeviceKind::kKeyboard));
    if (keyboard == nullptr) return;
    const int rate = keyboard->GetRepeatRate();
    StoreKeyboardOption(*keyboard, KeyboardOption::Repeat, rate);
    (void)SetKeyboardSpeed(static_cast<UINT>(rate < 0 ? 0 : rate));
  } else if (Is(name, L"deng_light_slider")) {
    OnLightBrightnessChanged();
  } else if (Is(name, L"deng_speed_slider")) {
    OnLightSpeedChanged();
  } else if (Is(name, L"6533_MicIn_slider")) {
    OnHeadsetVolumeChanged();
  } else if (Is(name, L"6533_MicMoniter_slider")) {
    OnMicVolumeChanged();
  }
}

void CMainWnd::HandleMoveValueChanged(CControlUI* sender) {
  if (sender == nullptr) return;
  std::wstring prefix;
  long n = -1;
  if (!SplitControlName(sender->GetName(), prefix, n)) return;
  if (PrefixIs(prefix, L"qorix_DPI_slider_")) {
    if (CControlUI* edit = FindPageControl(Numbered(L"qorix_DPI_edit_", n))) {
      edit->SetText(DecimalText(SliderValue(sender)).c_str());
    }
  } else if (PrefixIs(prefix, L"DPI_slider_")) {
    // FIXME: the mouse's stage edit follows the drag once the mouse offers it (issue 19).
  }
}

void CMainWnd::HandleKillFocus(CControlUI* sender) {
  if (sender == nullptr) return;
  const CDuiString name = sender->GetName();
  std::wstring prefix;
  long n = -1;
  if (SplitControlName(name, prefix, n)) {
    if (PrefixIs(prefix, L"qorix_DPI_edit_")) {
      const int value = ClampQorixDpi(sender->GetText().Str());
      sender->SetText(DecimalText(value).c_str());
      if (CSliderUI* slider = AsSlider(FindPageControl(Numbered(L"qorix_DPI_slider_", n)))) slider->SetValue(value);
    } else if (PrefixIs(prefix, L"DPI_edit_")) {
      StoreTypedDpi(sender, n);
    }
  }
  if (Is(name, L"deng_edit_R")) {
    OnRedEditKillFocus();
  } else if (Is(name, L"deng_edit_G")) {
    OnGreenEditKillFocus();
  } else if (Is(name, L"deng_edit_B")) {
    OnBlueEditKillFocus();
  } else if (Is(name, L"keyset_keyboard_text_edit")) {
    SendMessage(WM_KEY_HOOK_MSG, 0, 0);
  } else if (Is(name, L"bullet_x_eidt") || Is(name, L"bullet_y_eidt") || Is(name, L"bullet_delay_eidt")) {
    OnShootBulletSave();
  } else if (Is(name, L"macro_delay")) {
    SaveSelectedMacro();
  }
  for (const wchar_t* edit : kKeySetEdits) {
    if (Is(name, edit)) OnKeySetSave();
  }
}

void CMainWnd::StoreTypedDpi(CControlUI* edit, long n) {
  CLumoraMouseDevice* mouse = CurrentMouse();
  if (mouse == nullptr || !IsDpiStageNumber(n)) return;
  const long typed = std::wcstol(edit->GetText().GetData(), nullptr, 10);
  const std::optional<int> code = DpiCodeForTyped(static_cast<int>(typed), DpiScaleOf(mouse->GetInfoBlock()));
  if (!code) return;
  // FIXME: the mouse shows the code on its slider and stores the stage once it offers it (issue 19).
  ApplyDpiToFilters(static_cast<int>(n), *code);
}

void CMainWnd::ApplyDpiToFilters(int stage, int code) {
  CLumoraMouseDevice* mouse = CurrentMouse();
  if (mouse == nullptr) return;
  const DpiFilterWrite write =
      PlanDpiFilterWrite(stage, code, mouse->ProfileData().GetActiveDpiStage(), DpiScaleOf(mouse->GetInfoBlock()));
  SendDpiToFilters(stage, write);
}

void CMainWnd::SendDpiToFilters(int, const DpiFilterWrite&) {
  // FIXME: the input filter's speed scale and the HID filter's stage code are written once the
  // mouse's filter channels exist (issue 19).
}

void CMainWnd::ApplyDpiEnableToFilter(int) {
  // FIXME: the HID filter's register 0x08 is written once the mouse's filter channel exists (issue 19).
}

void CMainWnd::ApplyMousePollingRate(int) {
  // FIXME: the input filter's report rate is written once the mouse's filter channel exists (issue 19).
}

void CMainWnd::ShowColorPallet(int stage) {
  CLumoraMouseDevice* mouse = CurrentMouse();
  if (mouse == nullptr || !IsDpiStageNumber(stage)) return;
  const ColorDialogResult chosen = RunColorDialog(stage);
  m_modalRan = true;
  // An unplug during the dialog can make another device current or end this one.
  if (!chosen.confirmed || CurrentMouse() != mouse || !mouse->IsCommandChannelOpen()) return;
  if (chosen.colorIndex < 0 || chosen.colorIndex > kMaxColorIndex) return;
  if (CControlUI* button = FindPageControl(Numbered(L"btn_color_", stage))) button->SetBkColor(chosen.color);
  // FIXME: the mouse's stage list, the sensor's colour register and the profile take the colour
  // once the mouse offers them (issue 19).
}

CMainWnd::ColorDialogResult CMainWnd::RunColorDialog(int) {
  // FIXME: the DPI colour dialog comes with the small windows (issue 21); until then nothing is chosen.
  return {};
}
