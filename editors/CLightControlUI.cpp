/*
 * Shows one set of lighting values in named child controls and enables groups of them by looking
 * up the device kind and mode in constant tables. The value controls are found by name on first
 * use and the pointer is kept in a member; when a control is missing, its setter skips the work
 * and its getter returns a fallback. SetLightData sends a whole record through the single setters
 * and then applies the layout. SetDeviceKind belongs before the calls that refresh the layout,
 * since they use the stored kind, and SetModes before selecting a mode, since it empties the
 * combo.
 */
#include "editors/CLightControlUI.h"

#include "device/DeviceKind.h"
#include "platform/ui/CColorPaletteUI.h"
#include "platform/ui/CComboUI.h"
#include "platform/ui/CListLabelElementUI.h"
#include "platform/ui/COptionUI.h"
#include "platform/ui/CSliderUI.h"

#include <cwchar>
#include <initializer_list>
#include <new>
#include <string>

namespace {

// A group's state in one row of a layout table.
enum class G : std::uint8_t { Keep, On, Off };

// Columns of a row, in this order.
const wchar_t* const kGroupNames[] = {
    L"deng_7color_check", L"deng_color_layout", L"colorpallet_layout", L"deng_light_layout",
    L"deng_speed_layout", L"deng_fx_layout",    L"colorpallet_layout1",
};
// The size of each row's group array. A row with fewer values would be padded with Keep, the zero
// value, so a name added anywhere but at the end needs a new column in every table.
constexpr std::size_t kGroupCount = std::size(kGroupNames);

// The mode list refers to an array that lives as long as the row it initialises, which is why rows
// are written as constants in place and handed out by reference.
struct LayoutRow {
  std::initializer_list<int> modes;  // empty: every other mode
  std::array<G, kGroupCount> groups;
  bool showSame;  // else the same-mode button is left as the first step set it
  bool showCustom;
};

constexpr G On = G::On;
constexpr G Off = G::Off;
constexpr G K = G::Keep;

// Mode 3, for example, disables the seven-colour check, speed and direction, enables the colour
// and light groups, and asks for the same-mode button. Only mode 8 shows the custom group. The
// last column is always Keep here; only the mouse table sets it.
const LayoutRow kKeyboardRows[] = {
    {{0, 6, 7, 10, 12, 14, 18}, {On, On, On, On, On, On, K}, false, false},
    {{1}, {Off, Off, Off, On, On, Off, K}, true, false},
    {{2, 17}, {On, On, On, On, On, Off, K}, true, false},
    {{3}, {Off, On, On, On, Off, Off, K}, true, false},
    {{4, 22, 23}, {Off, Off, Off, On, On, Off, K}, false, false},
    {{5, 9, 11, 15, 16, 19, 20, 21}, {On, On, On, On, On, Off, K}, false, false},
    {{8}, {Off, On, On, On, Off, Off, K}, false, true},
    {{13}, {Off, Off, Off, On, On, On, K}, false, false},
    {{24}, {Off, Off, Off, Off, Off, Off, K}, true, false},
    {{}, {Off, Off, Off, Off, Off, Off, K}, false, false},
};

// Modes 3 and 4 enable the last group and modes 1, 2 and 8 disable it. The other rows keep it, so
// its state then depends on the mode shown before.
const LayoutRow kMouseRows[] = {
    {{0, 5}, {On, On, On, On, On, On, K}, false, false},
    {{1}, {Off, Off, Off, On, On, Off, Off}, true, false},
    {{2}, {On, On, On, On, On, On, Off}, true, false},
    {{3}, {On, On, On, On, On, Off, On}, true, false},
    {{4}, {Off, On, On, On, Off, Off, On}, true, false},
    {{6, 7}, {Off, Off, Off, On, On, Off, K}, false, false},
    {{8}, {Off, Off, Off, Off, Off, Off, Off}, true, false},
    {{}, {Off, Off, Off, Off, Off, Off, K}, false, false},
};

// Mode 8 has the same groups as the closing row but is listed because it also asks for the
// same-mode button.
const LayoutRow kPadAndHeadsetRows[] = {
    {{0}, {On, On, On, On, On, On, K}, false, false},
    {{1}, {Off, Off, Off, On, On, Off, K}, true, false},
    {{2, 4}, {On, On, On, On, On, Off, K}, true, false},
    {{3}, {Off, On, On, On, Off, Off, K}, true, false},
    {{8}, {Off, Off, Off, Off, Off, Off, K}, true, false},
    {{}, {Off, Off, Off, Off, Off, Off, K}, false, false},
};

// The hub leaves direction and the same-mode button alone.
const LayoutRow kHubRows[] = {
    {{0, 2, 3}, {On, On, On, On, On, K, K}, false, false},
    {{1}, {Off, On, On, On, Off, K, K}, false, false},
    {{4}, {Off, Off, Off, On, On, K, K}, false, false},
    {{}, {Off, Off, Off, Off, Off, K, K}, false, false},
};

// The first row listing the mode wins. N is deduced from the table, so a table must end with its
// catch-all row; a mode of -1, meaning no selection, lands there too.
template <std::size_t N>
const LayoutRow& RowFor(const LayoutRow (&rows)[N], int mode) {
  for (const LayoutRow& row : rows) {
    for (int m : row.modes) {
      if (m == mode) return row;
    }
  }
  return rows[N - 1];
}

// Sixteen characters hold the longest 32-bit value, "-2147483648", with its terminator.
std::wstring Decimal(int value) {
  wchar_t text[16];
  std::swprintf(text, 16, L"%d", value);
  return text;
}

}  // namespace

