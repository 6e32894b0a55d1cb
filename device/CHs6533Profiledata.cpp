/*
 * Keeps the headset's settings as keys of a JSON element that the base class supplies. Both
 * equaliser lists go through the shared helpers WriteBands and ReadBands; one is indexed by
 * EqEntryOfType, the other directly by custom number. Reading bands can also write: a missing
 * entry is filled with zeros, so those getters need the mutable element. Names and bands of custom
 * equalisers are separate lists matched only by position, so a caller has to change both together.
 */
#include "device/CHs6533Profiledata.h"

#include "device/DebugOutput.h"
#include "device/JsonAccess.h"
#include "device/TextConversions.h"

using namespace corvane::device;

namespace {

// The position here is the index into SystemSetStages. The strings are the stored keys, so a
// respelled one would no longer find values stored under the old key.
constexpr const char* kStageKeys[8] = {"MagicEnable",     "MagicType",       "EqType",           "CustomEqSeletIndex",
                                       "MicInSelect",     "MicInValue",      "MicMoniterSelect", "MicMoniterValue"};

int Int32Of(const Json::Value& object, const char* key) {
  return static_cast<int>(ClampedIntegerOf(object, key, INT32_MIN, INT32_MAX));
}

// Accepts 0 to 63; -1 and 64 are refused.
bool IsCustomNumberInRange(int number) { return number >= 0 && number < CHs6533Profiledata::kMaxCustomEqualisers; }

// Writes the bands given (ten at most) into values[entry].
void WriteBands(Json::Value& element, const char* key, Json::ArrayIndex entry, const std::vector<int>& values) {
  // A short list is reported but still written: with four values, bands 0 to 3 are set and the
  // loop leaves 4 to 9 alone.
  if (values.size() < CHs6533Profiledata::kEqBands)
    DebugOutput(L"equaliser values: " + std::to_wstring(values.size()) + L" bands given, ten expected");
  Json::Value& bands = ArrayEntry(ArrayMember(element, key), entry);
  for (Json::ArrayIndex band = 0; band < CHs6533Profiledata::kEqBands && band < values.size(); ++band)
    ObjectEntry(bands, band)["value"] = values[band];
}

// Ten bands of values[entry]; an absent entry is stored as ten zero bands.
std::vector<int> ReadBands(Json::Value& element, const char* key, Json::ArrayIndex entry) {
  std::vector<int> out(CHs6533Profiledata::kEqBands, 0);
  const Json::Value& bands = EntryOf(MemberOf(element, key), entry);
  if (!bands.isArray()) {
    // Storing may change the element that bands refers into, so bands is not used after this
    // point.
    Json::Value& stored = ArrayEntry(ArrayMember(element, key), entry);
    for (Json::ArrayIndex band = 0; band < CHs6533Profiledata::kEqBands; ++band) ObjectEntry(stored, band)["value"] = 0;
    return out;
  }
  for (Json::ArrayIndex band = 0; band < CHs6533Profiledata::kEqBands; ++band)
    out[band] = Int32Of(EntryOf(bands, band), "value");
  return out;
}

}  // namespace

unsigned CHs6533Profiledata::EqEntryOfType(int type) {
  // The cast sends negative types the way of the large ones: -1 becomes 4294967295, is above 13
  // and gives entry 1.
  const auto t = static_cast<unsigned>(type);
  if (t == kCustomEqType) return 0;
  return (t == 0 || t > kCustomEqType) ? 1 : t;
}

void CHs6533Profiledata::SetSystemSetStages(const SystemSetStages& values) {
  m_stages = values;
  Json::Value& stages = ObjectMember(MutableElement(), "SystemSetStages");
  for (int i = 0; i < 8; ++i) stages[kStageKeys[i]] = values[i];
}

CHs6533Profiledata::SystemSetStages CHs6533Profiledata::GetSystemSetStages() {
  SystemSetStages values{};
  const Json::Value& stages = MemberOf(Element(), "SystemSetStages");
  // Without a stored object all eight stages read as 0, and m_stages is reset to these zeros too.
  if (stages.isObject()) {
    for (int i = 0; i < 8; ++i) values[i] = Int32Of(stages, kStageKeys[i]);
  }
  m_stages = values;
  return values;
}

void CHs6533Profiledata::SetEqValues(int type, std::vector<int> values) {
  const unsigned entry = EqEntryOfType(type);
  if (entry == 0) return;
  WriteBands(MutableElement(), "EQHzValueInfo", entry, values);
}

std::vector<int> CHs6533Profiledata::GetEqValues(int type) {
  const unsigned entry = EqEntryOfType(type);
  // Type 13 gives an empty vector, not ten zeros; its bands are read by GetCustomEqValues.
  if (entry == 0) return {};
  return ReadBands(MutableElement(), "EQHzValueInfo", entry);
}

void CHs6533Profiledata::SetCustomEqNames(std::vector<std::wstring> names) {
  Json::Value list(Json::arrayValue);
  for (const std::wstring& name : names) {
    Json::Value entry(Json::objectValue);
    entry["Name"] = WideToOemString(name.c_str());
    list.append(std::move(entry));
  }
  // JsonCpp accepts a string key only on an object or null, so any other value is replaced first.
  if (!MutableElement().isObject()) MutableElement() = Json::Value(Json::objectValue);
  MutableElement()["CustomEQNameInfo"] = std::move(list);
}

std::vector<std::wstring> CHs6533Profiledata::GetCustomEqNames() {
  std::vector<std::wstring> names;
  const Json::Value& list = MemberOf(Element(), "CustomEQNameInfo");
  for (Json::ArrayIndex i = 0; i < ArraySizeOf(list); ++i)
    names.push_back(DuiStringFromStdString(TextOf(EntryOf(list, i), "Name")));
  return names;
}

void CHs6533Profiledata::SetCustomEqValues(int number, std::vector<int> values) {
  if (!IsCustomNumberInRange(number)) {
    DebugOutput(L"custom equaliser " + std::to_wstring(number) + L" is out of range; not stored");
    return;
  }
  WriteBands(MutableElement(), "CustomEQHzValueInfo", static_cast<Json::ArrayIndex>(number), values);
}

std::vector<int> CHs6533Profiledata::GetCustomEqValues(int number) {
  // Unlike a missing entry within range, a refused number gives zeros without storing them.
  if (!IsCustomNumberInRange(number)) return std::vector<int>(kEqBands, 0);
  return ReadBands(MutableElement(), "CustomEQHzValueInfo", static_cast<Json::ArrayIndex>(number));
}

void CHs6533Profiledata::RemoveCustomEqValues(int number) {
  if (!IsCustomNumberInRange(number)) return;
  Json::Value& element = MutableElement();
  // isMember comes before the lookup because operator[] on a mutable value would create the
  // missing key.
  if (!element.isObject() || !element.isMember("CustomEQHzValueInfo") || !element["CustomEQHzValueInfo"].isArray())
    return;
  Json::Value& list = element["CustomEQHzValueInfo"];
  Json::Value removed;
  // Removing 1 from entries 0 to 3 turns old 2 into 1 and old 3 into 2.
  if (static_cast<Json::ArrayIndex>(number) < list.size()) (void)list.removeIndex(static_cast<Json::ArrayIndex>(number), &removed);
}
