/*
 * Turns changes of the page controls into settings that are kept in the current device and its
 * profile and then applied to the device or to Windows. The selection, value, drag and focus
 * handlers dispatch on the control's name, and a name ending in a number is first split into a
 * prefix and an index. Most values are read back through the device object, packed two to a 32-bit
 * word or put into a DPI stage, and saved before they are applied. The device is looked up by kind
 * for each event, so an event that needs another kind changes nothing. Drag events only refresh
 * the controls; storing waits for the final value.
 */
#include "shell/CMainWnd.h"

#include "device/CLumoraKeyboardDevice.h"
#include "device/CLumoraMouseDevice.h"
#include "device/DeviceKind.h"
#include "platform/os/SentMessage.h"
#include "platform/os/WindowState.h"
#include "platform/ui/COptionUI.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CSliderUI.h"
#include "shell/CDpiColorSetWnd.h"
#include "shell/NotifyNames.h"
#include "shell/PageValues.h"
#include "shell/SystemInputSettings.h"

#include <algorithm>
#include <cwchar>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

struct TabRow {
  const wchar_t* name;
  int tab;
};

// The tab numbers start at 1 and are what SelectProfileOpTab receives.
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

// Compares without regard to case, so names that differ only in case count as the same control.
bool Is(const CDuiString& name, const wchar_t* expected) { return name.CompareNoCase(expected) == 0; }

CSliderUI* AsSlider(CControlUI* control) {
  return control != nullptr ? static_cast<CSliderUI*>(control->GetInterface(L"Slider")) : nullptr;
}

// A missing control and one that is no slider both read as 0, which callers cannot tell from a
// slider standing at 0.
int SliderValue(CControlUI* control) {
  CSliderUI* slider = AsSlider(control);
  return slider != nullptr ? slider->GetValue() : 0;
}

// Builds the name of a numbered control, for example qorix_DPI_edit_ and 2 give qorix_DPI_edit_2.
// Prefix, number and closing zero must fit in 64 characters.
std::wstring Numbered(const wchar_t* prefix, long n) {
  wchar_t name[64];
  std::swprintf(name, 64, L"%ls%ld", prefix, n);
  return name;
}

// The keyboard's six options, each one 16-bit half of its three option words.
enum class KeyboardOption { Repeat, RepeatDelay, Key6Flag, PollingRate, WFlag, WinFlag };

// The keyboard's option groups offer these indices.
constexpr long kKeyboardOptionChoices = 4;

// Accepts 0 to 3. It is asked before an index taken from a control name reaches the keyboard or
// its profile.
bool IsKeyboardChoice(long n) { return n >= 0 && n < kKeyboardOptionChoices; }

CLumoraKeyboardDevice* AsKeyboard(CLumoraUSBDevice* device) {
  return device != nullptr ? dynamic_cast<CLumoraKeyboardDevice*>(device) : nullptr;
}