CControlUI* CLightControlUI::CreateControl() { return new (std::nothrow) CLightControlUI(); }

LPCTSTR CLightControlUI::GetClass() const { return L"LightControl"; }

LPVOID CLightControlUI::GetInterface(LPCTSTR name) {
  if (std::wcscmp(name, L"LightControl") == 0) return this;
  return CHorizontalLayoutUI::GetInterface(name);
}

// Red 0x12, green 0x34 and blue 0x56 give 0xFF123456; the alpha byte is always full.
DWORD CLightControlUI::ArgbOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return kOpaque | (static_cast<DWORD>(red) << 16) | (static_cast<DWORD>(green) << 8) | blue;
}

// A filled cache is returned without looking at the name, so each cache member must go with one
// name only. A failed search leaves it null and is tried again on the next call.
CControlUI* CLightControlUI::Child(CControlUI*& cache, const wchar_t* name) {
  if (!cache) cache = FindSubControl(name);
  return cache;
}

CComboUI* CLightControlUI::ModeCombo() {
  CControlUI* found = Child(m_modeCombo, L"light_combo_modeSelect");
  // The cast from an untyped pointer checks nothing: the interface name asked for must match the
  // type cast to, here and in the helpers below.
  return found ? static_cast<CComboUI*>(found->GetInterface(L"Combo")) : nullptr;
}

CComboUI* CLightControlUI::CustomCombo() {
  CControlUI* found = Child(m_customCombo, L"light_combo_custommodeSelect");
  return found ? static_cast<CComboUI*>(found->GetInterface(L"Combo")) : nullptr;
}

CSliderUI* CLightControlUI::Slider(CControlUI*& cache, const wchar_t* name) {
  CControlUI* found = Child(cache, name);
  return found ? static_cast<CSliderUI*>(found->GetInterface(L"Slider")) : nullptr;
}

COptionUI* CLightControlUI::Option(CControlUI*& cache, const wchar_t* name) {
  CControlUI* found = Child(cache, name);
  return found ? static_cast<COptionUI*>(found->GetInterface(L"Option")) : nullptr;
}

CColorPaletteUI* CLightControlUI::Palette() {
  CControlUI* found = Child(m_palette, L"deng_Color_Pallet");
  return found ? static_cast<CColorPaletteUI*>(found->GetInterface(L"ColorPalette")) : nullptr;
}

// Kind 2 gives the group "light_direction_2". The layout is not refreshed here; it follows with
// the next mode or data call.
void CLightControlUI::SetDeviceKind(std::int32_t kind) {
  m_deviceKind = kind;
  CDuiString group = L"light_direction_";
  group += std::to_wstring(kind).c_str();
  if (COptionUI* left = Option(m_left, L"deng_FXL_check")) left->SetGroup(group);
  if (COptionUI* right = Option(m_right, L"deng_FXR_check")) right->SetGroup(group);
}

