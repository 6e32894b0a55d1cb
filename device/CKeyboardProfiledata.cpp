/*
 * Moves the keyboard's settings between the profile's JSON element and plain values. Setters go
 * through MutableElement and the helpers that return writable members, while getters read through
 * Element. Each call also leaves its value in a member field. Reading colours can write too,
 * because entries the group lacks are added to the document.
 */
#include "device/CKeyboardProfiledata.h"

#include "device/DebugOutput.h"
#include "device/JsonAccess.h"

using namespace corvane::device;

namespace {

// The row number is the index into SystemWords, so reordering rows would swap words between
// members. Word 1, for example, is kept under Key6Flag and PollingRate.
constexpr const char* kWordKeys[3][2] = {{"Repeat", "RepeatDelay"}, {"Key6Flag", "PollingRate"}, {"WFlag", "WinFlag"}};

// Keeps the low eight bits and does not clamp: 256 becomes 0 and -1 becomes 255.
std::uint8_t Byte(std::int64_t v) { return static_cast<std::uint8_t>(v & 0xFF); }

bool IsGroupInRange(int group) { return group >= 0 && group < CKeyboardProfiledata::kMaxCustomLightGroups; }

Json::Value ColorObject(const LedColor& c) {
  Json::Value o(Json::objectValue);
  o["Red"] = c.red;
  o["Green"] = c.green;
  o["Blue"] = c.blue;
  o["Alpha"] = c.alpha;
  return o;
}

}  // namespace

void CKeyboardProfiledata::SetSystemStages(const SystemWords& words) {
  m_systemWords = words;
  Json::Value& stages = ObjectMember(MutableElement(), "SystemStages");
  for (int w = 0; w < 3; ++w) SetPackedWord(stages, kWordKeys[w][0], kWordKeys[w][1], words[w]);
}

CKeyboardProfiledata::SystemWords CKeyboardProfiledata::GetSystemStages() {
  SystemWords words{};
  const Json::Value& stages = MemberOf(Element(), "SystemStages");
  if (stages.isObject()) {
    for (int w = 0; w < 3; ++w) words[w] = PackedWordOf(stages, kWordKeys[w][0], kWordKeys[w][1]);
  }
  // An element without a SystemStages object yields three zero words, and these replace the
  // remembered ones as well.
  m_systemWords = words;
  return words;
}

void CKeyboardProfiledata::SetCustomLightColors(std::vector<LedColor> colors, int group) {
  m_customColors = colors;
  // Checked before the cast to the unsigned ArrayIndex, where -1 would turn into a huge index.
  if (!IsGroupInRange(group)) {
    DebugOutput(L"custom light group " + std::to_wstring(group) + L" is out of range; not stored");
    return;
  }
  Json::Value& groups = ArrayMember(ObjectMember(MutableElement(), "CustomLightMode"), "LightColorInfo");
  Json::Value& entries = ArrayEntry(groups, static_cast<Json::ArrayIndex>(group));
  // Only the first colors.size() entries are touched: three colours written to a group of five
  // leave entries 3 and 4 as they were.
  for (Json::ArrayIndex i = 0; i < colors.size(); ++i) {
    Json::Value& entry = ObjectEntry(entries, i);
    entry["Red"] = colors[i].red;
    entry["Green"] = colors[i].green;
    entry["Blue"] = colors[i].blue;
    entry["Alpha"] = colors[i].alpha;
  }
}

std::vector<LedColor> CKeyboardProfiledata::GetCustomLightColors(int group, std::size_t ledCount) {
  std::vector<LedColor> colors(ledCount, LedColor{});
  if (!IsGroupInRange(group)) {
    m_customColors = colors;
    return colors;
  }
  const auto g = static_cast<Json::ArrayIndex>(group);
  const Json::Value& entries = EntryOf(MemberOf(MemberOf(Element(), "CustomLightMode"), "LightColorInfo"), g);
  // Gaps are collected first and filled after the loop, so a complete group never asks for the
  // mutable element.
  std::vector<Json::ArrayIndex> missing;
  for (Json::ArrayIndex i = 0; i < ledCount; ++i) {
    const Json::Value& entry = EntryOf(entries, i);
    if (!entry.isObject()) {
      missing.push_back(i);
      continue;
    }
    colors[i] = {Byte(IntegerOf(entry, "Red")), Byte(IntegerOf(entry, "Green")), Byte(IntegerOf(entry, "Blue")),
                 Byte(IntegerOf(entry, "Alpha"))};
  }
  if (!missing.empty()) {
    Json::Value& groups = ArrayMember(ObjectMember(MutableElement(), "CustomLightMode"), "LightColorInfo");
    Json::Value& target = ArrayEntry(groups, g);
    for (Json::ArrayIndex i : missing) target[i] = ColorObject(LedColor{});
  }
  m_customColors = colors;
  return colors;
}

// The index is stored as given; the bounds 0 to 63 are applied when it is read back.
void CKeyboardProfiledata::SetCustomLightGroupIndex(int group) {
  m_groupIndex = group;
  ObjectMember(MutableElement(), "CustomLightMode")["CustomLightModeGroupIndex"] = group;
}

int CKeyboardProfiledata::GetCustomLightGroupIndex() {
  const Json::Value& mode = MemberOf(Element(), "CustomLightMode");
  m_groupIndex = static_cast<int>(ClampedIntegerOf(mode, "CustomLightModeGroupIndex", 0, kMaxCustomLightGroups - 1));
  return m_groupIndex;
}
