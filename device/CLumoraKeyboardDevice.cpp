#include "device/CLumoraKeyboardDevice.h"

#include "device/DebugOutput.h"
#include "device/DeviceKind.h"
#include "device/DeviceNameLists.h"
#include "device/JsonAccess.h"
#include "device/KeyCodeTables.h"
#include "platform/os/Clock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The copy kept of a record read back has this byte cleared.
constexpr std::size_t kClearedStoredByte = 16;
// The device information's byte of the key-position count.
constexpr std::size_t kKeyPositionCountByte = 5;

constexpr std::uint8_t kCustomColourMode = 8;

std::uint32_t LowHalf(std::uint32_t word) { return word & 0xFFFFu; }
std::uint32_t HighHalf(std::uint32_t word) { return word >> 16; }

// The light state a stored record stands for; the direction and the rest come from base.
LightSetting LightOfStored(const KeyboardLightRecord& record, LightSetting base) {
  base.mode = record.mode;
  base.brightness = std::min(record.brightness, kMaxBrightnessIndex);
  base.speed = SpeedFromStored(record.speed);
  base.multiColor = record.multiColor;
  base.red = record.red;
  base.green = record.green;
  base.blue = record.blue;
  return base;
}

bool SameLight(const LightSetting& a, const LightSetting& b) {
  return std::memcmp(&a, &b, sizeof(LightSetting)) == 0;
}

}  // namespace

CLumoraKeyboardDevice::CLumoraKeyboardDevice() : random([] { return std::rand(); }) {
  deviceType = DeviceKind::kKeyboard;
  profileData.SetDefaultPath(GetDefaultProfilePath().Str());
}

CLumoraKeyboardDevice::~CLumoraKeyboardDevice() {
  StopLightThread();
  StopSyncThread();
}

LPCTSTR CLumoraKeyboardDevice::GetClass() const { return L"LumoraKeyboardDevice"; }

void CLumoraKeyboardDevice::InitDeviceControls() { BuildDevicePanel(); }

void CLumoraKeyboardDevice::OpenDevice() {
  ReadDeviceTables(0);
  (void)LoadProfile();
  ApplyPageState(ClearTest::Yes);
  // A new connection gets its first frame at once; keys pressed before the light thread runs
  // are not played later.
  NoteAnswer(true);
  ClearKeyEvents();
  StartLightThread();
}

void CLumoraKeyboardDevice::ReadStateFromDevice() {
  // A keyboard that stopped answering would hold the UI thread for two reply time-outs at
  // every re-read; the next live frame after the pause finds out whether it answers again.
  if (InSilencePause()) return;
  int profile = 0;
  (void)ReadCurrentProfile(&profile, 0);
  // The periodic re-read keeps what the user is typing into the repeat test field.
  ApplyPageState(ClearTest::No);
}

void CLumoraKeyboardDevice::ReadDeviceTables(int /*unused*/) {
  if (!commandChannel.IsOpen()) return;
  // Until this open has read them whole, the tables are not the keyboard's: no key-table write
  // may start from them, or it would write back what was never read.
  tablesRead = false;
  (void)commandChannel.BeginSession();
  if (commandChannel.ReadDeviceInfo(&infoBlock) != kHidResultOk) {
    DebugOutput(L"keyboard: device information not read; tables not read");
    (void)commandChannel.EndSession();
    return;
  }
  const unsigned n = infoBlock.bytes[kKeyPositionCountByte];
  if (commandChannel.SetBlockSize(static_cast<std::uint16_t>(std::min(n * 3u, 0xFFFFu))) != 1) {
    // The tables and maps keep what an earlier open read; the exchange is still closed.
    DebugOutput(L"keyboard: " + std::to_wstring(n) + L" key positions do not fit one block; tables not read");
    (void)commandChannel.EndSession();
    return;
  }
  std::uint8_t keys[kTableBytes] = {};
  std::uint8_t leds[kTableBytes] = {};
  const bool keysRead = commandChannel.ReadBlock(keys) == kHidResultOk;
  const bool ledsRead = keysRead && commandChannel.ReadThirdBlock(leds) == kHidResultOk;
  (void)commandChannel.EndSession();
  // A table read short or refused keeps what an earlier open read, and so do its map entries.
  if (!keysRead) {
    DebugOutput(L"keyboard: key table not read");
    return;
  }
  std::memcpy(deviceKeyTable, keys, sizeof(deviceKeyTable));
  if (ledsRead) {
    std::memcpy(deviceLedTable, leds, sizeof(deviceLedTable));
  } else {
    DebugOutput(L"keyboard: LED table not read");
  }
  BuildPositionMaps(ledsRead);
  tablesRead = ledsRead;
  tablePositions = n;
}

