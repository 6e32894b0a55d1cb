// Every text id of the key code tables has a text in every language file of the skin.

#include "device/KeyCodeTables.h"
#include "platform/os/TextConvert.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

// A file that fails to load is reported and gives an empty set, so each id is then reported as
// well. An id counts as present even if its text is empty.
std::set<std::string> Ids(const std::filesystem::path& file) {
  std::set<std::string> ids;
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_file(file.c_str())) << file;
  for (pugi::xml_node text : doc.child("Language").children("Text")) ids.insert(text.attribute("id").value());
  return ids;
}

// A template, so that arrays of different lengths can be passed without giving their size.
template <typename Table>
void Add(std::vector<std::string>& out, const Table& table) {
  for (const wchar_t* id : table) out.push_back(corvane::os::WideToUtf8(id));
}

TEST(KeyCodeTexts, EveryTableIdHasATextInEveryLanguage) {
  std::vector<std::string> ids;
  Add(ids, KeyNameTable);
  Add(ids, MouseButtonNameIds);
  Add(ids, DpiFunctionNameIds);
  Add(ids, SystemKeyNameIds);
  Add(ids, ConsumerKeyNameIds);
  Add(ids, ShortcutCodeNameIds);
  Add(ids, MouseEventNameIds);
  Add(ids, SpecialKeyValueNames);
  Add(ids, key_text::kGunKeys);
  // These ids are single constants outside the tables, so a new one has to be added here by hand
  // to be checked.
  for (const wchar_t* id : {key_text::kSwingLeft, key_text::kSwingRight, key_text::kWheelUp, key_text::kWheelDown,
                            key_text::kFire, key_text::kDpiShift, key_text::kShowDesktop, key_text::kSmartKey,
                            key_text::kDisabled, key_text::kTooltipJoiner})
    ids.push_back(corvane::os::WideToUtf8(id));
  const std::filesystem::path skin = std::filesystem::path(CORVANE_SOURCE_DIR) / "skin";
  for (const char* file : {"lan_en.xml", "lan_cn.xml"}) {
    SCOPED_TRACE(file);
    const std::set<std::string> texts = Ids(skin / file);
    // EXPECT lets one run list every missing id. The check goes one way: a text that no table uses
    // is not reported.
    for (const std::string& id : ids) EXPECT_TRUE(texts.count(id)) << id;
  }
}

}  // namespace
