// The mouse's key assignments: the two-column list of their texts, the key selection, the three
// special keys kept in the mouse itself and the macro upload. UI thread.

#include "device/CLumoraMouseDevice.h"

#include "device/DebugOutput.h"
#include "device/DevicePanelSteps.h"
#include "device/JsonAccess.h"
#include "device/KeyAssignmentText.h"
#include "device/KeyCodeTables.h"
#include "device/MacroImage.h"
#include "editors/CDeviceKeyButtonUI.h"
#include "editors/CKeySetControlUI.h"
#include "platform/ui/CLabelUI.h"
#include "platform/ui/CListContainerElementUI.h"
#include "platform/ui/CListUI.h"
#include "platform/ui/CPaintManagerUI.h"

namespace {

// Place in the information block of the mouse's macro memory size, counted in units of
// kMacroMemoryUnit.
constexpr std::size_t kMacroUnitsByte = 6;
constexpr UINT kEndEllipsis = 0x8000;

// Text ids by key index, the last three for the special keys 13 to 15. Translate gets them as they
// stand, so a changed spelling asks for another text.
constexpr const wchar_t* kMouseButtonNames[16] = {
    L"mouse_key_left",      L"mouse_key_right",    L"mouse_key_middle",   L"mouse_key_forward",
    L"mouse_key_back",      L"mouse_key_DPI_add",  L"mouse_key_DPI_sub",  L"mouse_key_DPI_loop",
    L"keyboard_key_GM",     L"mouse_key_M8_key",   L"keyboard_key_LCtrl", L"keyboard_key_LWin",
    L"keyboard_key_Browaer Home", L"keyboard_key_M1", L"keyboard_key_M2", L"keyboard_key_M3"};

bool IsSpecialKey(int index) {
  return index >= CLumoraMouseDevice::kFirstSpecialKey &&
         index < CLumoraMouseDevice::kFirstSpecialKey + static_cast<int>(CLumoraMouseDevice::kSpecialKeys);
}

}  // namespace

std::optional<std::wstring> CLumoraMouseDevice::AssignmentText(const KeyAction& action) {
  // Types without a rule have no text: the special keys are named by their values.
  KeyTextRules rules;
  rules.gunKeys = true;
  return KeyAssignmentText(action, macroNames, [this](const wchar_t* id) { return Translate(id); }, rules);
}

void CLumoraMouseDevice::BuildKeyAssignmentText() {
  CControlUI* found = FindPageControl(L"device_setkeyinfo_list");
  auto* list = found ? static_cast<CListUI*>(found->GetInterface(L"List")) : nullptr;
  if (list) list->RemoveAll();
  // The special keys' functions are the values the profile file keeps.
  std::array<int, kSpecialKeys> values{};
  // Read from the file and not from specialKeyValues, because ApplyProfileState calls this before
  // ReadSpecialKeyValues, when the member may still hold older values.
  const Json::Value root = ReadProfileRoot();
  if (!root.isNull()) {
    const Json::Value& items = corvane::device::MemberOf(root, "KeyValueList");
    for (Json::ArrayIndex j = 0; j < corvane::device::ArraySizeOf(items) && j < kSpecialKeys; ++j)
      values[j] = static_cast<int>(corvane::device::ClampedIntegerOf(items[j], "value", INT32_MIN, INT32_MAX));
  }
  const std::vector<KeyAssignment> copy = keyAssignments;
  for (std::size_t i = 0; i < copy.size(); ++i) {
    std::optional<std::wstring> text = AssignmentText(copy[i].current);
    const int index = static_cast<int>(i);
    if (!text && IsSpecialKey(index)) {
      const int v = values[static_cast<std::size_t>(index - kFirstSpecialKey)];
      // A value outside the table leaves the key without a text, and a key without a text fills no
      // row.
      if (v >= 0 && v < static_cast<int>(kSpecialKeyValueCount)) text = Translate(SpecialKeyValueNames[v]);
    }
    if (text) AddKeyInfoRow(index, *text);
  }
  UpdateLightPanelTexts();
  if (found) {
    found->SetVisible(true);
    found->Invalidate();
  }
}

