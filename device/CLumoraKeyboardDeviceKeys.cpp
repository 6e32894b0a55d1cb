// The keyboard's key assignments: their texts on the key buttons, the key table and the macro
// upload. UI thread.

#include "device/CLumoraKeyboardDevice.h"

#include "device/DebugOutput.h"
#include "device/KeyCodeTables.h"
#include "device/MacroImage.h"
#include "editors/CDeviceKeyButtonUI.h"
#include "editors/CKeySetControlUI.h"
#include "platform/ui/CPaintManagerUI.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kKeyPositionCountByte = 5;
constexpr std::size_t kMacroUnitsByte = 6;
// The keyboard's text for a function type it has no rule for; shown as it stands.
constexpr const wchar_t* kNoRuleText = L"关闭";
constexpr std::uint8_t kSmartKeyParam = 2;
constexpr std::uint8_t kDisabledKeyParam = 0;

template <std::size_t N>
const wchar_t* IdOfFunction(const std::array<KeyCodeEntry, N>& table, const std::array<const wchar_t*, N>& ids,
                            std::uint8_t param1, std::uint8_t param2) {
  const std::size_t row = FindRowByParams(table, param1, param2);
  return row == kNoRow ? nullptr : ids[row];
}

const wchar_t* MouseButtonId(std::uint8_t param1) {
  for (std::size_t i = 0; i < MouseButtonCodeTable.size(); ++i)
    if (MouseButtonCodeTable[i].param1 == param1) return MouseButtonNameIds[i];
  return nullptr;
}

const wchar_t* DpiId(std::uint8_t param1) {
  for (std::size_t i = 0; i < DpiFunctionTable.size(); ++i)
    if (DpiFunctionTable[i].param1 == param1) return DpiFunctionNameIds[i];
  return nullptr;
}

}  // namespace

std::optional<std::wstring> CLumoraKeyboardDevice::AssignmentText(const KeyAction& action) {
  namespace f = key_function;
  const std::uint8_t t = action.type;
  const std::uint8_t p1 = action.param1;
  const std::uint8_t p2 = action.param2;
  auto translated = [this](const wchar_t* id) -> std::optional<std::wstring> {
    if (!id) return std::nullopt;
    return Translate(id);
  };
  switch (t) {
    case f::kMouseButton: return translated(MouseButtonId(p1));
    case f::kSwing: return translated((p2 & 0x80) ? key_text::kSwingRight : key_text::kSwingLeft);
    case f::kWheel: return translated((p2 & 0x80) ? key_text::kWheelDown : key_text::kWheelUp);
    case f::kDpi: return translated(DpiId(p1));
    case f::kFire: return translated(key_text::kFire);
    case f::kDpiShift: return translated(key_text::kDpiShift);
    case f::kShortcut: return translated(IdOfFunction(ShortcutCodeTable, ShortcutCodeNameIds, p1, p2));
    case f::kShowDesktop: return p1 == 0 && p2 == 0 ? translated(key_text::kShowDesktop) : std::nullopt;
    case f::kConsumer: return translated(IdOfFunction(ConsumerCodeTable, ConsumerCodeNameIds, p1, p2));
    case f::kSystem: return translated(IdOfFunction(SystemCodeTable, SystemCodeNameIds, p1, p2));
    case f::kMacro:
    case f::kMacroRepeated:
      if (p1 >= macroNames.size()) return std::nullopt;
      return macroNames[p1].Str();
    case f::kSpecial:
    case f::kMacroKey: {
      if (p1 == kSmartKeyParam) return translated(key_text::kSmartKey);
      if (p1 == kDisabledKeyParam) return translated(key_text::kDisabled);
      const std::size_t row = FindRowByFunction(KeyCodeTable, t, p1, p2);
      return row == kNoRow ? std::nullopt : translated(KeyCodeNameIds[row]);
    }
    case 0x15: case 0x21: case 0x50: case 0x60: case 0xB0: case 0xC0: return std::nullopt;
    case f::kNone:
    case f::kKey: break;
    default: return std::wstring(kNoRuleText);
  }
  // Keys: the row with both parameters, else every row naming one part of the combination.
  const std::size_t row = FindRowByParams(KeyCodeTable, p1, p2);
  if (row != kNoRow) return Translate(KeyCodeNameIds[row]);
  if (p1 == 0 && p2 == 0) return Translate(key_text::kDisabled);
  std::wstring text;
  for (std::size_t i = 0; i < KeyCodeTable.size(); ++i) {
    const KeyCodeEntry& e = KeyCodeTable[i];
    if (e.type != t || (e.param1 != p1 && e.param2 != p2)) continue;
    if (!text.empty()) text += L"+";
    text += Translate(KeyCodeNameIds[i]);
  }
  if (text.empty()) return std::nullopt;
  return text;
}

