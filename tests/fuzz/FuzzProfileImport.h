#pragma once
// One run of a profile import over arbitrary bytes: the bytes are the chosen file, the panel of
// one profile imports it, and afterwards the rows are the list's entries, each entry has its file,
// and the file was taken exactly when the import's rules (written out below) take it. The import
// is removed again, so every input starts from the same panel. Shared by the libFuzzer target
// and the corpus replay test; false when an invariant broke.

#include "device/CJsonFile.h"
#include "editors/CDeviceProfileUI.h"
#include "platform/os/TextConvert.h"
#include "platform/ui/CComboUI.h"
#include "platform/ui/IDialogBuilderCallback.h"
#include "platform/ui/UiTestDriver.h"
#include "tests/fuzz/FuzzFileText.h"

#include <json/json.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <cwchar>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace corvane::fuzz {

// The deepest nesting of brackets and braces in the text, strings and comments left out.
inline int FuzzTextDepth(std::string_view text) {
  int depth = 0;
  int deepest = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
    } else if (text.substr(i, 2) == "//") {
      i = std::min(text.find('\n', i), text.size());
    } else if (text.substr(i, 2) == "/*") {
      const std::size_t end = text.find("*/", i + 2);
      i = end == std::string_view::npos ? text.size() : end + 1;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

// The import's rules, written out here on their own. The file, read as every JSON file is (up to
// its first zero byte), is JSON of at most 8 MiB nested at most 64 deep, and an object;
// "profilename" is text of 1 to 64 characters, none of them a control character; "profileUUID"
// is there and not null; "Device" is absent, or an array whose first element is an object.
inline bool FuzzImportable(const std::uint8_t* data, std::size_t size) {
  if (size > (8u << 20)) return false;
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\0'));
  if (FuzzTextDepth(text) > 64) return false;
  Json::Value doc;
  try {
    Json::Reader reader;
    if (!reader.parse(text, doc, false)) return false;
  } catch (const std::exception&) {
    return false;
  }
  if (!doc.isObject()) return false;
  const Json::Value& name = doc.isMember("profilename") ? doc["profilename"] : Json::Value::nullSingleton();
  if (!name.isString()) return false;
  // Characters as the program shows them: a byte that is not UTF-8 shows as one U+FFFD.
  const std::wstring wide = os::Utf8ToWide(name.asString());
  if (wide.empty() || wide.size() > 64) return false;
  for (const wchar_t c : wide)
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
  if (!doc.isMember("profileUUID") || doc["profileUUID"].isNull()) return false;
  if (!doc.isMember("Device")) return true;
  const Json::Value& device = doc["Device"];
  return device.isArray() && !device.empty() && device[0u].isObject();
}

class FuzzImportPanel : public IDialogBuilderCallback {
public:
  FuzzImportPanel() {
    m_folder = std::filesystem::temp_directory_path() / ("fuzz-import-" + std::to_string(::getpid()));
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
    std::filesystem::create_directories(m_folder);
    FuzzWriteFileBytes(m_folder / "default.Json", R"({"Device":[{"LightMode":3}]})");
    const wchar_t* skin = LR"(<Window size="400,100"><VerticalLayout>
      <DeviceProfile name="DeviceProfileItem"><VerticalLayout>
        <Combo name="device_profile_combo" height="30"/><Edit name="device_profile_name_edit" height="30"/>
      </VerticalLayout></DeviceProfile></VerticalLayout></Window>)";
    if (!m_ui.BuildSkin(skin, SIZE{400, 100}, this)) return;
    CControlUI* found = m_ui.Find(L"DeviceProfileItem");
    m_panel = found ? static_cast<CDeviceProfileUI*>(found->GetInterface(L"DeviceProfile")) : nullptr;
    if (!m_panel) return;
    m_panel->SetDeviceKind(2);
    m_panel->SetProfilePaths(os::Utf8ToWide(m_folder.string() + "/").c_str(),
                             os::Utf8ToWide((m_folder / "default.Json").string()).c_str());
    if (m_panel->LoadProfileList() != 1) m_panel = nullptr;
  }
  ~FuzzImportPanel() override {
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }
  CControlUI* CreateControl(LPCTSTR tag) override {
    return std::wcscmp(tag, L"DeviceProfile") == 0 ? CDeviceProfileUI::CreateControl() : nullptr;
  }

  bool Run(const std::uint8_t* data, std::size_t size) {
    if (!m_panel) return false;
    const std::filesystem::path file = m_folder / "import.json";
    FuzzWriteFileBytes(file, std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string listBefore = FuzzFileBytes(m_folder / "ProfileList.ini");
    const int imported = m_panel->ImportProfile(os::Utf8ToWide(file.string()).c_str());

    if (imported != (FuzzImportable(data, size) ? 1 : 0)) return false;
    if (imported == 0) return FuzzFileBytes(m_folder / "ProfileList.ini") == listBefore && Combo()->GetCount() == 1;
    if (!Agrees(2)) return false;
    // Back to the one profile.
    if (!Combo()->SelectItem(1, false, false) || !m_panel->DeleteProfile()) return false;
    return Agrees(1);
  }

private:
  CComboUI* Combo() { return static_cast<CComboUI*>(m_ui.Find(L"device_profile_combo")->GetInterface(L"Combo")); }
  bool Agrees(int rows) {
    Result<Json::Value> list = CJsonFile().ReadJsonDocument(os::Utf8ToWide((m_folder / "ProfileList.ini").string()));
    if (!list.IsOk() || !list.Value().isObject() || Combo()->GetCount() != rows) return false;
    const Json::Value& entries = list.Value()["profilelist"];
    if (!entries.isArray() || entries.size() != static_cast<Json::ArrayIndex>(rows)) return false;
    for (Json::ArrayIndex i = 0; i < entries.size(); ++i) {
      const Json::Value& entry = entries[i];
      if (!entry.isObject() || !entry["profileUUID"].isString() || !entry["profilename"].isString()) return false;
      if (os::Utf8ToWide(entry["profilename"].asString()) != Combo()->GetItemAt(static_cast<int>(i))->GetText().Str()) return false;
      if (!std::filesystem::exists(m_folder / (entry["profileUUID"].asString() + ".Json"))) return false;
    }
    return true;
  }

  std::filesystem::path m_folder;
  ui::UiTestDriver m_ui;
  CDeviceProfileUI* m_panel = nullptr;
};

inline FuzzImportPanel*& FuzzImportPanelSlot() {
  static FuzzImportPanel* panel = nullptr;
  return panel;
}

inline bool FuzzProfileImportOne(const std::uint8_t* data, std::size_t size) {
  FuzzImportPanel*& panel = FuzzImportPanelSlot();
  if (panel == nullptr) panel = new FuzzImportPanel();
  return panel->Run(data, size);
}

// The replay test's end: the panel, its window and its folder go.
inline void FuzzProfileImportEnd() {
  delete FuzzImportPanelSlot();
  FuzzImportPanelSlot() = nullptr;
}

}  // namespace corvane::fuzz
