#pragma once
// One run of the recoil editor over arbitrary bytes taken as a gun's user file: every bullet is
// loaded, then one bullet is saved. The saved bullet must read back as saved; every other element
// and member must stay as the file held it, and what the save had to replace must be kept beside
// the file byte for byte. In memory (the editor's steps past its file, behind the same checks)
// or through the file. Returns false when that breaks.

#include "device/CJsonFile.h"
#include "editors/CShootControlUI.h"
#include "editors/ShootFileRecord.h"
#include "platform/os/TextConvert.h"
#include "platform/ui/COptionUI.h"
#include "platform/ui/IDialogBuilderCallback.h"
#include "platform/ui/UiTestDriver.h"
#include "tests/fuzz/FuzzFileText.h"

#include <cwchar>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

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

// The bullet the input saves and the values the edits hold for it, all from its size.
inline int FuzzShootBullet(std::size_t size) { return static_cast<int>(size % editors::kShootBullets); }

inline void FuzzShootSetEdits(FuzzShootRig& rig, std::size_t size) {
  auto* x = static_cast<COptionUI*>(rig.ui.Find(L"bullet_x_check")->GetInterface(L"Option"));
  auto* y = static_cast<COptionUI*>(rig.ui.Find(L"bullet_y_check")->GetInterface(L"Option"));
  x->Selected(size % 2 == 0, false);
  y->Selected(size % 3 == 0, false);
  rig.ui.Find(L"bullet_x_eidt")->SetText(std::to_wstring(size).c_str());
  rig.ui.Find(L"bullet_y_eidt")->SetText(L"-7");
  rig.ui.Find(L"bullet_delay_eidt")->SetText(L"99999999999");
}

// The saved bullet reads back as saved, and everything else stands as the file held it
// (before is null when the file was not usable).
inline bool FuzzShootKept(const Json::Value& before, const Json::Value& after, std::size_t size) {
  const int bullet = FuzzShootBullet(size);
  const editors::ShootBullet saved = editors::ReadShootBullet(after, bullet);
  if (saved.left != (size % 2 == 0) || saved.x != static_cast<std::int32_t>(size) || saved.up != (size % 3 == 0) ||
      saved.y != -7 || saved.delay != 2147483647)
    return false;
  if (!before.isObject()) return true;
  for (const auto& name : before.getMemberNames())
    if (name != "Events" && before[name] != after[name]) return false;
  const Json::Value& oldEvents = before["Events"];
  if (!oldEvents.isArray()) return true;
  const Json::Value& newEvents = after["Events"];
  if (!newEvents.isArray() || newEvents.size() < oldEvents.size()) return false;
  const Json::ArrayIndex first = static_cast<Json::ArrayIndex>(bullet) * editors::kShootEventsPerBullet;
  for (Json::ArrayIndex i = 0; i < oldEvents.size(); ++i) {
    if (i < first || i >= first + editors::kShootEventsPerBullet) {
      if (oldEvents[i] != newEvents[i]) return false;
      continue;
    }
    // An element of the bullet that is no object is replaced whole (and kept in the copy);
    // an object keeps every member but the four the bullet writes.
    if (!oldEvents[i].isObject()) continue;
    for (const auto& name : oldEvents[i].getMemberNames())
      if (name != "Action" && name != "Button" && name != "Delay" && name != "Type" &&
          oldEvents[i][name] != newEvents[i][name])
        return false;
  }
  return true;
}

// Whether the editor can take the text whole, and the document it holds then (null otherwise).
struct FuzzShootBefore {
  bool usable = false;
  Json::Value doc;
};

inline FuzzShootBefore FuzzShootJudge(const Result<Json::Value>& read, const Result<std::string>& text) {
  // Text in another encoding cannot be written back unchanged: it must be kept aside.
  FuzzShootBefore before;
  before.usable = read.IsOk() && text.IsOk() && editors::IsUtf8Text(text.Value());
  if (before.usable) before.doc = read.Value();
  return before;
}

// The bytes as the gun's file, in memory: what LoadBullet and SaveBullet do past their file.
inline bool FuzzShootInMemory(const std::uint8_t* data, std::size_t size) {
  FuzzShootRig& rig = FuzzShoot();
  if (rig.shoot == nullptr) return false;
  const Result<std::string> text = FuzzFileText(std::string_view(reinterpret_cast<const char*>(data), size));
  const FuzzShootBefore before = FuzzShootJudge(FuzzFileParsed(text), text);

  const Json::Value loaded = CJsonFile().ParseJsonValue(CShootControlUI::ShootFileName(0), FuzzFileShownText(text));
  for (int b = 0; b < editors::kShootBullets; ++b) rig.shoot->ShowBullet(loaded, b);

  const int bullet = FuzzShootBullet(size);
  FuzzShootSetEdits(rig, size);
  bool keepCopy = false;
  const Json::Value saved = rig.shoot->SavedDocument(text, bullet, keepCopy);
  // What the save had to replace is kept, and only then.
  if (keepCopy != (!before.usable || editors::ShootBulletReplacesData(before.doc, bullet))) return false;
  // The document as the file then holds it.
  Result<std::string> written = CJsonFile::StyledText(saved);
  if (!written.IsOk()) return false;
  Result<Json::Value> reread = CJsonFile::ParseJsonText(written.Value());
  return reread.IsOk() && FuzzShootKept(before.doc, reread.Value(), size);
}

// The same through the gun's file: every bullet loaded from it, one saved into it.
inline bool FuzzShootThroughFiles(const std::uint8_t* data, std::size_t size) {
  FuzzShootRig& rig = FuzzShoot();
  if (rig.shoot == nullptr) return false;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(rig.folder, ec)) std::filesystem::remove(entry.path(), ec);
  const std::filesystem::path file = rig.folder / "ShootData_0.Shoot";
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  FuzzWriteFileBytes(file, bytes);
  const CJsonFile json;
  const FuzzShootBefore before = FuzzShootJudge(json.ReadJsonDocument(os::Utf8ToWide(file.string())),
                                                json.ReadFileText(os::Utf8ToWide(file.string())));

  for (int b = 0; b < editors::kShootBullets; ++b) rig.shoot->LoadBullet(0, b);

  const int bullet = FuzzShootBullet(size);
  const bool replaces = !before.usable || editors::ShootBulletReplacesData(before.doc, bullet);
  FuzzShootSetEdits(rig, size);
  rig.shoot->SaveBullet(0, bullet);

  // What the save had to replace is kept exactly.
  if (replaces && FuzzFileBytes(rig.folder / "ShootData_0.Shoot.bad") != bytes) return false;
  if (!replaces && std::filesystem::exists(rig.folder / "ShootData_0.Shoot.bad")) return false;

  Result<Json::Value> reread = json.ReadJsonDocument(os::Utf8ToWide(file.string()));
  return reread.IsOk() && FuzzShootKept(before.doc, reread.Value(), size);
}

// The replay test: every input in memory and through files.
inline bool FuzzShootFileOne(const std::uint8_t* data, std::size_t size) {
  return FuzzShootInMemory(data, size) && FuzzShootThroughFiles(data, size);
}

}  // namespace corvane::fuzz