void CLumoraKeyboardDevice::BuildPositionMaps(bool withLeds) {
  const std::size_t n = infoBlock.bytes[kKeyPositionCountByte];
  std::map<int, int> keys = KeyPositionsOf(n);
  // Without a fresh LED table the LED map stays as the last good open left it.
  std::map<int, int> leds = withLeds ? LedPositionsOf(keys, n) : GetLedPositionMap();
  SwapInPositionMaps(std::move(keys), std::move(leds));
}

std::map<int, int> CLumoraKeyboardDevice::KeyPositionsOf(std::size_t n) const {
  std::map<int, int> keys = GetKeyPositionMap();
  for (std::size_t i = 0; i < n; ++i) keys[static_cast<int>(i)] = kNoLed;
  for (std::size_t j = 0; j < KeyboardDefaultLayout.size(); ++j) {
    const KeyLayoutCode& code = KeyboardDefaultLayout[j];
    for (std::size_t k = 0; k < n && 3 * k + 2 < kTableBytes; ++k) {
      if (deviceKeyTable[3 * k] == code.type && deviceKeyTable[3 * k + 1] == code.param1 &&
          deviceKeyTable[3 * k + 2] == code.param2) {
        keys[static_cast<int>(j)] = static_cast<int>(k);
        break;
      }
    }
  }
  return keys;
}

std::map<int, int> CLumoraKeyboardDevice::LedPositionsOf(const std::map<int, int>& keys, std::size_t n) const {
  std::map<int, int> leds = GetLedPositionMap();
  for (std::size_t i = 0; i < n; ++i) leds[static_cast<int>(i)] = kNoLed;
  for (std::size_t i = 0; i < n; ++i) {
    const auto entry = keys.find(static_cast<int>(i));
    if (entry == keys.end() || entry->second == kNoLed) continue;
    const int position = entry->second;
    if (position >= 0 && static_cast<std::size_t>(position) < kTableBytes)
      leds[static_cast<int>(i)] = deviceLedTable[position];
  }
  return leds;
}

void CLumoraKeyboardDevice::SwapInPositionMaps(std::map<int, int> keys, std::map<int, int> leds) {
  // Built aside and swapped in, so the sync thread never sees a map half rebuilt.
  CSingleLock lock(&positionMapLock, TRUE);
  keyPositionMap.swap(keys);
  ledPositionMap.swap(leds);
}

std::map<int, int> CLumoraKeyboardDevice::GetKeyPositionMap() const {
  CSingleLock lock(&positionMapLock, TRUE);
  return keyPositionMap;
}

std::map<int, int> CLumoraKeyboardDevice::GetLedPositionMap() const {
  CSingleLock lock(&positionMapLock, TRUE);
  return ledPositionMap;
}

void CLumoraKeyboardDevice::ApplyProfileState() { ApplyPageState(ClearTest::Yes); }

void CLumoraKeyboardDevice::ApplyPageState(ClearTest clear) {
  LoadMacroAndLightLists();
  BuildKeyAssignmentText();
  ShowLightData();
  const KeyboardSystemWords w = systemStages;
  SetWinLock(HighHalf(w[2]) != 0);
  SetWFlag(LowHalf(w[2]) != 0);
  Set6Flag(LowHalf(w[1]) != 0);
  SetRepeatRate(LowHalf(w[0]));
  SetRepeatDelayOption(HighHalf(w[0]));
  if (clear == ClearTest::Yes) ClearRepeatTest();
  SetRepeatTestTip();
  SetPollingRateOption(HighHalf(w[1]));
}

void CLumoraKeyboardDevice::DropStaleMacroAssignments() {
  LoadMacroAndLightLists();
  const std::size_t macros = macroNames.size();
  bool changed = false;
  for (KeyAssignment& entry : keyAssignments) {
    const std::uint8_t type = entry.current.type;
    if ((type == key_function::kMacro || type == key_function::kMacroRepeated) && entry.current.param1 >= macros) {
      const std::uint16_t key = entry.current.key;
      entry.current = entry.defaultAction;
      entry.current.key = key;
      changed = true;
    }
  }
  if (changed) SetKeyAssignments(keyAssignments);
  LoadMacroAndLightLists();
  if (changed) BuildKeyAssignmentText();
}

void CLumoraKeyboardDevice::SetKeyboardOptions(std::uint32_t word0, std::uint32_t word1, std::uint32_t word2) {
  systemStages = {word0, word1, word2};
  profileData.SetSystemStages(systemStages);
}

void CLumoraKeyboardDevice::SetLightSetting(std::uint32_t word0, std::uint32_t word1, std::uint32_t word2) {
  CLumoraUSBDevice::SetLightSetting(word0, word1, word2 & 0x00FFFFFFu);
  profileData.SetLightInfo(GetLightState());
}

