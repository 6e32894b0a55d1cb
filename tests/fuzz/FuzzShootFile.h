#pragma once
// One run of the recoil editor over arbitrary bytes taken as a gun's user file: every bullet is
// loaded, then one bullet is saved. The saved bullet must read back as saved; every other element
// and member must stay as the file held it, and what the save had to replace must be kept beside
// the file byte for byte. Returns false when that breaks.

#include "device/CJsonFile.h"
#include "editors/CShootControlUI.h"
#include "editors/ShootFileRecord.h"
#include "platform/os/TextConvert.h"
#include "platform/ui/COptionUI.h"
#include "platform/ui/IDialogBuilderCallback.h"
#include "platform/ui/UiTestDriver.h"

#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <unistd.h>

namespace corvane::fuzz {

class FuzzShootCallback : public IDialogBuilderCallback {
public:
  CControlUI* CreateControl(LPCTSTR tag) override {
    return std::wcscmp(tag, L"ShootControl") == 0 ? CShootControlUI::CreateControl() : nullptr;
  }
};

// The editor's own controls, enough for every load and save.
inline const wchar_t kFuzzShootSkin[] =
    L"<Window size=\"400,200\"><VerticalLayout><ShootControl name=\"ShootControlItem\"><VerticalLayout>"
    L"<Option name=\"bullet_x_check\"/><Option name=\"bullet_y_check\"/>"
    L"<Edit name=\"bullet_x_eidt\"/><Edit name=\"bullet_y_eidt\"/><Edit name=\"bullet_delay_eidt\"/>"
    L"<Label name=\"bullet_select_index\"/></VerticalLayout></ShootControl></VerticalLayout></Window>";

struct FuzzShootRig {
  std::filesystem::path folder;
  FuzzShootCallback callback;
  ui::UiTestDriver ui;
  CShootControlUI* shoot = nullptr;
};

inline FuzzShootRig& FuzzShoot() {
  static const std::unique_ptr<FuzzShootRig> s_rig = [] {
    auto rig = std::make_unique<FuzzShootRig>();
    rig->folder = std::filesystem::temp_directory_path() / ("fuzz-shoot-" + std::to_string(::getpid()));
    std::filesystem::create_directories(rig->folder);
    if (!rig->ui.BuildSkin(kFuzzShootSkin, SIZE{400, 200}, &rig->callback)) return rig;
    CControlUI* found = rig->ui.Find(L"ShootControlItem");
    rig->shoot = found ? static_cast<CShootControlUI*>(found->GetInterface(L"ShootControl")) : nullptr;
    if (rig->shoot == nullptr) return rig;
    rig->shoot->SetUserDataFolder(os::Utf8ToWide(rig->folder.string() + "/"));
    rig->shoot->SetDefaultDataFolder(os::Utf8ToWide(rig->folder.string() + "/"));
    rig->shoot->BindControls();
    return rig;
  }();
  return *s_rig;
}

inline std::string FuzzShootBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool FuzzShootFileOne(const std::uint8_t* data, std::size_t size) {
  FuzzShootRig& rig = FuzzShoot();
  if (rig.shoot == nullptr) return false;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(rig.folder, ec)) std::filesystem::remove(entry.path(), ec);
  const std::filesystem::path file = rig.folder / "ShootData_0.Shoot";
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const CJsonFile json;
  Result<Json::Value> read = json.ReadJsonDocument(os::Utf8ToWide(file.string()));
  Result<std::string> text = json.ReadFileText(os::Utf8ToWide(file.string()));
  // Text in another encoding cannot be written back unchanged: it must be kept aside.
  const bool usable = read.IsOk() && text.IsOk() && editors::IsUtf8Text(text.Value());
  const Json::Value before = usable ? std::move(read).Value() : Json::Value();

  for (int b = 0; b < editors::kShootBullets; ++b) rig.shoot->LoadBullet(0, b);

  const int bullet = static_cast<int>(size % editors::kShootBullets);
  const bool replaces = !usable || editors::ShootBulletReplacesData(before, bullet);
  auto* x = static_cast<COptionUI*>(rig.ui.Find(L"bullet_x_check")->GetInterface(L"Option"));
  auto* y = static_cast<COptionUI*>(rig.ui.Find(L"bullet_y_check")->GetInterface(L"Option"));
  x->Selected(size % 2 == 0, false);
  y->Selected(size % 3 == 0, false);
  rig.ui.Find(L"bullet_x_eidt")->SetText(std::to_wstring(size).c_str());
  rig.ui.Find(L"bullet_y_eidt")->SetText(L"-7");
  rig.ui.Find(L"bullet_delay_eidt")->SetText(L"99999999999");
  rig.shoot->SaveBullet(0, bullet);

  // What the save had to replace is kept exactly.
  if (replaces && FuzzShootBytes(rig.folder / "ShootData_0.Shoot.bad") != bytes) return false;
  if (!replaces && std::filesystem::exists(rig.folder / "ShootData_0.Shoot.bad")) return false;

  Result<Json::Value> reread = json.ReadJsonDocument(os::Utf8ToWide(file.string()));
  if (!reread.IsOk()) return false;
  const Json::Value& after = reread.Value();
  const editors::ShootBullet saved = editors::ReadShootBullet(after, bullet);
  if (saved.left != (size % 2 == 0) || saved.x != static_cast<std::int32_t>(size) || saved.up != (size % 3 == 0) ||
      saved.y != -7 || saved.delay != 2147483647)
    return false;

  // Everything else stands as the file held it.
  if (!usable || !before.isObject()) return true;
  for (const auto& name : before.getMemberNames())
    if (name != "Events" && before[name] != after[name]) return false;
  const Json::Value& oldEvents = before["Events"];
  if (!oldEvents.isArray()) return true;
  const Json::ArrayIndex first = static_cast<Json::ArrayIndex>(bullet) * editors::kShootEventsPerBullet;
  for (Json::ArrayIndex i = 0; i < oldEvents.size(); ++i) {
    if (i >= first && i < first + editors::kShootEventsPerBullet) {
      for (const auto& name : oldEvents[i].getMemberNames())
        if (name != "Action" && name != "Button" && name != "Delay" && name != "Type" &&
            oldEvents[i][name] != after["Events"][i][name])
          return false;
    } else if (oldEvents[i] != after["Events"][i]) {
      return false;
    }
  }
  return true;
}

}  // namespace corvane::fuzz
