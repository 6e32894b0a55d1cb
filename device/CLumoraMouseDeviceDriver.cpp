// The mouse's hardware side: opening its three drivers, the state re-read, the profile put
// into the page and the hardware, the DPI stages and special keys on the sensor, and the button
// tables built from the key assignments and sent to the filter drivers. UI thread.

#include "device/CLumoraMouseDevice.h"

#include "device/DebugOutput.h"
#include "device/DpiStageColors.h"
#include "device/FilterScanCodes.h"
#include "device/JsonAccess.h"
#include "device/KeyCodeTables.h"
#include "device/LightTables.h"
#include "platform/os/FileObject.h"
#include "platform/ui/AfxMessageBox.h"

#include <algorithm>

namespace {

namespace ff = filter_function;
namespace kf = key_function;

constexpr std::uint8_t kDisableParam = 0;

// Compares all three channels exactly and gives the first matching row. A colour outside the table
// gives -1, on which WriteLightSettings skips the colour write and leaves the sensor's colour as
// it was.
int StageColourIndex(const DpiStage& s) {
  for (std::size_t i = 0; i < kDpiStageColors.size(); ++i) {
    const DpiStageColor& c = kDpiStageColors[i];
    if (c.red == s.red && c.green == s.green && c.blue == s.blue) return static_cast<int>(i);
  }
  return -1;
}

// The filter button of mouse key q 0-4 (list order left, right, middle, forward, back).
std::size_t FilterButtonOf(int q) {
  // The two side buttons have swapped numbers in the filter: key 3 goes to filter button 4 and key
  // 4 to 3, while 0 to 2 keep their numbers.
  if (q == 3) return 4;
  if (q == 4) return 3;
  return static_cast<std::size_t>(q);
}

// The key rule: a row naming both parameters, else the rows naming either part.
FiltrButtonFunction KeyStrokeFunction(const KeyAction& a, bool* matched) {
  FiltrButtonFunction f{ff::kKeyStroke, 0, 0};
  const std::size_t row = FindRowByParams(KeyCodeTable, a.param1, a.param2);
  if (row != kNoRow) {
    f.code2 = VirtualKeyToScanCode(KeyCodeTable[row].key);
    *matched = true;
    return f;
  }
  *matched = false;
  // The loop runs on after a match, so two rows of the same type can build one stroke. With param1
  // 2 and param2 4, a row (2, 0) fills code1 and a row (0, 4) fills code2.
  for (const KeyCodeEntry& e : KeyCodeTable) {
    if (e.type != a.type || (e.param1 != a.param1 && e.param2 != a.param2)) continue;
    *matched = true;
    if (e.param1 != 0) {
      f.code1 = VirtualKeyToScanCode(e.key);
    } else if (e.param2 != 0) {
      f.code2 = VirtualKeyToScanCode(e.key);
    }
  }
  return f;
}

// The filter function of one action; a type the filters do not carry out, or parameters that
// name no row, leave the button or key as itself.
FiltrButtonFunction FunctionOf(const KeyAction& a, bool mouseTarget) {
  // An empty function means that the button keeps its own work; ResetDriverTables stores the same
  // value to undo assignments.
  const FiltrButtonFunction keep{};
  switch (a.type) {
    case kf::kNone: return keep;
    case kf::kMouseButton:
      for (std::size_t b = 0; b < FilterButtonOrderTable.size(); ++b)
        if (FilterButtonOrderTable[b] == a.param1) return {ff::kButton, 0, static_cast<std::int32_t>(b)};
      return keep;
    case kf::kKey: {
      bool matched = false;
      const FiltrButtonFunction f = KeyStrokeFunction(a, &matched);
      // Without matched, a key found in no row would still be sent as a stroke with both codes 0.
      return matched ? f : keep;
    }
    case kf::kShortcut:
      for (std::size_t r = 0; r < ShortcutCodeTable.size(); ++r)
        if (ShortcutCodeTable[r].param1 == a.param1 && ShortcutCodeTable[r].param2 == a.param2)
          return {ff::kShortcut, 0, static_cast<std::int32_t>(r)};
      return keep;
    case kf::kShowDesktop: return a.param1 == 0 && a.param2 == 0 ? FiltrButtonFunction{ff::kShortcut, 0, 13} : keep;
    case kf::kConsumer: {
      const std::size_t r = FindRowByParams(ConsumerCodeTable, a.param1, a.param2);
      return r == kNoRow ? keep : FiltrButtonFunction{ff::kConsumer, 0, static_cast<std::int32_t>(r)};
    }
    // param1 is the macro's place in the macro list, which DropStaleMacroAssignments checks; it
    // goes into the last field, after param2.
    case kf::kMacro: return {ff::kMacro, a.param2, a.param1};
    case kf::kMacroRepeated: return {ff::kMacroPasses, a.param2, a.param1};
    case kf::kSpecial: return a.param1 == kDisableParam ? FiltrButtonFunction{ff::kDisable, 0, 0} : keep;
    // These types are listed so that a mouse button holding one keeps its own work instead of
    // reaching the default, which would disable it.
    case 0x11: case 0x12: case 0x13: case 0x14: case 0x15: case 0x16:
    case 0x21: case 0x40: case 0x50: case 0x60: case 0xB0: case 0xC0: return keep;
    default: return mouseTarget ? FiltrButtonFunction{ff::kDisable, 0, 0} : keep;
  }
}

}  // namespace

