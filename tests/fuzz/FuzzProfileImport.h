#pragma once
// One run of a profile import over arbitrary bytes: the bytes are the chosen file, the panel of
// one profile imports it, and afterwards the rows are the list's entries, each entry has its file,
// and only a document the check accepts was taken. The import is removed again, so every input
// starts from the same panel. Shared by the libFuzzer target and the corpus replay test; false
// when an invariant broke.

#include "device/CJsonFile.h"
#include "editors/CDeviceProfileUI.h"
#include "platform/os/TextConvert.h"
#include "platform/ui/CComboUI.h"
#include "platform/ui/IDialogBuilderCallback.h"
#include "platform/ui/UiTestDriver.h"

#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>

namespace corvane::fuzz {

class FuzzImportPanel : public IDialogBuilderCallback {
public:
  FuzzImportPanel() {
    m_folder = std::filesystem::temp_directory_path() / ("fuzz-import-" + std::to_string(::getpid()));
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
    std::filesystem::create_directories(m_folder);
    Write(m_folder / "default.Json", R"({"Device":[{"LightMode":3}]})");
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
    Write(file, std::string(reinterpret_cast<const char*>(data), size));
    const std::string listBefore = Read(m_folder / "ProfileList.ini");
    const int imported = m_panel->ImportProfile(os::Utf8ToWide(file.string()).c_str());

    Result<Json::Value> parsed = CJsonFile().ReadJsonDocument(os::Utf8ToWide(file.string()));
    const bool acceptable = parsed.IsOk() && CDeviceProfileUI::IsImportableProfile(parsed.Value());
    if (imported != (acceptable ? 1 : 0)) return false;
    if (imported == 0) return Read(m_folder / "ProfileList.ini") == listBefore && Combo()->GetCount() == 1;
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
  static void Write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  static std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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