void CLumoraKeyboardDevice::BuildKeyAssignmentText() {
  if (CPaintManagerUI::FindSubControlByName(this, L"text_test")) {
    const std::vector<KeyAssignment> list = keyAssignments;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (const std::optional<std::wstring> text = AssignmentText(list[i].current))
        SetKeyButtonText(static_cast<int>(i), *text);
    }
  }
  ShowRepeatDelayTime(static_cast<int>(systemStages[0] >> 16));
  SetRepeatTestTip();
}

void CLumoraKeyboardDevice::SetKeyButtonText(int index, const std::wstring& text) {
  if (index < 0 || static_cast<std::size_t>(index) >= keyControls.size() || !keyControls[index]) return;
  CDeviceKeyButtonUI* button = keyControls[index];
  std::wstring title;
  if (static_cast<std::size_t>(index) < KeyboardDefaultLayout.size()) {
    const KeyLayoutCode& own = KeyboardDefaultLayout[index];
    const std::size_t row = FindRowByFunction(KeyCodeTable, own.type, own.param1, own.param2);
    if (row != kNoRow) title = Translate(KeyCodeNameIds[row]);
  }
  button->SetUserToolTitle(title.c_str());
  button->HideKeySetImage(CDuiString(title).CompareNoCase(text.c_str()) == 0 ? 1 : 0);
  button->SetUserToolText((title + Translate(key_text::kTooltipJoiner) + text).c_str());
}

void CLumoraKeyboardDevice::SetKeyAssignments(std::vector<KeyAssignment> list) {
  keyAssignments = std::move(list);
  profileData.SetKeyList(keyAssignments);
}

void CLumoraKeyboardDevice::AssignSelectedKey(KeyAssignment assignment) {
  // A selection outside the list names no key.
  if (selectedKey < 0 || static_cast<std::size_t>(selectedKey) >= keyAssignments.size()) return;
  keyAssignments[static_cast<std::size_t>(selectedKey)] = assignment;
  profileData.SetKeyList(keyAssignments);
}

void CLumoraKeyboardDevice::SelectKey(int index) {
  CLumoraUSBDevice::SelectKey(index);
  if (!keySetControl) return;
  keySetControl->ShowKeySetLayout(true);
  // A key past the list has no records to show.
  if (selectedKey < 0 || static_cast<std::size_t>(selectedKey) >= keyAssignments.size()) return;
  keySetControl->SetKeyRecords(keyAssignments[static_cast<std::size_t>(selectedKey)]);
}

int CLumoraKeyboardDevice::WriteCurrentKeyTable(int block) { return WriteKeyTable(block, keyAssignments); }

int CLumoraKeyboardDevice::WriteKeyTable(int block, std::vector<KeyAssignment> list) {
  int result = kHidResultOk;
  auto note = [&result](int code) {
    if (result == kHidResultOk && code != kHidResultOk) result = code;
  };
  std::uint8_t buffer[kTableBytes] = {};
  if (commandChannel.IsOpen()) note(commandChannel.ReadDeviceInfo(&infoBlock));
  const std::size_t n = infoBlock.bytes[kKeyPositionCountByte];
  // Only what the block carries: a count re-read larger than at open must not reach past it.
  const std::size_t length = std::min({3 * n, std::size_t{commandChannel.blockSize.load()}, kTableBytes});
  std::memcpy(buffer, deviceKeyTable, length);
  for (const auto& [key, position] : GetKeyPositionMap()) {
    if (position == kNoLed || position < 0 || key < 0 || static_cast<std::size_t>(key) >= list.size()) continue;
    const std::size_t at = 3 * static_cast<std::size_t>(position);
    if (at + 2 >= length) continue;
    const KeyAction& a = list[static_cast<std::size_t>(key)].current;
    buffer[at] = a.type;
    buffer[at + 1] = a.param1;
    buffer[at + 2] = a.param2;
  }
  if (commandChannel.IsOpen()) note(commandChannel.BeginSession());
  note(commandChannel.WriteBlock(buffer, block));
  note(commandChannel.EndSession());
  return result;
}

int CLumoraKeyboardDevice::UploadMacros() {
  if (commandChannel.IsOpen()) (void)commandChannel.ReadDeviceInfo(&infoBlock);
  bool listFound = false;
  const MacroImage image = PackMacroImage(ReadMacroList(GetUserDataFolder().Str(), &listFound),
                                          std::size_t{infoBlock.bytes[kMacroUnitsByte]} * kMacroMemoryUnit);
  if (image.status == MacroImage::Status::Empty) return 0;
  if (image.status == MacroImage::Status::TooLarge) return image.overflow;
  bool failed = false;
  auto check = [this, &failed](int code) {
    // A closed channel sends nothing; a command refused by an open one is a failed upload.
    if (code != kHidResultOk && commandChannel.IsOpen()) failed = true;
  };
  if (commandChannel.IsOpen()) check(commandChannel.BeginSession());
  if (commandChannel.IsOpen())
    check(commandChannel.WriteBuffer(image.bytes.data(), static_cast<std::uint16_t>(image.bytes.size())));
  check(commandChannel.EndSession());
  if (failed) DebugOutput(L"keyboard: the macro image was not taken by the keyboard");
  return failed ? -1 : 0;
}