// Replaces one half of the words, stores them in the keyboard and its profile and saves the file.
void StoreKeyboardOption(CLumoraKeyboardDevice& keyboard, KeyboardOption option, int value) {
  // All three words are read first, so the five options not being changed are written back as they
  // were.
  KeyboardSystemWords words = keyboard.GetKeyboardOptions();
  const auto field = static_cast<int>(option);
  // The enumerator's position gives the place: half of it, rounded down, is the word, and an even
  // position is the low half, an odd one the high half. RepeatDelay is 1, so it is the high half
  // of word 0; PollingRate is 3, the high half of word 1. Reordering the enumerators would move
  // the stored values.
  std::uint32_t& word = words[static_cast<std::size_t>(field / 2)];
  // Limited to 16 bits so that a value cannot spill into the option sharing its word: -5 is stored
  // as 0 and 70000 as 65535.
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

// The mouse's six option values, two 16-bit values to a word, in this order.
enum MouseOption : std::size_t {
  // The position decides where a value is stored, so the order must not change: the first two
  // share word 0, the next two word 1 and the last two word 2.
  kDoubleClickSpeed,
  kPointerSpeed,
  kPointerPrecision,
  kScrollByPage,
  kScrollSpeed,
  kReportRate,
};

// Replaces the given option values, stores the record in the mouse and its profile and saves it.
void StoreMouseOptions(CLumoraMouseDevice& mouse, std::initializer_list<std::pair<MouseOption, int>> values) {
  // Starts from the current words, so options not in the list keep their values. Several values
  // can be given together and cost one save.
  CLumoraMouseDevice::MouseSystemWords words = mouse.GetMouseOptions();
  for (const auto& [option, value] : values) {
    // An even option sits in the low 16 bits and an odd one in the high 16. kReportRate is 5, so a
    // value of 3 goes to word 2 shifted by 16, and kScrollSpeed in the low half of that word is
    // untouched.
    const unsigned shift = (option % 2) * 16;
    std::uint32_t& word = words[option / 2];
    // Clears the option's own half before setting it. The value is cut to its low 16 bits, not
    // limited, so -1 would be stored as 65535.
    word = (word & ~(0xFFFFu << shift)) | ((static_cast<std::uint32_t>(value) & 0xFFFFu) << shift);
  }
  mouse.SetMouseOptions(words);
  mouse.SaveProfile();
}

// Changes one stage of the mouse's list (extended with zeroed stages up to it) and writes the
// list back; the caller saves the profile.
template <typename Change>
void ChangeDpiStage(CLumoraMouseDevice& mouse, int stage, Change change) {
  std::vector<DpiStage> stages = mouse.GetDpiStages();
  // With two stages in the list and stage 4 asked for, the list grows to five and stages 2 to 4
  // start zeroed. The stage must not be negative, which callers ensure with IsDpiStageNumber.
  if (stages.size() <= static_cast<std::size_t>(stage)) stages.resize(static_cast<std::size_t>(stage) + 1, DpiStage{});
  change(stages[static_cast<std::size_t>(stage)]);
  mouse.SetDpiStages(std::move(stages));
}

// Stores the code as the stage's X value and saves the profile. The cast keeps only the low 16
// bits, so a caller with a wider value has to limit it first, as StoreTypedDpi does.
void StoreStageCode(CLumoraMouseDevice& mouse, int stage, int code) {
  ChangeDpiStage(mouse, stage, [code](DpiStage& s) { s.SetDpiX(static_cast<std::uint16_t>(code)); });
  mouse.SaveProfile();
}

// The sensor knows three or four stages in use: 0 and 1 are the only counts it takes.
constexpr int kThreeStages = 0;
constexpr int kFourStages = 1;
// The colour dialog opens beside the pointer.
constexpr int kDialogOffset = 20;
// The size at creation; RunColorDialog measures the window again once its DPI is set.
constexpr int kDialogWidth = 800;
constexpr int kDialogHeight = 572;

}  // namespace

// Gives null both when no device is current and when the current one is of another kind, so
// callers need a single test.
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