void CLightControlUI::SetModes(LightModeList modes) {
  CComboUI* combo = ModeCombo();
  if (!combo) return;
  combo->RemoveAll();
  for (std::size_t i = 0; i < modes.names.size(); ++i) {
    auto* row = new (std::nothrow) CListLabelElementUI();
    if (!row) return;
    row->SetFixedHeight(kModeRowHeight);
    row->SetResourceText(true);
    row->SetText(modes.names[i]);
    row->SetUserData(modes.names[i]);
    // Hidden modes still get a row, because the row index is the mode number and skipping one
    // would shift the rest. Names without a flag are hidden: three names with flags 1, 0 show only
    // the first.
    const bool shown = i < modes.showFlags.size() && modes.showFlags[i] != 0;
    row->SetVisible(shown);
    combo->Add(row);
  }
  if (CSliderUI* brightness = Slider(m_brightness, L"deng_light_slider")) {
    brightness->SetMaxValue(modes.maxBrightness);
    if (CSliderUI* speed = Slider(m_speed, L"deng_speed_slider")) speed->SetMaxValue(modes.maxSpeed);
  }
}

void CLightControlUI::SetLightData(LightParams params) {
  SelectMode(params.mode);
  SetBrightness(params.brightness);
  SetSpeed(params.speed);
  SetRedText(Decimal(params.red).c_str());
  SetGreenText(Decimal(params.green).c_str());
  SetBlueText(Decimal(params.blue).c_str());
  const DWORD color = ArgbOf(params.red, params.green, params.blue);
  SetColor(color);
  // SetColor reaches the button only when there is a palette; this call colours it either way.
  SetColorButton(color);
  SetSevenColor(params.multiColor);
  SetDirection(params.direction);
  // Repeated because SelectMode returns before its own layout update when the combo is missing.
  UpdateLayout(m_deviceKind, params.mode);
}

void CLightControlUI::SelectMode(int mode) {
  CComboUI* combo = ModeCombo();
  if (!combo) return;
  // The mode number is used directly as the row index that SetModes laid out.
  combo->SelectItem(mode, false, false);
  UpdateLayout(m_deviceKind, mode);
}

int CLightControlUI::GetModeIndex() {
  CComboUI* combo = ModeCombo();
  // A missing combo gives -1, which UpdateLayout resolves to the table's last row.
  return combo ? combo->GetCurSel() : -1;
}

void CLightControlUI::SelectCustomMode(int row) {
  if (CComboUI* combo = CustomCombo()) combo->SelectItem(row, false, false);
}

int CLightControlUI::GetCustomModeIndex() {
  CComboUI* combo = CustomCombo();
  return combo ? combo->GetCurSel() : -1;
}

void CLightControlUI::SetBrightness(int value) {
  if (CSliderUI* slider = Slider(m_brightness, L"deng_light_slider")) slider->SetValue(value);
}

int CLightControlUI::GetBrightness() {
  CSliderUI* slider = Slider(m_brightness, L"deng_light_slider");
  return slider ? slider->GetValue() : 0;
}

void CLightControlUI::SetSpeed(int value) {
  if (CSliderUI* slider = Slider(m_speed, L"deng_speed_slider")) slider->SetValue(value);
}

int CLightControlUI::GetSpeed() {
  CSliderUI* slider = Slider(m_speed, L"deng_speed_slider");
  return slider ? slider->GetValue() : 0;
}

void CLightControlUI::SetRedText(const CDuiString& text) {
  if (CControlUI* edit = Child(m_red, L"deng_edit_R")) edit->SetText(text);
}

CDuiString CLightControlUI::GetRedText() {
  CControlUI* edit = Child(m_red, L"deng_edit_R");
  return edit ? edit->GetText() : CDuiString();
}

void CLightControlUI::SetGreenText(const CDuiString& text) {
  if (CControlUI* edit = Child(m_green, L"deng_edit_G")) edit->SetText(text);
}

CDuiString CLightControlUI::GetGreenText() {
  CControlUI* edit = Child(m_green, L"deng_edit_G");
  return edit ? edit->GetText() : CDuiString();
}

void CLightControlUI::SetBlueText(const CDuiString& text) {
  if (CControlUI* edit = Child(m_blue, L"deng_edit_B")) edit->SetText(text);
}

CDuiString CLightControlUI::GetBlueText() {
  CControlUI* edit = Child(m_blue, L"deng_edit_B");
  return edit ? edit->GetText() : CDuiString();
}

