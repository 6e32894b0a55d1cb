#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path kSource = CORVANE_SOURCE_DIR;

std::vector<fs::path> SkinXmlFiles() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(kSource / "skin")) {
    if (entry.is_regular_file() && entry.path().extension() == ".xml") files.push_back(entry.path());
  }
  return files;
}

bool IsLanguageFile(const fs::path& file) { return file.filename().string().rfind("lan_", 0) == 0; }

std::set<std::string> LanguageIds(const fs::path& file) {
  std::set<std::string> ids;
  pugi::xml_document doc;
  if (!doc.load_file(file.c_str())) return ids;
  for (pugi::xml_node text : doc.child("Language").children("Text")) ids.insert(text.attribute("id").value());
  return ids;
}

TEST(SkinFiles, EveryFileParses) {
  const auto files = SkinXmlFiles();
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    pugi::xml_document doc;
    const pugi::xml_parse_result result = doc.load_file(file.c_str());
    EXPECT_TRUE(result) << file << ": " << result.description() << " at byte " << result.offset;
  }
}

// Every control name the program's code looks up by a literal exists in some skin file.
TEST(SkinFiles, EveryLookedUpControlNameExists) {
  std::set<std::string> skinNames;
  for (const fs::path& file : SkinXmlFiles()) {
    pugi::xml_document doc;
    if (!doc.load_file(file.c_str())) continue;
    for (pugi::xpath_node node : doc.select_nodes("//*[@name]")) skinNames.insert(node.node().attribute("name").value());
  }
  std::set<std::string> looked;
  for (const auto& entry : fs::directory_iterator(kSource / "shell")) {
    if (entry.path().extension() != ".cpp") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    for (const char* call : {"FindControl(", "FindSubControlByName("}) {
      for (std::size_t at = source.find(call); at != std::string::npos; at = source.find(call, at + 1)) {
        // The first wide literal inside the call's parentheses is the name.
        const std::size_t close = source.find(')', at);
        const std::size_t open = source.find("L\"", at);
        if (open == std::string::npos || open > close) continue;
        const std::size_t end = source.find('"', open + 2);
        if (end != std::string::npos) looked.insert(source.substr(open + 2, end - open - 2));
      }
    }
  }
  EXPECT_GE(looked.size(), 9u);  // the title-bar buttons at least
  for (const std::string& name : looked) EXPECT_TRUE(skinNames.count(name)) << "no skin has a control named " << name;
}

// Every text id a skin marks as a language text exists in every language file, and the language
// files hold the same ids.
TEST(SkinFiles, EveryTextIdExistsInEveryLanguage) {
  std::vector<fs::path> languages;
  std::set<std::string> used;
  for (const fs::path& file : SkinXmlFiles()) {
    if (IsLanguageFile(file)) {
      languages.push_back(file);
      continue;
    }
    pugi::xml_document doc;
    if (!doc.load_file(file.c_str())) continue;
    for (pugi::xpath_node node : doc.select_nodes("//*[@resourcetext='true']")) {
      for (const char* attribute : {"text", "tooltip"}) {
        const char* id = node.node().attribute(attribute).value();
        if (*id != '\0') used.insert(id);
      }
    }
  }
  ASSERT_EQ(2u, languages.size());
  std::set<std::string> first = LanguageIds(languages[0]);
  for (const fs::path& language : languages) {
    const std::set<std::string> ids = LanguageIds(language);
    EXPECT_EQ(first, ids) << language << " holds other ids than " << languages[0];
    for (const std::string& id : used) EXPECT_TRUE(ids.count(id)) << language << " lacks " << id;
  }
}

}  // namespace
