/*
 * Fills the name lists of a device page from JSON files. Each reader gets the document through
 * CJsonFile, narrows it to one array and turns that array's entries into UI strings. Macro names
 * come from a list at the top of the document, light names from an inner list picked by profile
 * index. Nothing read is kept between calls.
 */
#include "device/DeviceNameLists.h"

#include "device/JsonAccess.h"
#include "device/TextConversions.h"

using corvane::device::ArraySizeOf;
using corvane::device::EntryOf;
using corvane::device::MemberOf;
using corvane::device::TextOf;
using corvane::device::TruthOf;

namespace {

// The device's entry of a list indexed by profile index; null when absent.
const Json::Value& ProfileEntry(const Json::Value& doc, const char* key, int profileIndex) {
  // Static because the function returns a reference, which a local value would leave dangling.
  static const Json::Value kNull;
  // Tested before the cast, which would turn -1 into a huge unsigned index.
  if (profileIndex < 0) return kNull;
  return EntryOf(MemberOf(doc, key), static_cast<Json::ArrayIndex>(profileIndex));
}

CDuiString NameOf(const Json::Value& entry, const char* key) {
  return CDuiString(DuiStringFromStdString(TextOf(entry, key)));
}

}  // namespace

void ReadMacroNames(const CJsonFile& json, const std::wstring& path, std::vector<CDuiString>& names) {
  const Json::Value doc = json.ReadJsonValue(path);
  names.clear();
  const Json::Value& list = MemberOf(doc, "MacroInfo");
  for (Json::ArrayIndex i = 0; i < ArraySizeOf(list); ++i) names.push_back(NameOf(list[i], "MacroName"));
}

void ReadDefaultLightNames(const CJsonFile& json, const std::wstring& path, int profileIndex,
                           std::vector<CDuiString>& names, std::vector<int>& visible) {
  const Json::Value doc = json.ReadJsonValue(path);
  const Json::Value& entry = ProfileEntry(doc, "DefaultLightName", profileIndex);
  // Leaving before the clears is what keeps the names of an earlier load.
  if (entry.isNull()) return;
  names.clear();
  visible.clear();
  for (Json::ArrayIndex i = 0; i < ArraySizeOf(entry); ++i) {
    names.push_back(NameOf(entry[i], "LightName"));
    // Pushed together with the name, so entry i of both lists describes the same light.
    visible.push_back(TruthOf(entry[i], "visible") ? 1 : 0);
  }
}

void ReadCustomLightNames(const CJsonFile& json, const std::wstring& path, int profileIndex,
                          std::vector<CDuiString>& names) {
  const Json::Value doc = json.ReadJsonValue(path);
  const Json::Value& entry = ProfileEntry(doc, "LightInfo", profileIndex);
  if (entry.isNull()) return;
  names.clear();
  for (Json::ArrayIndex i = 0; i < ArraySizeOf(entry); ++i) names.push_back(NameOf(entry[i], "LightName"));
}