int CLumoraKeyboardDevice::LoadProfile() {
  BuildProfilePath();
  (void)profileData.Load(profileData.GetPath());
  keyAssignments = profileData.GetKeyList();
  (void)ApplyLightSettingsFromProfile();
  systemStages = profileData.GetSystemStages();
  // A profile loaded in the custom mode brings its own colours, even when the mode stays.
  if (GetLightState().mode == kCustomColourMode) LoadCustomColorGroup();
  return 1;
}

void CLumoraKeyboardDevice::RestoreDefaultProfile() {
  (void)profileData.Load(GetDefaultProfilePath().Str());
  keyAssignments = profileData.GetKeyList();
  (void)ApplyLightSettingsFromProfile();
  systemStages = profileData.GetSystemStages();
  SaveProfile();
  ApplyProfileState();
}

void CLumoraKeyboardDevice::LoadMacroAndLightLists() { LoadNameLists(kKeyboardMacroFileName); }

void CLumoraKeyboardDevice::TakeLightState(const LightSetting& state) {
  const LightRecord before = lightRecord.Get();
  lightRecord.Set(WithLightState(before, state));
  if (state.mode == before[light_record::kMode]) return;
  RequestLightLevelReset();
  // The colour group is read from the profile here; the light thread only sets the alpha.
  if (state.mode == kCustomColourMode) LoadCustomColorGroup();
}

int CLumoraKeyboardDevice::ApplyLightSettingsFromProfile() {
  (void)ApplyLightDataFromProfile(profileData);
  TakeLightState(GetLightState());
  return 1;
}

CLumoraUSBDevice::LightLoopSelection CLumoraKeyboardDevice::GetLightLoopSelection() {
  const LightRecord record = lightRecord.Get();
  return {record[light_record::kMode], record[light_record::kSpeed]};
}

bool CLumoraKeyboardDevice::IsBuiltInLightMode(std::uint8_t mode) const { return mode < kBuiltInModes; }

void CLumoraKeyboardDevice::RunLightMode(std::uint8_t mode) {
  switch (mode) {
    case 0: EffectWaveColumns(); break;
    case 1: EffectSpectrumCycle(); break;
    case 2: EffectSpectrumBreathing(); break;
    case 3: EffectStatic(); break;
    case 4: EffectSpectrumPerKey(); break;
    case 5: EffectCentreRipple(); break;
    case 6: EffectRandomPattern(); break;
    case 7: EffectWaveOrdered(); break;
    case 8: EffectCustomColors(); break;
    case 9: EffectRandomSparks(); break;
    case 10: EffectWaveRows(); break;
    case 11: EffectTwinkleFast(); break;
    case 12: EffectSweep(); break;
    case 13: EffectRings(); break;
    case 14: EffectWaveColumnsSmooth(); break;
    case 15: EffectEdgeRipple(); break;
    case 16: EffectTwinkleSlow(); break;
    case 17: EffectBreathing(); break;
    case 18: EffectScanBars(); break;
    case 19: EffectRipple(); break;
    case 20:
    case 21: EffectKeyGlow(); break;
    case 22: EffectPresetBreathing(); break;
    case 23: EffectBlink(); break;
    case 24: EffectOff(); break;
    default: break;
  }
}

const wchar_t* CLumoraKeyboardDevice::LightThreadExitText() const { return L"KB灯光线程设定退出"; }

int CLumoraKeyboardDevice::ReadCurrentProfile(int* profile, int /*unused*/) {
  const LightSetting held = GetLightState();
  *profile = lightRecord.Byte(light_record::kProfile);
  if (!commandChannel.IsOpen()) return 1;
  std::uint8_t current = 0;
  const int read = commandChannel.ReadAt(&current, 1, 0);
  // A refusal is an answer; only a read that got none counts as silence.
  NoteAnswer(read != kHidResultNoReply && read != kHidResultWriteFailed);
  if (read != kHidResultOk) return 1;
  lightRecord.SetByte(light_record::kProfile, current);
  *profile = current;
  std::uint8_t bytes[kKeyboardLightRecordSize] = {};
  const auto offset = static_cast<std::uint16_t>(current * kKeyboardLightRecordSize);
  if (commandChannel.ReadAt(bytes, kKeyboardLightRecordSize, offset) != kHidResultOk) return 1;

  bytes[0] = current;
  bytes[kClearedStoredByte] = 0;
  KeyboardLightRecord record{};
  std::memcpy(&record, bytes, sizeof(record));
  storedLightRecord = record;

  const LightSetting state = LightOfStored(record, held);
  // Only lighting the keyboard changed itself takes it out of synchronised lighting. Our own
  // writes move it to profile 0, so a profile switch counts through the lighting it brings.
  if (!SameLight(state, LightOfStored(PackKeyboardLightRecord(held, systemStages, 0), held))) {
    commandChannel.syncLighting.store(FALSE);
  }
  SetLightState(state);
  TakeLightState(state);

  systemStages = MergeStoredFlags(systemStages, record);
  const ReadMembers before = ReadMembersOfProfile();
  profileData.SetSystemStages(systemStages);
  profileData.SetLightInfo(GetLightState());
  SaveReadState(before);
  return 1;
}

