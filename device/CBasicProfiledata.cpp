/*
 * Keeps one device's settings, an element of the "Device" array in a JSON profile file, and turns
 * them into light and key structures and back. Load fills m_element from the file or else from the
 * defaults; getters decode it, and setters change it in memory until Save merges it into the file.
 * Custom light effects come from separate files, chosen by the light configuration and the light
 * setting last read or set, so both must be in place before GetLedEffectList.
 */
#include "device/CBasicProfiledata.h"

#include "device/BadFileCopy.h"
#include "device/DebugOutput.h"
#include "device/JsonAccess.h"
#include "device/TextConversions.h"
#include "platform/os/TextConvert.h"

#include <filesystem>

using corvane::ErrorCode;
using corvane::Status;
using namespace corvane::device;

namespace {

namespace fs = std::filesystem;

// Keeps the low eight bits, so values wrap: 256 gives 0 and -1 gives 255. Fields with a limited
// range are clamped before they get here.
std::uint8_t Byte(std::int64_t v) { return static_cast<std::uint8_t>(v & 0xFF); }

// What a profile file held when it was read for an update.
struct ProfileDocument {
  // Missing lets a write create the file straight away, while Unusable makes it keep a copy first.
  // Only Usable fills root, and only Unusable fills reason.
  enum class State { Missing, Usable, Unusable };
  State state = State::Missing;
  Json::Value root;
  std::string reason;
};

// The checks every profile document passes, whether it came from a file or from memory.
ProfileDocument CheckProfileDocument(corvane::Result<Json::Value> read, Json::ArrayIndex index) {
  ProfileDocument doc;
  if (read.Code() == ErrorCode::NotFound) return doc;
  // Unusable is assumed from here on and only the last branch lifts it, so a further check has
  // nothing to set but its reason.
  doc.state = ProfileDocument::State::Unusable;
  if (!read.IsOk()) {
    doc.reason = read.GetError().context;
    return doc;
  }
  const Json::Value& root = read.Value();
  const Json::Value& device = MemberOf(root, "Device");
  // A null array or element passes the checks below: it stands for a profile that does not hold
  // this device yet.
  const Json::Value& element = EntryOf(device, index);
  if (!root.isObject()) {
    doc.reason = "the document is not an object";
  } else if (!device.isNull() && !device.isArray()) {
    doc.reason = "\"Device\" is not an array";
  } else if (!element.isNull() && !element.isObject()) {
    doc.reason = "the device element is not an object";
  } else {
    doc.state = ProfileDocument::State::Usable;
    // root, device and element refer into the value moved away here, so nothing may read them
    // afterwards.
    doc.root = std::move(read).Value();
  }
  return doc;
}

ProfileDocument ReadProfileDocument(const CJsonFile& file, const std::wstring& path, Json::ArrayIndex index) {
  return CheckProfileDocument(file.ReadJsonDocument(path), index);
}

// Before a file that could not be used is replaced, its bytes are kept beside it.
Status SetAsideUnusable(const std::wstring& path, const std::string& reason) {
  const std::wstring why = corvane::os::Utf8ToWide(reason);
  corvane::Result<fs::path> copy = KeepBadCopy(fs::path(corvane::os::WideToUtf8(path)));
  if (!copy.IsOk()) {
    DebugOutput(L"profile file " + path + L" cannot be used (" + why + L") and no copy of it could be kept; "
                L"it is left as it is: " + corvane::os::Utf8ToWide(copy.GetError().context));
    return copy.GetError();
  }
  DebugOutput(L"profile file " + path + L" cannot be used (" + why + L"); kept as " +
              corvane::os::Utf8ToWide(copy.Value().string()));
  return Status::Ok();
}

// Direction and multiColor are reduced to 0 or 1 here, whereas ReadEffectStep keeps their low
// byte.
void ReadLightFields(const Json::Value& entry, LightSetting& s) {
  s.mode = Byte(IntegerOf(entry, "LEDREGMode"));
  s.brightness = Byte(ClampedIntegerOf(entry, "LEDBrightness", 0, kMaxBrightnessIndex));
  s.speed = Byte(ClampedIntegerOf(entry, "LEDSpeed", 0, kMaxSpeedIndex));
  s.direction = TruthOf(entry, "LEDDirection") ? 1 : 0;
  s.multiColor = TruthOf(entry, "LEDMultiColor") ? 1 : 0;
  s.red = Byte(IntegerOf(entry, "red"));
  s.green = Byte(IntegerOf(entry, "green"));
  s.blue = Byte(IntegerOf(entry, "blue"));
}

// Clamping comes before the cast, so 3000000000 becomes 2147483647 instead of wrapping to a
// negative number.
std::int32_t Int32Of(const Json::Value& entry, const char* key) {
  return static_cast<std::int32_t>(ClampedIntegerOf(entry, key, INT32_MIN, INT32_MAX));
}

LedEffect ReadEffectStep(const Json::Value& step) {
  LedEffect e{};
  e.mode = Byte(IntegerOf(step, "LEDREGMode"));
  e.direction = Byte(IntegerOf(step, "LEDDirection"));
  e.brightness = Byte(ClampedIntegerOf(step, "LEDBrightness", 0, kMaxBrightnessIndex));
  e.speed = Byte(ClampedIntegerOf(step, "LEDSpeed", 0, kMaxSpeedIndex));
  e.multiColor = Byte(IntegerOf(step, "LEDMultiColor"));
  e.red = Byte(IntegerOf(step, "red"));
  e.green = Byte(IntegerOf(step, "green"));
  e.blue = Byte(IntegerOf(step, "blue"));
  e.time = Int32Of(step, "Time");
  e.cyle = Int32Of(step, "Cyle");
  return e;
}

}  // namespace