void CLumoraMouseDevice::InitDeviceControls() {
  BuildDevicePanel();
  (void)inputChannel.LoadInputLibrary();
}

// Share mode 0 asks for exclusive use, so OpenDevice has to close the old handles before it asks
// again. On failure a message is shown and the handle stays INVALID_HANDLE_VALUE, which OpenDevice
// still hands to the channel.
void CLumoraMouseDevice::OpenDriver(const wchar_t* path, const wchar_t* failureText, HANDLE* handle) {
  *handle = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (*handle == INVALID_HANDLE_VALUE) (void)AfxMessageBox(failureText, MB_OK);
}

void CLumoraMouseDevice::OpenDevice() {
  HANDLE hid = INVALID_HANDLE_VALUE;
  HANDLE mouse = INVALID_HANDLE_VALUE;
  HANDLE keyboard = INVALID_HANDLE_VALUE;
  // The handles of an earlier arrival are closed as the new ones replace them.
  hidChannel.CloseHandle();
  inputChannel.CloseHandles();
  OpenDriver(kHidFilterDevicePath, L"打开固件失败，请查看是否已经插上设备或安装驱动!", &hid);
  hidChannel.SetHandle(hid);
  OpenDriver(kMouseFilterDevicePath, L"打开鼠标失败，请查看是否已经插上设备或安装驱动!", &mouse);
  inputChannel.SetMouseFilterHandle(mouse);
  OpenDriver(kKeyboardFilterDevicePath, L"打开键盘失败，请查看是否已经插上设备或安装驱动!", &keyboard);
  inputChannel.SetKeyboardFilterHandle(keyboard);
  InitDpiSliders(0);
  (void)LoadProfile();
  // Works on the profile just loaded and the slider ranges set above. It also sends the button
  // tables and starts the three button threads.
  ApplyProfileState();
  StartLightThread();
  StartMacroThread();
}

void CLumoraMouseDevice::CloseDriverHandles() {
  hidChannel.CloseHandle();
  inputChannel.CloseHandles();
}

void CLumoraMouseDevice::ReadStateFromDevice() {
  if (ReadCurrentDpiStage() != 0) ApplyProfileState();
}

int CLumoraMouseDevice::ReadCurrentDpiStage() {
  // The stored stage is the base of the comparison. With 1 stored and the sensor at 2, the call
  // stores 2 and returns 1; the next call finds 2 on both sides and returns 0.
  activeDpiStage = static_cast<std::uint8_t>(profileData.GetActiveDpiStage());
  std::uint8_t stage = 0;
  if (hidChannel.ReadCurrentStage(&stage) != kRegisterOk) return 0;
  // The sensor counts to 7; the program keeps four stages.
  if (stage >= kDpiStageCount) return 0;
  if (stage == activeDpiStage) return 0;
  activeDpiStage = stage;
  if (stage < dpiStages.size()) {
    LightSetting s = GetLightState();
    s.red = dpiStages[stage].red;
    s.green = dpiStages[stage].green;
    s.blue = dpiStages[stage].blue;
    SetLightState(s);
  }
  // Stored before ReadStateFromDevice goes on to ApplyProfileState, because SetDpiSlider asks
  // profileData which stage to mark as the active one.
  profileData.SetActiveDpiStage(stage);
  (void)profileData.Save();
  return 1;
}