CLumoraKeyboardDevice::ReadMembers CLumoraKeyboardDevice::ReadMembersOfProfile() const {
  const Json::Value& element = profileData.Element();
  return ReadMembers{corvane::device::MemberOf(element, "SystemStages"), corvane::device::MemberOf(element, "LightInfo")};
}

void CLumoraKeyboardDevice::SaveReadState(const ReadMembers& before) {
  // The re-read runs twice a second: rewriting an unchanged file only wears the disk.
  const Json::Value& after = profileData.Element();
  const ReadMembers now = ReadMembersOfProfile();
  if (now.stages == before.stages && now.light == before.light && after == reReadSaved &&
      profileData.GetPath() == reReadSavedPath) {
    return;
  }
  if (!profileData.Save().IsOk()) {
    reReadSaved = Json::Value();
    reReadSavedPath.clear();
    return;
  }
  reReadSaved = after;
  reReadSavedPath = profileData.GetPath();
}

int CLumoraKeyboardDevice::WriteLightSettings(int profile, int firstByte, int, int, int) {
  const KeyboardLightRecord record = PackKeyboardLightRecord(
      profileData.GetLightInfo(), profileData.GetSystemStages(), static_cast<std::uint8_t>(firstByte));
  const long offset = static_cast<long>(profile) * static_cast<long>(kKeyboardLightRecordSize);
  // 1 only when the record reached the device.
  if (!commandChannel.IsOpen() || profile < 0 || offset + static_cast<long>(sizeof(record)) > 0x10000) return 0;
  std::uint8_t bytes[kKeyboardLightRecordSize];
  std::memcpy(bytes, &record, sizeof(bytes));
  (void)commandChannel.BeginSession();
  const int written = commandChannel.WriteAt(bytes, kKeyboardLightRecordSize, static_cast<std::uint16_t>(offset));
  (void)commandChannel.EndSession();
  return written == kHidResultOk ? 1 : 0;
}

std::size_t CLumoraKeyboardDevice::BuildLightFrame(std::uint8_t (&buffer)[kLightFrameBytes]) const {
  std::memset(buffer, 0, kLightFrameBytes);
  // One walk over the map, in LED order, instead of a look-up per LED: this runs every tick.
  const int leds = ledFrame.Size();
  for (const auto& [i, position] : ledPositionMap) {
    if (i < 0) continue;
    if (i >= leds) break;
    if (position < 0 || position >= kNoLed) continue;
    const std::size_t at = static_cast<std::size_t>(position) * 3;
    if (at + 2 >= kLightFrameBytes) continue;
    const LedColor led = LedColor::FromPacked(ledFrame.Get(i));
    buffer[at] = ScaleLevel(led.red, led.alpha);
    buffer[at + 1] = ScaleLevel(led.green, led.alpha);
    buffer[at + 2] = ScaleLevel(led.blue, led.alpha);
  }
  // Whole positions only, and never past the buffer.
  return std::min(ledPositionMap.size() * 3, kLightFrameBytes / 3 * 3);
}

bool CLumoraKeyboardDevice::InSilencePause() const { return GetTickCount64() < silenceUntilMs; }

void CLumoraKeyboardDevice::NoteAnswer(bool answered) {
  if (answered) {
    silenceUntilMs = 0;
    nextSilencePauseMs = kFirstSilencePauseMs;
    return;
  }
  silenceUntilMs = GetTickCount64() + nextSilencePauseMs;
  nextSilencePauseMs = std::min<DWORD>(nextSilencePauseMs * 2, kLongestSilencePauseMs);
}

void CLumoraKeyboardDevice::PresentLightFrame() {
  if (!IsLightControlEnabled()) return;
  CLumoraUSBDevice::PresentLightFrame();
  if (!commandChannel.IsOpen() || commandChannel.longTimeout.load() || InSilencePause()) return;
  std::uint8_t buffer[kLightFrameBytes];
  const std::size_t length = BuildLightFrame(buffer);
  // A keyboard that does not answer costs a reply time-out per frame: the pause keeps the UI
  // thread from paying it at every tick, and the first frame taken ends it.
  NoteAnswer(commandChannel.WriteLightData(buffer, static_cast<std::uint16_t>(length)) == kHidResultOk);
}