// Fills no more than the smaller of count and out.size() and does not grow out. With three slots,
// a count of 5 and two list entries, the first two slots are marked valid and the third is reset
// to its defaults.
bool ParseLightList(const Json::Value& list, std::vector<LightSetting>& out, Json::ArrayIndex count) {
  for (Json::ArrayIndex i = 0; i < count && i < out.size(); ++i) {
    const Json::Value& entry = EntryOf(list, i);
    out[i] = LightSetting{};
    if (entry.isNull()) continue;
    ReadLightFields(entry, out[i]);
    out[i].valid = 1;
  }
  return true;
}

// An empty path is ignored and the earlier one stays in force; SetDefaultPath does the same.
void CBasicProfiledata::SetPath(const std::wstring& path) {
  if (!path.empty()) m_path = path;
}

void CBasicProfiledata::SetDefaultPath(const std::wstring& path) {
  if (!path.empty()) m_defaultPath = path;
}

// An index out of range is ignored. The limits keep the later casts to an unsigned array index
// exact, where -1 would become a huge one, and bound how far a write can extend the "Device"
// array.
void CBasicProfiledata::SetDeviceIndex(int index) {
  if (index >= 0 && index <= kMaxDeviceIndex) m_deviceIndex = index;
}

// Reads from path and also repairs path, but leaves m_path alone; Save goes to m_path, so SetPath
// is needed too if both are to use the same file.
Json::Value CBasicProfiledata::Load(std::wstring path) {
  const auto index = static_cast<Json::ArrayIndex>(m_deviceIndex);
  ProfileDocument doc = ReadProfileDocument(m_jsonFile, path, index);
  if (doc.state == ProfileDocument::State::Usable) {
    const Json::Value& element = EntryOf(MemberOf(doc.root, "Device"), index);
    // A usable document may still lack this device's element; that case falls through to the
    // defaults, as an unusable or missing file does.
    if (element.isObject()) {
      m_element = element;
      return m_element;
    }
  }
  const Json::Value defaults = m_jsonFile.ReadJsonValue(m_defaultPath);
  const Json::Value& defaultElement = EntryOf(MemberOf(defaults, "Device"), index);
  // When the defaults hold no such element either, it becomes null, and null is what the repair
  // writes into the device's slot.
  m_element = defaultElement.isObject() ? defaultElement : Json::Value();
  // The repair of the file is best effort: the element is in memory either way.
  (void)WriteElement(path, m_element);
  return m_element;
}