// A name passes through up to three steps: the numbered prefixes, the names handled here and then
// SelectChangedByName. The steps are not exclusive; a name handled in one is still offered to the
// next and simply matches nothing there.
void CMainWnd::HandleSelectChanged(CControlUI* sender) {
  if (sender == nullptr) return;
  const CDuiString name = sender->GetName();
  std::wstring prefix;
  long n = -1;
  if (SplitControlName(name, prefix, n)) SelectChangedByPrefix(sender, prefix, n);
  if (Is(name, L"pointer_precision_check")) {
    if (CLumoraMouseDevice* mouse = CurrentMouse()) {
      const int precise = mouse->IsPointerPrecision();
      StoreMouseOptions(*mouse, {{kPointerPrecision, precise}});
      (void)SetPointerPrecision(precise);
    }
  } else if (Is(name, L"scrolls_page_check")) {
    if (CLumoraMouseDevice* mouse = CurrentMouse()) {
      // Both scroll values are read before SetScrollOptions sets them together, and both go into
      // one save.
      const int speed = mouse->GetScrollSpeed();
      const int byPage = mouse->IsScrollByPage();
      mouse->SetScrollOptions(byPage, speed);
      StoreMouseOptions(*mouse, {{kScrollByPage, byPage}, {kScrollSpeed, speed}});
      // The value is published before the thread is started, so the thread finds this choice and
      // not the one before it.
      WheelScrollLinesValue.store(WheelLinesFor(byPage != 0, speed));
      (void)StartSettingThread(&WheelScrollLinesThread);
    }
  } else if (Is(name, L"winlockflag_option") || Is(name, L"wflag_option") || Is(name, L"6flag_option")) {
    if (CLumoraKeyboardDevice* keyboard = AsKeyboard(CurrentDeviceOfKind(DeviceKind::kKeyboard))) {
      // The three flags share this branch because each store is followed by the same light record
      // write, which must come after it to carry the new flag.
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

void CMainWnd::SelectChangedByPrefix(CControlUI*, const std::wstring& prefix, long n) {
  const int index = static_cast<int>(n);
  if (PrefixIs(prefix, L"DPI_enable_check_")) {
    CLumoraMouseDevice* mouse = CurrentMouse();
    // The number comes from a control's name, so it is checked before it is used as an index into
    // the stage list.
    if (mouse == nullptr || !IsDpiStageNumber(n)) return;
    const int enabled = mouse->IsDpiStageEnabled(index);
    mouse->ShowDpiStageCount(index, enabled);
    ChangeDpiStage(*mouse, index, [enabled](DpiStage& s) { s.active = static_cast<std::uint8_t>(enabled); });
    mouse->SaveProfile();
    // Turns a check into the sensor's count code. Checking stage 2 gives 2 + 1 - 3 = 0, three
    // stages; checking stage 3 gives 1, four stages, and clearing it gives 0 again. Checking stage
    // 0 gives -2, which ApplyDpiEnableToFilter drops.
    ApplyDpiEnableToFilter(index + enabled - 3);
  } else if (PrefixIs(prefix, L"polling_rate_option_")) {
    // Mouse and keyboard pages share this prefix. There is one current device and it has one kind,
    // so at most one of the two branches runs.
    if (CLumoraMouseDevice* mouse = CurrentMouse()) {
      mouse->SetPollingRateOption(index);
      StoreMouseOptions(*mouse, {{kReportRate, index}});
      ApplyMousePollingRate(index);
    } else if (CLumoraKeyboardDevice* keyboard = AsKeyboard(CurrentDeviceOfKind(DeviceKind::kKeyboard))) {
      // An index outside the choices leaves before the page, the profile or the keyboard is
      // changed.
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
  // The first matching row ends the search and the method, so the names below are compared only
  // for controls that are no tab.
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

// Handles a slider's final value: it is stored in the profile and applied, unlike the values that
// pass through HandleMoveValueChanged during a drag.
void CMainWnd::HandleValueChanged(CControlUI* sender) {
  if (sender == nullptr) return;
  const CDuiString name = sender->GetName();
  std::wstring prefix;
  long n = -1;
  if (SplitControlName(name, prefix, n)) {
    if (PrefixIs(prefix, L"DPI_slider_")) {
      CLumoraMouseDevice* mouse = CurrentMouse();
      if (mouse != nullptr && IsDpiStageNumber(n)) {
        const int stage = static_cast<int>(n);
        const int code = mouse->GetDpiSlider(stage);
        // Setting the code just read looks redundant, but SetDpiSlider is also what makes the
        // stage's edit follow the slider.
        mouse->SetDpiSlider(stage, code);
        StoreStageCode(*mouse, stage, code);
        ApplyDpiToFilters(stage, code);
      }
    } else if (PrefixIs(prefix, L"6533_eq_hz_slider_")) {
      OnEqSliderChanged(static_cast<int>(n));
    }
  }
  if (Is(name, L"pointer_speed_slider")) {
    CLumoraMouseDevice* mouse = CurrentMouse();
    if (mouse == nullptr) return;
    const int speed = mouse->GetPointerSpeed();
    // The profile keeps the slider's own value, while the system gets the speed converted from it,
    // so the slider can be restored exactly.
    StoreMouseOptions(*mouse, {{kPointerSpeed, speed}});
    MouseSpeedValue.store(MouseSpeedForSlider(speed));
    (void)StartSettingThread(&MouseSpeedThread);
  } else if (Is(name, L"scroll_speed_slider")) {
    CLumoraMouseDevice* mouse = CurrentMouse();
    if (mouse == nullptr) return;
    // Moving the speed ends scrolling by page.
    const int speed = mouse->GetScrollSpeed();
    // The page is changed before the record is stored, so the check for scrolling by page and the
    // saved value both end up off.
    mouse->SetScrollOptions(0, speed);
    StoreMouseOptions(*mouse, {{kScrollByPage, 0}, {kScrollSpeed, speed}});
    WheelScrollLinesValue.store(WheelLinesFor(false, speed));
    (void)StartSettingThread(&WheelScrollLinesThread);
  } else if (Is(name, L"double_click_slider")) {
    CLumoraMouseDevice* mouse = CurrentMouse();
    if (mouse == nullptr) return;
    const int speed = mouse->GetDoubleClickSpeed();
    // The slider's position is what is saved; the milliseconds for Windows are worked out from it
    // and from the slider's maximum.
    StoreMouseOptions(*mouse, {{kDoubleClickSpeed, speed}});
    (void)SetDoubleClickTime(DoubleClickTimeMs(mouse->GetDoubleClickMax(), speed));
  } else if (Is(name, L"repeat_rate_slider")) {
    CLumoraKeyboardDevice* keyboard = AsKeyboard(CurrentDeviceOfKind(DeviceKind::kKeyboard));
    if (keyboard == nullptr) return;
    const int rate = keyboard->GetRepeatRate();
    // A negative rate is stored as 0 and reaches Windows as 0 too, so the profile and the system
    // agree.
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
  // Only numbered controls matter during a drag, so other names leave here.
  if (!SplitControlName(sender->GetName(), prefix, n)) return;
  if (PrefixIs(prefix, L"qorix_DPI_slider_")) {
    // The slider and its edit carry the same number, so qorix_DPI_slider_2 writes to
    // qorix_DPI_edit_2.
    if (CControlUI* edit = FindPageControl(Numbered(L"qorix_DPI_edit_", n))) {
      edit->SetText(DecimalText(SliderValue(sender)).c_str());
    }
  } else if (PrefixIs(prefix, L"DPI_slider_")) {
    // The edit follows the drag; the stage is stored when the slider is let go.
    CLumoraMouseDevice* mouse = CurrentMouse();
    if (mouse != nullptr && IsDpiStageNumber(n)) mouse->SetDpiSlider(static_cast<int>(n), SliderValue(sender));
  }
}

void CMainWnd::HandleKillFocus(CControlUI* sender) {
  if (sender == nullptr) return;
  const CDuiString name = sender->GetName();
  std::wstring prefix;
  long n = -1;
  if (SplitControlName(name, prefix, n)) {
    if (PrefixIs(prefix, L"qorix_DPI_edit_")) {
      // The typed text is replaced by the limited value and the slider is set to the same number,
      // so the two cannot differ once the edit loses focus.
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
    // Sent, not posted, so the message has been handled before this method goes on.
    SendMessage(WM_KEY_HOOK_MSG, 0, 0);
  } else if (Is(name, L"bullet_x_eidt") || Is(name, L"bullet_y_eidt") || Is(name, L"bullet_delay_eidt")) {
    OnShootBulletSave();
  } else if (Is(name, L"macro_delay")) {
    SaveSelectedMacro();
  }
  // Runs for each name, outside the chain above. The edits in the list have distinct names, so one
  // loss of focus saves at most once.
  for (const wchar_t* edit : kKeySetEdits) {
    if (Is(name, edit)) OnKeySetSave();
  }
}

void CMainWnd::StoreTypedDpi(CControlUI*, long n) {
  CLumoraMouseDevice* mouse = CurrentMouse();
  if (mouse == nullptr || !IsDpiStageNumber(n)) return;
  const int stage = static_cast<int>(n);
  // The text is read through the mouse by stage number, not from the sender. Text that gives no
  // code leaves the stage, the slider and the sensor as they were.
  const std::optional<int> typed = DpiCodeForTyped(mouse->GetDpiEdit(stage), DpiScaleOf(mouse->GetInfoBlock()));
  if (!typed) return;
  // The stage record holds the code in 16 bits.
  const int code = std::clamp(*typed, 0, 0xFFFF);
  mouse->SetDpiSlider(stage, code);
  StoreStageCode(*mouse, stage, code);
  ApplyDpiToFilters(stage, code);
}

void CMainWnd::ApplyDpiToFilters(int stage, int code) {
  CLumoraMouseDevice* mouse = CurrentMouse();
  if (mouse == nullptr) return;
  // The plan takes the active stage as well as the changed one, because the result may include a
  // speed scale besides the stage's sensor code.
  const DpiFilterWrite write =
      PlanDpiFilterWrite(stage, code, mouse->ProfileData().GetActiveDpiStage(), DpiScaleOf(mouse->GetInfoBlock()));
  SendDpiToFilters(stage, write);
}

void CMainWnd::SendDpiToFilters(int stage, const DpiFilterWrite& write) {
  CLumoraMouseDevice* mouse = CurrentMouse();
  if (mouse == nullptr) return;
  // An empty speed scale leaves the one in force alone; the stage's code is written in either
  // case.
  if (write.speedScale) (void)mouse->InputChannel().SetSpeedScale(*write.speedScale);
  (void)mouse->HidChannel().WriteStageDpi(stage, write.sensorCode);
}

void CMainWnd::ApplyDpiEnableToFilter(int value) {
  CLumoraMouseDevice* mouse = CurrentMouse();
  // The first stages' checks give values that are no stage count: the sensor keeps its count.
  if (mouse == nullptr || (value != kThreeStages && value != kFourStages)) return;
  (void)mouse->HidChannel().SetReg08Mode(value);
}

void CMainWnd::ApplyMousePollingRate(int index) {
  CLumoraMouseDevice* mouse = CurrentMouse();
  // A negative index stops here, because the cast to unsigned would turn -1 into 4294967295.
  if (mouse == nullptr || index < 0) return;
  (void)mouse->InputChannel().SetReportRate(static_cast<unsigned>(index));
}

void CMainWnd::ShowColorPallet(int stage) {
  CLumoraMouseDevice* mouse = CurrentMouse();
  if (mouse == nullptr || !IsDpiStageNumber(stage)) return;
  const ColorDialogResult chosen = RunColorDialog(stage);
  m_modalRan = true;
  // An unplug during the dialog can make another device current or end this one.
  if (!chosen.confirmed || CurrentMouse() != mouse || !mouse->IsCommandChannelOpen()) return;
  // Checked before the index is narrowed to a byte below, where 256 would pass as 0.
  if (chosen.colorIndex < 0 || chosen.colorIndex > kMaxColorIndex) return;
  // The colour is packed as red, green and blue from the high byte down, and each cast keeps the
  // low 8 bits. 0xFF8000 gives red 255, green 128 and blue 0.
  const auto red = static_cast<std::uint8_t>(chosen.color >> 16);
  const auto green = static_cast<std::uint8_t>(chosen.color >> 8);
  const auto blue = static_cast<std::uint8_t>(chosen.color);
  mouse->SetButtonColor(stage, chosen.color);
  ChangeDpiStage(*mouse, stage, [&](DpiStage& s) {
    s.colorIndex = static_cast<std::uint8_t>(chosen.colorIndex);
    s.red = red;
    s.green = green;
    s.blue = blue;
  });
  (void)mouse->WriteStageColorIndex(stage, chosen.colorIndex);
  // The stage in use shows its colour on the mouse.
  if (mouse->ReadSensorStage() == stage) {
    // Starts from the mouse's present light state and replaces only the colour, so the rest of the
    // light setting is carried over.
    LightSetting light = mouse->GetLightState();
    light.red = red;
    light.green = green;
    light.blue = blue;
    std::uint32_t word0 = 0;
    std::uint32_t word1 = 0;
    std::uint32_t word2 = 0;
    light.ToWords(word0, word1, word2);
    mouse->SetLightSetting(word0, word1, word2);
  }
  // ChangeDpiStage leaves saving to its caller, so this one save follows both the stage's record
  // and the light setting.
  mouse->SaveProfile();
}

CMainWnd::ColorDialogResult CMainWnd::RunColorDialog(int) {
  CDpiColorSetWnd dialog;
  if (dialog.Create(GetHWND(), L"PalletDialog", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, kDialogWidth,
                    kDialogHeight) == nullptr) {
    // A dialog that could not be made reads as not confirmed, so ShowColorPallet changes nothing.
    return {};
  }
  dialog.SetDPI(m_dpi);
  int width = 0;
  int height = 0;
  // Read after SetDPI, so the move keeps the scaled size instead of the size given at creation.
  GetWindowSize(dialog.GetHWND(), width, height);
  // The pointer's last place over this window stands for the cursor position.
  POINT cursor = m_PaintManager.GetMousePos();
  ClientToScreen(GetHWND(), &cursor);
  // The dialog's corner goes 20 left of the pointer and 20 below it: a pointer at 500, 300 on the
  // screen puts it at 480, 320.
  MoveWindow(dialog.GetHWND(), cursor.x - kDialogOffset, cursor.y + kDialogOffset, width, height, TRUE);
  const bool confirmed = dialog.ShowModal() == 1;
  // The selection is read while the dialog object still exists; it goes away when this method
  // returns.
  return {confirmed, dialog.GetSelectedColor(), dialog.GetSelectedStage()};
}