void CLumoraMouseDevice::AddKeyInfoRow(int index, const std::wstring& text) {
  if (index < 0 || static_cast<std::size_t>(index) >= keyControls.size() || !keyControls[index]) return;
  CDeviceKeyButtonUI* button = keyControls[index];
  const std::wstring title = index < 16 ? Translate(kMouseButtonNames[index]) : std::wstring();
  button->SetText(title.c_str());
  button->SetUserToolTitle(title.c_str());
  button->SetUserToolText(text.c_str());
  CControlUI* found = FindPageControl(L"device_setkeyinfo_list");
  auto* list = found ? static_cast<CListUI*>(found->GetInterface(L"List")) : nullptr;
  if (!list) return;
  // A row's place in the list is the key index, so gaps are filled with blank hidden rows. With an
  // empty list, index 2 adds three rows, and the first two stay hidden unless their keys get a
  // text.
  while (list->GetCount() <= index) {
    auto* row = new CListContainerElementUI();
    row->SetFixedHeight(25);
    auto* first = new CLabelUI();
    first->SetFixedWidth(200);
    first->SetTextColor(0xFFFFFFFF);
    auto* second = new CLabelUI();
    second->SetFixedWidth(180);
    second->SetTextColor(0xFF0099FF);
    second->SetTextStyle(second->GetTextStyle() | kEndEllipsis);
    row->Add(first);
    row->Add(second);
    row->SetVisible(false);
    row->SetEnabled(false);
    list->Add(row);
  }
  auto* row = static_cast<CContainerUI*>(list->GetItemAt(index)->GetInterface(L"Container"));
  if (!row || row->GetCount() < 2) return;
  row->GetItemAt(0)->SetText(button->GetUserToolTitle().Str().c_str());
  row->GetItemAt(1)->SetText(button->GetUserToolText().Str().c_str());
  // A key whose button is not visible on the page keeps its row filled but hidden.
  row->SetVisible(button->IsVisible());
}

// Keeps the member and the profile data alike, the member first because the parameter is empty
// after the move. The drivers learn of the change through WriteCurrentKeyTable.
void CLumoraMouseDevice::SetKeyAssignments(std::vector<KeyAssignment> list) {
  keyAssignments = std::move(list);
  profileData.SetKeyList(keyAssignments);
}

void CLumoraMouseDevice::SelectKey(int index) {
  // The base call comes first, as the checks below use selectedKey and not index.
  CLumoraUSBDevice::SelectKey(index);
  if (keySetControl) keySetControl->ShowKeySetLayout(true);
  // A key past the list has no records to show.
  if (selectedKey < 0 || static_cast<std::size_t>(selectedKey) >= keyAssignments.size()) return;
  if (selectedKey >= kFirstSpecialKey) {
    // The sensor keys take a setting of the sensor instead of a function.
    if (keySetControl) keySetControl->ShowFunctionCombos(false, true);
    LoadKeySelection(selectedKey);
    return;
  }
  if (!keySetControl) return;
  keySetControl->ShowFunctionCombos(true, false);
  keySetControl->SetKeyRecords(keyAssignments[static_cast<std::size_t>(selectedKey)]);
}

void CLumoraMouseDevice::AssignSelectedKey(KeyAssignment assignment) {
  // A selection outside the list names no key.
  if (selectedKey < 0 || static_cast<std::size_t>(selectedKey) >= keyAssignments.size()) return;
  keyAssignments[static_cast<std::size_t>(selectedKey)] = assignment;
  profileData.SetKeyList(keyAssignments);
}

// The leading :: reaches the free function; without it the name would find this method itself.
void CLumoraMouseDevice::BindKeySetControl() { keySetControl = ::BindKeySetControl(*this, deviceType, hostWindow); }

// The path needs the file stem that BuildDevicePanel sets. Callers take a null value as nothing to
// work on and leave the file alone.
Json::Value CLumoraMouseDevice::ReadProfileRoot() {
  return jsonFile.ReadJsonValue(GetUserDataFolder().Str() + profileStem.Str() + L".Json");
}

void CLumoraMouseDevice::WriteProfileRoot(const Json::Value& root) {
  (void)jsonFile.wirtejsonFile(GetUserDataFolder().Str() + profileStem.Str() + L".Json", root);
}