void CLumoraMouseDevice::ApplyProfileState() {
  // The macro names have to be loaded before BuildKeyAssignmentText, which makes the key texts
  // with them.
  LoadMacroAndLightLists();
  BuildKeyAssignmentText();
  (void)WriteCurrentKeyTable(0);
  ReadSpecialKeyValues();
  LoadKeyIndex();
  ShowLightData();
  const std::size_t count = std::min(dpiStages.size(), kDpiStageCount);
  bool countShown = false;
  for (std::size_t j = 0; j < count; ++j) {
    const DpiStage& s = dpiStages[j];
    // The count is shown once, from the first inactive stage or from the fourth. Active flags 1,
    // 1, 1, 0 lead to ShowDpiStageCount(3, 0), which leaves three rows on.
    if (!countShown && (s.active == 0 || j == 3)) {
      ShowDpiStageCount(static_cast<int>(j), s.active);
      countShown = true;
    }
    SetDpiSlider(static_cast<int>(j), s.DpiX());
    // Packs an opaque colour with red above green above blue: 255, 128 and 0 give 0xFFFF8000.
    SetButtonColor(static_cast<int>(j), 0xFF000000u | (DWORD{s.red} << 16) | (DWORD{s.green} << 8) | s.blue);
    (void)WriteStageColorIndex(static_cast<int>(j), s.colorIndex);
  }
  (void)hidChannel.SetReg08Mode(1);
  // Two 16-bit values share a word, low half first: value(4) is the low half of systemStages[2]
  // and value(5) its high half.
  const auto value = [this](std::size_t i) -> int {
    return static_cast<int>((systemStages[i / 2] >> ((i % 2) * 16)) & 0xFFFF);
  };
  SetPointerSpeed(value(1));
  SetPointerPrecision(value(2));
  SetDoubleClickSpeed(value(0));
  SetScrollOptions(value(3), value(4));
  SetPollingRateOption(value(5));
  (void)inputChannel.SetReportRate(static_cast<unsigned>(value(5)));
}

void CLumoraMouseDevice::DropStaleMacroAssignments() {
  LoadMacroAndLightLists();
  const std::size_t n = macroNames.size();
  std::vector<KeyAssignment> list = keyAssignments;
  bool changed = false;
  for (KeyAssignment& k : list) {
    // param1 counts macros from 0: with three macros left, 2 is kept and 3 falls back to the key's
    // default action.
    if ((k.current.type == kf::kMacro || k.current.type == kf::kMacroRepeated) && k.current.param1 >= n) {
      k.current = k.defaultAction;
      changed = true;
    }
  }
  if (!changed) return;
  SetKeyAssignments(list);
  BuildKeyAssignmentText();
}

// None of the five arguments is used: the values come from profileData, and the result is 1
// whatever the single writes returned.
int CLumoraMouseDevice::WriteLightSettings(int, int, int, int, int) {
  const std::vector<DpiStage> stages = profileData.GetDpiStages();
  // The high half of settings[2] is what ApplyProfileState reads as value(5), the report rate;
  // here it is cut to one byte for the filter.
  const MouseSystemWords settings = profileData.GetSystemStages();
  bool fourthOn = false;
  for (std::size_t s = 0; s < kDpiStageCount; ++s) {
    // A list shorter than four stages is filled up with default stages, so a DPI is written for
    // each of the four.
    const DpiStage stage = s < stages.size() ? stages[s] : DpiStage{};
    const int colour = StageColourIndex(stage);
    if (colour >= 0) (void)hidChannel.WriteStageColor(static_cast<int>(s), colour);
    (void)hidChannel.WriteStageDpi(static_cast<int>(s), stage.DpiX());
    if (s == 3) fourthOn = stage.active != 0;
  }
  (void)hidChannel.SetReg08Mode(fourthOn ? 1 : 0);
  (void)inputChannel.SetReportRate(static_cast<unsigned>((settings[2] >> 16) & 0xFF));
  return 1;
}

// type is the special key's offset, 0 to 2 for keys 13 to 15. An index outside the known functions
// is dropped and the register keeps its value.
void CLumoraMouseDevice::SetSensorRegister(int type, int index) {
  if (index < 0 || index >= static_cast<int>(kSpecialKeyValueCount)) return;
  const int value = index;  // the sensor takes value i for function i
  switch (type) {
    case 0: (void)hidChannel.SetReg0B(value); break;
    case 1: (void)hidChannel.SetReg0C(value); break;
    case 2: (void)hidChannel.SetReg11(value); break;
    default: break;
  }
}

int CLumoraMouseDevice::ReadSensorStage() {
  std::uint8_t stage = 0;
  if (hidChannel.ReadCurrentStage(&stage) != kRegisterOk || stage >= kDpiStageCount) return -1;
  return stage;
}

