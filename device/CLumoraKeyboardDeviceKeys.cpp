// The keyboard's key assignments: their texts on the key buttons, the key table and the macro
// upload. UI thread.

#include "device/CLumoraKeyboardDevice.h"

#include "device/DebugOutput.h"
#include "device/KeyAssignmentText.h"
#include "device/KeyCodeTables.h"
#include "device/MacroImage.h"
#include "editors/CDeviceKeyButtonUI.h"
#include "editors/CKeySetControlUI.h"
#include "platform/ui/CPaintManagerUI.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kMacroUnitsByte = 6;
// The keyboard's text for a function type it has no rule for; shown as it stands.
constexpr const wchar_t* kNoRuleText = L"关闭";

}  // namespace

std::optional<std::wstring> CLumoraKeyboardDevice::AssignmentText(const KeyAction& action) {
  KeyTextRules rules;
  rules.macroKeysAsSpecial = true;
  rules.noRuleText = kNoRuleText;
  return KeyAssignmentText(action, macroNames, [this](const wchar_t* id) { return Translate(id); }, rules);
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
  // The block starts from the table the open read: without it, every position no key maps to
  // would be written as zero and read back so at the next open.
  if (!tablesRead) {
    DebugOutput(L"keyboard: the key table was not read at open; nothing written");
    return kHidResultNoReply;
  }
  int result = kHidResultOk;
  auto note = [&result](int code) {
    if (result == kHidResultOk && code != kHidResultOk) result = code;
  };
  std::uint8_t buffer[kTableBytes] = {};
  if (commandChannel.IsOpen()) note(commandChannel.ReadDeviceInfo(&infoBlock));
  // The count the table was read with, whatever the keyboard reports now: a smaller one would
  // cut off keys, a larger one send positions never read.
  const std::size_t length = 3 * tablePositions;
  (void)commandChannel.SetBlockSize(static_cast<std::uint16_t>(length));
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