void CLumoraMouseDevice::LoadKeySelection(int index) {
  if (IsSpecialKey(index)) {
    Json::Value root = ReadProfileRoot();
    if (!root.isNull() && root.isObject()) {
      // SaveKeyIndex is given just a value and looks up its key in the file, so the selection has
      // to be written here before an edit can be saved.
      root["KeyIndex"] = index;
      WriteProfileRoot(root);
      if (keySetControl) keySetControl->SelectFunction(specialKeyValues[static_cast<std::size_t>(index - kFirstSpecialKey)]);
    }
  }
  // Showing the stored setting is no edit.
  if (keySetControl) keySetControl->EnableSaveButtons(false);
}

void CLumoraMouseDevice::SaveKeyIndex(int value) {
  Json::Value root = ReadProfileRoot();
  if (root.isNull() || !root.isObject()) return;
  const int key = static_cast<int>(corvane::device::ClampedIntegerOf(root, "KeyIndex", INT32_MIN, INT32_MAX));
  // Only the three special keys have a value.
  if (!IsSpecialKey(key)) return;
  root["KeyValueIndex"] = value;
  specialKeyValues[static_cast<std::size_t>(key - kFirstSpecialKey)] = value;
  // The list is rewritten whole from specialKeyValues, so the new value has to be stored there
  // first. With KeyIndex 14 and value 3, KeyValueIndex and the second item become 3; the other two
  // items repeat what the member holds.
  Json::Value list(Json::arrayValue);
  for (std::size_t j = 0; j < kSpecialKeys; ++j) {
    Json::Value item(Json::objectValue);
    item["value"] = specialKeyValues[j];
    list.append(item);
  }
  root["KeyValueList"] = list;
  WriteProfileRoot(root);
}

// Sends the pair kept in the file to the sensor, one register a call: KeyIndex 14 with
// KeyValueIndex 3 becomes SetSensorRegister(1, 3), which writes 3 through SetReg0C.
void CLumoraMouseDevice::LoadKeyIndex() {
  const Json::Value root = ReadProfileRoot();
  if (root.isNull() || !root.isObject()) return;
  const int key = static_cast<int>(corvane::device::ClampedIntegerOf(root, "KeyIndex", INT32_MIN, INT32_MAX));
  if (!IsSpecialKey(key)) return;
  const int value = static_cast<int>(corvane::device::ClampedIntegerOf(root, "KeyValueIndex", INT32_MIN, INT32_MAX));
  SetSensorRegister(key - kFirstSpecialKey, value);
}

int CLumoraMouseDevice::UploadMacros() {
  // Read once, so that the whole upload follows one timeout mode even if the flag changes
  // meanwhile.
  const bool longTimeout = commandChannel.longTimeout.load() != FALSE;
  if (commandChannel.IsOpen()) {
    if (longTimeout && !commandChannel.Probe()) return 0;
    (void)commandChannel.ReadDeviceInfo(&infoBlock);
  }
  bool listFound = false;
  // The memory size comes from the block just read or, with the channel closed, from the one
  // already held. With byte 6 at 2 the image may take two units.
  const MacroImage image = PackMacroImage(ReadMacroList(GetUserDataFolder().Str(), &listFound),
                                          std::size_t{infoBlock.bytes[kMacroUnitsByte]} * kMacroMemoryUnit);
  // Both early results come before the session begins, so nothing is written to the mouse: 0 when
  // there is nothing to send, the overflow when the list does not fit.
  if (image.status == MacroImage::Status::Empty) return 0;
  if (image.status == MacroImage::Status::TooLarge) return image.overflow;
  // The mouse is asked again before each step, but just in long timeout mode; otherwise the probe
  // passes at once.
  auto probe = [this, longTimeout] { return !longTimeout || (commandChannel.IsOpen() && commandChannel.Probe()); };
  bool failed = false;
  // An error counts while the channel is open. With it closed and no long timeout, the first two
  // steps are skipped, the code of EndSession is ignored and the result is 0.
  auto check = [this, &failed](int code) {
    if (code != kHidResultOk && commandChannel.IsOpen()) failed = true;
  };
  if (!probe()) return -1;
  if (commandChannel.IsOpen()) check(commandChannel.BeginSession());
  if (!probe()) return -1;
  if (commandChannel.IsOpen())
    check(commandChannel.WriteBuffer(image.bytes.data(), static_cast<std::uint16_t>(image.bytes.size())));
  if (!probe()) return -1;
  // Runs even when the write reported an error, so that a session once begun is also ended.
  check(commandChannel.EndSession());
  if (failed) DebugOutput(L"mouse: the macro image was not taken by the mouse");
  return failed ? -1 : 0;
}