Json::Value CBasicProfiledata::LoadText(std::string_view text) { return LoadDocument(CJsonFile::ParseJsonText(text)); }

// Unlike Load, this neither turns to the defaults nor writes a file: a document that fails the
// checks or lacks the element leaves m_element null.
Json::Value CBasicProfiledata::LoadDocument(corvane::Result<Json::Value> document) {
  const auto index = static_cast<Json::ArrayIndex>(m_deviceIndex);
  ProfileDocument doc = CheckProfileDocument(std::move(document), index);
  const Json::Value& element = EntryOf(MemberOf(doc.root, "Device"), index);
  m_element = doc.state == ProfileDocument::State::Usable && element.isObject() ? element : Json::Value();
  return m_element;
}

Json::Value CBasicProfiledata::LoadLightConfigText(std::string_view text) {
  return LoadLightConfigDocument(CJsonFile::ParseJsonText(text));
}

// A failed parse clears the earlier configuration, after which GetLedEffectList returns an empty
// list.
Json::Value CBasicProfiledata::LoadLightConfigDocument(corvane::Result<Json::Value> document) {
  m_lightConfig = document.IsOk() ? std::move(document).Value() : Json::Value();
  return m_lightConfig;
}

Status CBasicProfiledata::Save() { return SaveTo(m_element, m_path); }

Status CBasicProfiledata::SaveTo(Json::Value value, std::wstring path) { return WriteElement(path, value); }

// Replaces the whole file with value, while SaveTo changes only this device's element.
Status CBasicProfiledata::WriteFile(Json::Value value, std::wstring path) {
  return m_jsonFile.WriteJsonDocument(path, value);
}

Status CBasicProfiledata::WriteElement(const std::wstring& path, const Json::Value& value) {
  const auto index = static_cast<Json::ArrayIndex>(m_deviceIndex);
  // The file is read again at each write, so the other devices' elements and the other members are
  // those it holds now, not those of an earlier load.
  ProfileDocument doc = ReadProfileDocument(m_jsonFile, path, index);
  Json::Value root(Json::objectValue);
  if (doc.state == ProfileDocument::State::Usable) {
    root = std::move(doc.root);
  } else if (doc.state == ProfileDocument::State::Unusable) {
    // TRY leaves the function when no copy could be kept, so the only copy of the old bytes is not
    // overwritten.
    TRY(SetAsideUnusable(path, doc.reason));
  }
  // Assigning past the end extends the array: with index 2 and no "Device" yet, slots 0 and 1 read
  // as null, which the document checks accept.
  ArrayMember(root, "Device")[index] = value;
  return m_jsonFile.WriteJsonDocument(path, root);
}

LightSetting CBasicProfiledata::GetLightInfo() {
  LightSetting s{};
  const Json::Value& info = MemberOf(m_element, "LightInfo");
  if (info.isObject()) {
    s.mode = Byte(IntegerOf(info, "SelectItem"));
    s.brightness = Byte(ClampedIntegerOf(info, "Light", 0, kMaxBrightnessIndex));
    s.speed = Byte(ClampedIntegerOf(info, "Speed", 0, kMaxSpeedIndex));
    s.direction = Byte(IntegerOf(info, "Fx"));
    s.multiColor = TruthOf(info, "MultiColor") ? 1 : 0;
    s.red = Byte(IntegerOf(info, "Red"));
    s.green = Byte(IntegerOf(info, "Green"));
    s.blue = Byte(IntegerOf(info, "Blue"));
  }
  // The mode kept here later selects the light in GetLedEffectList, so this getter has an effect
  // beyond its result. Without a "LightInfo" object the mode is 0.
  m_lightSetting = s;
  return s;
}

