/*
 * Translates between the mouse's keys of the JSON profile element and plain records. Setters keep
 * the value in a member and write it into the element at once; getters read the element again and
 * bring the member up to date. The active DPI stage has no JSON getter of its own, so its held
 * value follows the element only after GetDpiStages has run.
 */
#include "device/CMouseProfiledata.h"

#include "device/JsonAccess.h"
#include "device/TextConversions.h"

using namespace corvane::device;

namespace {

// Keeps the low 8 bits, so a profile value of 300 is read as 44 and -1 as 255.
std::uint8_t Byte(std::int64_t v) { return static_cast<std::uint8_t>(v & 0xFF); }

DpiStage ReadStage(const Json::Value& entry) {
  DpiStage s{};
  s.active = Byte(IntegerOf(entry, "StageActive"));
  s.colorIndex = Byte(ClampedIntegerOf(entry, "StageXY", 0, kMaxDpiColorIndex));
  s.SetDpiX(static_cast<std::uint16_t>(IntegerOf(entry, "StageDPIX") & 0xFFFF));
  s.SetDpiY(static_cast<std::uint16_t>(IntegerOf(entry, "StageDPIY") & 0xFFFF));
  s.red = Byte(IntegerOf(entry, "StageColorR"));
  s.green = Byte(IntegerOf(entry, "StageColorG"));
  s.blue = Byte(IntegerOf(entry, "StageColorB"));
  return s;
}

// Bounded to the int range before the cast, so a huge profile number cannot wrap into another
// stage.
int Int32Of(const Json::Value& object, const char* key) {
  return static_cast<int>(ClampedIntegerOf(object, key, INT32_MIN, INT32_MAX));
}

}  // namespace

std::vector<DpiStage> CMouseProfiledata::GetDpiStages() {
  const Json::Value& dpi = MemberOf(Element(), "DPIStages");
  if (dpi.isObject()) {
    // Refreshed as a side effect, and not checked against the number of stages read.
    m_activeStage = Int32Of(dpi, "StageActive");
    const Json::Value& list = MemberOf(dpi, "StageDPIs");
    for (Json::ArrayIndex i = 0; i < ArraySizeOf(list); ++i) {
      const DpiStage stage = ReadStage(EntryOf(list, i));
      if (i < m_dpiStages.size()) {
        m_dpiStages[i] = stage;
      } else {
        m_dpiStages.push_back(stage);
      }
    }
  }
  return m_dpiStages;
}

void CMouseProfiledata::SetDpiStages(std::vector<DpiStage> stages) {
  // Replaces the held list whole, where GetDpiStages merges into it.
  m_dpiStages = stages;
  Json::Value& list = ArrayMember(ObjectMember(MutableElement(), "DPIStages"), "StageDPIs");
  for (Json::ArrayIndex i = 0; i < stages.size(); ++i) {
    Json::Value& entry = ObjectEntry(list, i);
    entry["StageActive"] = stages[i].active;
    entry["StageXY"] = stages[i].colorIndex;
    entry["StageDPIX"] = stages[i].DpiX();
    entry["StageDPIY"] = stages[i].DpiY();
    entry["StageColorR"] = stages[i].red;
    entry["StageColorG"] = stages[i].green;
    entry["StageColorB"] = stages[i].blue;
  }
}

void CMouseProfiledata::SetActiveDpiStage(int stage) {
  m_activeStage = stage;
  ObjectMember(MutableElement(), "DPIStages")["StageActive"] = stage;
}

void CMouseProfiledata::SetSystemStages(const SystemWords& words) {
  m_systemWords = words;
  Json::Value& stages = ObjectMember(MutableElement(), "SystemStages");
  SetPackedWord(stages, "DoubleClickTime", "MouseSpeed", words[0]);
  SetPackedWord(stages, "PointerPrecision", "ScorllPage", words[1]);
  // Word 2 is split over two objects: 0x00020003 stores 3 here and 2 as the StageActive of
  // ReportStages.
  stages["WheelScorlllinse"] = Json::UInt{words[2] & 0xFFFFu};
  ObjectMember(MutableElement(), "ReportStages")["StageActive"] = Json::UInt{words[2] >> 16};
}

CMouseProfiledata::SystemWords CMouseProfiledata::GetSystemStages() {
  SystemWords words{};
  const Json::Value& stages = MemberOf(Element(), "SystemStages");
  if (stages.isObject()) {
    words[0] = PackedWordOf(stages, "DoubleClickTime", "MouseSpeed");
    words[1] = PackedWordOf(stages, "PointerPrecision", "ScorllPage");
    words[2] = static_cast<std::uint32_t>(IntegerOf(stages, "WheelScorlllinse")) & 0xFFFFu;
    const Json::Value& report = MemberOf(Element(), "ReportStages");
    // Puts the upper half of word 2 back; without ReportStages it stays 0.
    if (report.isObject()) words[2] |= (static_cast<std::uint32_t>(IntegerOf(report, "StageActive")) & 0xFFFFu) << 16;
  }
  // Without SystemStages this stores zeros over the words held before, unlike the DPI stages,
  // which stay when their key is missing.
  m_systemWords = words;
  return words;
}

std::vector<CorrectInfoEntry> CMouseProfiledata::GetCorrectInfo() {
  std::vector<CorrectInfoEntry> rows;
  const Json::Value& list = MemberOf(Element(), "CorrectInfo");
  for (Json::ArrayIndex i = 0; i < ArraySizeOf(list); ++i) {
    const Json::Value& entry = EntryOf(list, i);
    rows.push_back({Byte(IntegerOf(entry, "CorrectPixThresh")), Byte(IntegerOf(entry, "CorrectMinSq")),
                    Byte(IntegerOf(entry, "CorrectSelect")), DuiStringFromStdString(TextOf(entry, "CorrectName"))});
  }
  m_correctInfo = rows;
  return rows;
}