void CLightControlUI::SetColor(DWORD argb) {
  CColorPaletteUI* palette = Palette();
  if (!palette) return;
  // Palette and button change together so that both show one colour; without a palette neither
  // changes.
  palette->SetSelectColor(argb);
  SetColorButton(argb);
}

DWORD CLightControlUI::GetColor() {
  CColorPaletteUI* palette = Palette();
  return palette ? palette->GetSelectColor() : kOpaque;
}

// Changes the button alone; GetColor goes on answering from the palette.
void CLightControlUI::SetColorButton(DWORD argb) {
  if (CControlUI* button = Child(m_colorButton, L"deng_colordp_btn")) button->SetBkColor(argb);
}

// Looked up each time, since every n names a different control. A missing one gives 0, whose alpha
// byte is zero, unlike the opaque black GetColor falls back to.
DWORD CLightControlUI::GetColorOptionColor(int n) {
  wchar_t name[32];
  std::swprintf(name, 32, L"color_option_%d", n);
  CControlUI* button = FindSubControl(name);
  return button ? button->GetBkColor() : 0;
}

void CLightControlUI::SetSevenColor(int flag) {
  if (COptionUI* option = Option(m_sevenColor, L"deng_7color_check")) option->Selected(flag != 0, true);
}

int CLightControlUI::IsSevenColor() {
  COptionUI* option = Option(m_sevenColor, L"deng_7color_check");
  return option && option->IsSelected() ? 1 : 0;
}

void CLightControlUI::SetDirection(int direction) {
  COptionUI* left = Option(m_left, L"deng_FXL_check");
  COptionUI* right = Option(m_right, L"deng_FXR_check");
  // Both options are needed before either is touched, so the pair is never half updated. Zero
  // selects right and any other value selects left.
  if (!left || !right) return;
  left->Selected(direction != 0, false);
  right->Selected(direction == 0, false);
}

void CLightControlUI::SetSameModeAvailable(bool available) {
  m_sameModeAvailable = available;
  // The button's visibility depends on the mode's row as well, so the layout is applied again for
  // the current mode.
  UpdateLayout(m_deviceKind, GetModeIndex());
}

void CLightControlUI::ShowSameMode(bool show) {
  // Showing is only a request: the button stays hidden until the same mode is available, whatever
  // the table row says.
  if (CControlUI* button = Child(m_sameMode, L"deng_same_mode")) button->SetVisible(show && m_sameModeAvailable);
}

void CLightControlUI::SetGroupEnabled(const wchar_t* name, bool enabled) {
  if (CControlUI* group = FindSubControl(name)) group->SetEnabled(enabled);
}

void CLightControlUI::SetGroupVisible(const wchar_t* name, bool visible) {
  if (CControlUI* group = FindSubControl(name)) group->SetVisible(visible);
}

// Works in two steps: first a common starting state, then the row's differences. For keyboard mode
// 8 the custom group is hidden and then shown again, and direction is enabled and then disabled by
// its column.
void CLightControlUI::UpdateLayout(std::int32_t kind, int mode) {
  const LayoutRow* row = nullptr;
  switch (kind) {
    case DeviceKind::kKeyboard: row = &RowFor(kKeyboardRows, mode); break;
    case DeviceKind::kMouse: row = &RowFor(kMouseRows, mode); break;
    case DeviceKind::kMousePad:
    case DeviceKind::kHeadsetEditor:
    case DeviceKind::kHeadset: row = &RowFor(kPadAndHeadsetRows, mode); break;
    case DeviceKind::kHub: row = &RowFor(kHubRows, mode); break;
    // An unknown kind returns before anything is changed, so the previous layout stays.
    default: return;
  }
  SetGroupEnabled(L"lighteffect_layout", true);
  if (kind == DeviceKind::kKeyboard) SetGroupVisible(L"lightcustom_layout", false);
  // The hub's rows keep the direction column, so resetting it here would change a group that no
  // later step sets back.
  if (kind != DeviceKind::kHub) {
    ShowSameMode(false);
    SetGroupEnabled(L"deng_fx_layout", true);
  }
  for (std::size_t i = 0; i < kGroupCount; ++i) {
    // Keep makes no call at all, leaving whatever the first step or an earlier mode set.
    if (row->groups[i] != G::Keep) SetGroupEnabled(kGroupNames[i], row->groups[i] == G::On);
  }
  if (row->showSame) ShowSameMode(true);
  if (row->showCustom) SetGroupVisible(L"lightcustom_layout", true);
}