// Builds "LightInfo" anew, so members other than these eight are dropped. The file does not change
// until Save.
void CBasicProfiledata::SetLightInfo(LightSetting setting) {
  m_lightSetting = setting;
  Json::Value info(Json::objectValue);
  info["SelectItem"] = setting.mode;
  info["Light"] = setting.brightness;
  info["Speed"] = setting.speed;
  info["Fx"] = setting.direction;
  info["MultiColor"] = setting.multiColor != 0 ? 1 : 0;
  info["Red"] = setting.red;
  info["Green"] = setting.green;
  info["Blue"] = setting.blue;
  // The element is null when no source supplied one; it becomes an empty object here so that the
  // setting has somewhere to go.
  if (!m_element.isObject()) m_element = Json::Value(Json::objectValue);
  m_element["LightInfo"] = std::move(info);
}

// The result has one slot for each list entry, and a null entry keeps its slot, so positions match
// those in the file.
std::vector<LightSetting> CBasicProfiledata::GetLightList() {
  const Json::Value& list = MemberOf(m_element, "LightList");
  std::vector<LightSetting> out(ArraySizeOf(list));
  ParseLightList(list, out, static_cast<Json::ArrayIndex>(out.size()));
  m_lightList = out;
  return out;
}

Json::Value CBasicProfiledata::LoadLightConfig(std::wstring path) {
  m_lightConfig = m_jsonFile.ReadJsonValue(path);
  return m_lightConfig;
}

// Follows a chain of lookups: for device 0 and mode 3, entry 3 of "LightInfo"[0] supplies a
// "Guid", and the file of that name with ".light" added, in the folder of m_configPath, holds the
// steps.
std::vector<LedEffect> CBasicProfiledata::GetLedEffectList() {
  std::vector<LedEffect> out;
  const Json::Value& lights =
      EntryOf(MemberOf(m_lightConfig, "LightInfo"), static_cast<Json::ArrayIndex>(m_deviceIndex));
  const std::wstring guid = DuiStringFromStdString(TextOf(EntryOf(lights, m_lightSetting.mode), "Guid"));
  const fs::path folder = fs::path(corvane::os::WideToUtf8(m_configPath)).parent_path();
  // The guid is text from a file and becomes part of a path, so it is joined to the folder only
  // when it is a plain file stem.
  if (!m_lightConfig.isNull() && !m_configPath.empty() && IsPlainFileStem(guid)) {
    const std::wstring name = corvane::os::Utf8ToWide((folder / corvane::os::WideToUtf8(guid + L".light")).string());
    const Json::Value light = m_jsonFile.ReadJsonValue(name);
    const Json::Value& steps = MemberOf(light, "LEDEffectList");
    for (Json::ArrayIndex i = 0; i < ArraySizeOf(steps); ++i) out.push_back(ReadEffectStep(EntryOf(steps, i)));
  } else if (!guid.empty() && !IsPlainFileStem(guid)) {
    DebugOutput(L"custom light \"" + guid + L"\" refused: a light is a file of the device's own folder");
  }
  // Refused and unresolved lights end here too, so they empty m_effectList rather than leave the
  // steps of an earlier light.
  m_effectList = out;
  return out;
}

std::vector<KeyAssignment> CBasicProfiledata::GetKeyList() {
  std::vector<KeyAssignment> out;
  const Json::Value& list = MemberOf(m_element, "KeyList");
  for (Json::ArrayIndex i = 0; i < ArraySizeOf(list); ++i) {
    const Json::Value& entry = EntryOf(list, i);
    // A key has no number of its own in the file: its position in the list is the number, and
    // reordering entries would reassign keys.
    const auto key = static_cast<std::uint16_t>(i);
    out.push_back({KeyAction::FromCode(key, IntegerOf(entry, "Assignment")),
                   KeyAction::FromCode(key, IntegerOf(entry, "DefaultAssignment"))});
  }
  m_keyList = out;
  return out;
}

// Writes only "Assignment", so each "DefaultAssignment" survives. Entries past the end of list
// also stay: three assignments set over ten stored keys leave entries 3 to 9 unchanged.
void CBasicProfiledata::SetKeyList(std::vector<KeyAssignment> list) {
  m_keyList = list;
  Json::Value& keys = ArrayMember(m_element, "KeyList");
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) ObjectEntry(keys, i)["Assignment"] = list[i].current.Code();
}