void CLumoraMouseDevice::SetDpiStages(std::vector<DpiStage> stages) {
  // The member is filled first and then passed on, as the parameter is empty after the move.
  // ReadCurrentDpiStage reads the member and WriteLightSettings the profile data, so the two must
  // agree.
  dpiStages = std::move(stages);
  profileData.SetDpiStages(dpiStages);
}

void CLumoraMouseDevice::SetMouseOptions(const MouseSystemWords& words) {
  systemStages = words;
  profileData.SetSystemStages(words);
}

// Sorts key indices onto three tables: 0 to 4 to the mouse buttons, 10 and 11 to keyboard slots 0
// and 1, 12 to the HID function. It just fills inputChannel; WriteKeyTable builds and sends the
// tables.
int CLumoraMouseDevice::BuildDriverTables(int /*block*/, std::vector<KeyAssignment> list) {
  for (int q = 0; q < kFilterKeyIndices; ++q) {
    if (q >= 5 && q <= 9) continue;  // the mouse handles these keys itself
    const bool mouseTarget = q < 5;
    // A key missing from a short list works as itself.
    const FiltrButtonFunction f =
        static_cast<std::size_t>(q) < list.size() ? FunctionOf(list[static_cast<std::size_t>(q)].current, mouseTarget)
                                                  : FiltrButtonFunction{};
    if (mouseTarget) {
      inputChannel.SetButtonFunction(FilterButtonOf(q), f);
    } else if (q < 12) {
      inputChannel.SetKeyFunction(static_cast<std::size_t>(q - 10), f);
    } else {
      inputChannel.SetHidFunction(f);
    }
  }
  return 1;
}

// For each of the three tables the order is build, send, start its thread, so that the thread
// starts after its new table has gone out.
int CLumoraMouseDevice::WriteKeyTable(int block, std::vector<KeyAssignment> list) {
  (void)BuildDriverTables(block, std::move(list));
  inputChannel.BuildButtonTable();
  (void)inputChannel.SendButtonMap();
  // Each start restarts the table's thread; a button held through it stays down.
  StartTertiaryKeyThread();
  inputChannel.BuildHidReportTable();
  (void)inputChannel.SendHidMap(hidChannel.GetHandle());
  StartSecondKeyThread();
  inputChannel.BuildKeyTable();
  const bool sent = inputChannel.SendKeyMap();
  StartMainKeyThread();
  // Set even when a send failed, since part of the tables may have reached a driver and the exit
  // reset has to undo it.
  driverTablesSent = true;
  return sent ? 1 : 0;
}

int CLumoraMouseDevice::WriteCurrentKeyTable(int block) { return WriteKeyTable(block, keyAssignments); }

void CLumoraMouseDevice::ResetDriverTables() {
  for (std::size_t b = 0; b < kFilterButtons; ++b) inputChannel.SetButtonFunction(b, {});
  inputChannel.BuildButtonTable();
  (void)inputChannel.SendButtonMap();
  StartTertiaryKeyThread();
  for (std::size_t k = 0; k < kFilterKeys; ++k) inputChannel.SetKeyFunction(k, {});
  inputChannel.BuildKeyTable();
  (void)inputChannel.SendKeyMap();
  StartMainKeyThread();
  inputChannel.SetHidFunction({});
  inputChannel.BuildHidReportTable();
  (void)inputChannel.SendHidMap(hidChannel.GetHandle());
  StartSecondKeyThread();
  int values[3] = {0, 0, 0};
  // Register 11 gets the third value of DefaultGame.json, not that of the profile in use. Without
  // the file, or with a shorter list, it stays 0.
  const Json::Value root = jsonFile.ReadJsonValue(GetUserDataFolder().Str() + L"DefaultGame.json");
  if (!root.isNull()) {
    const Json::Value& list = corvane::device::MemberOf(root, "KeyValueList");
    const Json::ArrayIndex count = corvane::device::ArraySizeOf(list);
    for (Json::ArrayIndex i = 0; i < count && i < 3; ++i)
      values[i] = static_cast<int>(corvane::device::ClampedIntegerOf(list[i], "value", INT32_MIN, INT32_MAX));
  }
  (void)hidChannel.SetReg0B(8);
  (void)hidChannel.SetReg0C(9);
  // A value with no sensor function writes nothing.
  if (values[2] >= 0 && values[2] < static_cast<int>(kSpecialKeyValueCount)) (void)hidChannel.SetReg11(values[2]);
  // Cleared last, so that DriverTablesSent asks for no second reset until WriteKeyTable runs
  // again.
  driverTablesSent = false;
}
