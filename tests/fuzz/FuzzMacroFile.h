#pragma once
// One run of the macro editor over arbitrary bytes, taken twice: as a macro's event file (load,
// save, reload, save again) and as "macro.config" (load the list, add one macro). The second save
// must write what the first wrote, a file the editor cannot use must be kept beside itself byte
// for byte, and no entry of a usable list may be lost or changed by the add. Returns false when
// that breaks.

#include "device/CJsonFile.h"
#include "editors/CMacroControlUI.h"
#include "editors/ShootFileRecord.h"
#include "platform/os/TextConvert.h"
#include "platform/ui/CListExUI.h"
#include "platform/ui/CListUI.h"
#include "platform/ui/IDialogBuilderCallback.h"
#include "platform/ui/UiTestDriver.h"

#include <json/json.h>

#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <unistd.h>

namespace corvane::fuzz {

class FuzzMacroCallback : public IDialogBuilderCallback {
public:
  CControlUI* CreateControl(LPCTSTR tag) override {
    return std::wcscmp(tag, L"MacroControl") == 0 ? CMacroControlUI::CreateControl() : nullptr;
  }
};

// The editor's lists, enough for every load, save and add.
inline const wchar_t kFuzzMacroSkin[] =
    L"<Window size=\"600,400\"><HorizontalLayout><MacroControl name=\"MacroControlItem\"><HorizontalLayout>"
    L"<ListEx name=\"macro_name_list\" width=\"200\"/><Edit name=\"macro_edit_macroname\" width=\"80\"/>"
    L"<List name=\"macro_action_list\"/></HorizontalLayout></MacroControl></HorizontalLayout></Window>";

struct FuzzMacroRig {
  std::filesystem::path folder;
  FuzzMacroCallback callback;
  ui::UiTestDriver ui;
};

inline FuzzMacroRig& FuzzMacro() {
  static const std::unique_ptr<FuzzMacroRig> s_rig = [] {
    auto rig = std::make_unique<FuzzMacroRig>();
    rig->folder = std::filesystem::temp_directory_path() / ("fuzz-macro-" + std::to_string(::getpid()));
    std::filesystem::create_directories(rig->folder);
    // Built once here, so the toolkit's own statics are made before the rig and outlive it.
    (void)rig->ui.BuildSkin(kFuzzMacroSkin, SIZE{600, 400}, &rig->callback);
    return rig;
  }();
  return *s_rig;
}

inline std::string FuzzMacroBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void FuzzMacroWrite(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh editor on an empty folder holding only file = bytes; null when the skin does not build.
inline CMacroControlUI* FuzzMacroEditor(const std::string& file, const std::string& bytes) {
  FuzzMacroRig& rig = FuzzMacro();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(rig.folder, ec)) std::filesystem::remove_all(entry.path(), ec);
  FuzzMacroWrite(rig.folder / file, bytes);
  if (!rig.ui.BuildSkin(kFuzzMacroSkin, SIZE{600, 400}, &rig.callback)) return nullptr;
  CControlUI* found = rig.ui.Find(L"MacroControlItem");
  auto* editor = found != nullptr ? static_cast<CMacroControlUI*>(found->GetInterface(L"MacroControl")) : nullptr;
  if (editor == nullptr) return nullptr;
  editor->SetMacroDir(os::Utf8ToWide(rig.folder.string() + "/").c_str());
  return editor;
}

// What the editor can take whole: a JSON object whose "Events", if present, is an array of at
// most the editor's limit of objects with a numeric "Type" and "Button".
inline bool FuzzMacroEventsUsable(const Result<Json::Value>& read, const Result<std::string>& text) {
  if (!read.IsOk() || !read.Value().isObject()) return false;
  if (!text.IsOk() || !editors::IsUtf8Text(text.Value())) return false;
  const Json::Value& doc = read.Value();
  if (!doc.isMember("Events")) return true;
  const Json::Value& events = doc["Events"];
  if (events.isNull()) return true;
  if (!events.isArray() || events.size() > CMacroControlUI::kMaxFileEvents) return false;
  for (const Json::Value& e : events)
    if (!e.isObject() || !e.isMember("Type") || !e["Type"].isNumeric() || !e.isMember("Button") || !e["Button"].isNumeric())
      return false;
  return true;
}

inline bool FuzzMacroEventFileOne(const std::string& bytes) {
  FuzzMacroRig& rig = FuzzMacro();
  CMacroControlUI* editor = FuzzMacroEditor("g0.mac", bytes);
  if (editor == nullptr) return false;
  FuzzMacroWrite(rig.folder / "macro.config", R"({"MacroInfo":[{"MacroName":"m","Guid":"g0"}]})");
  const std::filesystem::path file = rig.folder / "g0.mac";
  const bool usable = FuzzMacroEventsUsable(CJsonFile().ReadJsonDocument(os::Utf8ToWide(file.string())),
                                            CJsonFile().ReadFileText(os::Utf8ToWide(file.string())));
  editor->LoadMacroList();
  auto* names = static_cast<CListExUI*>(rig.ui.Find(L"macro_name_list")->GetInterface(L"ListEx"));
  auto* rows = static_cast<CListUI*>(rig.ui.Find(L"macro_action_list")->GetInterface(L"List"));
  if (names->GetCount() != 1 || !names->SelectItem(0, false, false)) return false;
  editor->LoadSelectedMacro();
  const int loaded = rows->GetCount();
  editor->SaveSelectedMacroFile();

  // What the save replaced is kept exactly, and only then; a file written again as it was needs
  // no copy.
  const bool kept = std::filesystem::exists(rig.folder / "g0.mac.bad");
  if (kept && (usable || FuzzMacroBytes(rig.folder / "g0.mac.bad") != bytes)) return false;
  if (!kept && !usable && FuzzMacroBytes(file) != bytes) return false;

  // Every row is saved, and the saved file loads into the same rows and saves the same bytes.
  const std::string first = FuzzMacroBytes(file);
  Result<Json::Value> saved = CJsonFile().ReadJsonDocument(os::Utf8ToWide(file.string()));
  if (!saved.IsOk() || !saved.Value().isObject()) return false;
  const Json::Value& events = saved.Value()["Events"];
  if (static_cast<int>(events.isArray() ? events.size() : 0) != loaded) return false;
  for (const Json::Value& e : events)
    if (!e.isObject()) return false;
  editor->ReloadSelectedMacro();
  if (rows->GetCount() != loaded) return false;
  editor->SaveSelectedMacroFile();
  return FuzzMacroBytes(file) == first;
}

inline bool FuzzMacroListOne(const std::string& bytes) {
  FuzzMacroRig& rig = FuzzMacro();
  CMacroControlUI* editor = FuzzMacroEditor("macro.config", bytes);
  if (editor == nullptr) return false;
  const std::filesystem::path file = rig.folder / "macro.config";
  Result<Json::Value> before = CJsonFile().ReadJsonDocument(os::Utf8ToWide(file.string()));
  Result<std::string> text = CJsonFile().ReadFileText(os::Utf8ToWide(file.string()));
  const bool usable = before.IsOk() && before.Value().isObject() && before.Value().isMember("MacroInfo") &&
                      before.Value()["MacroInfo"].isArray() && text.IsOk() && editors::IsUtf8Text(text.Value());
  editor->LoadMacroList();
  auto* names = static_cast<CListExUI*>(rig.ui.Find(L"macro_name_list")->GetInterface(L"ListEx"));
  const int shown = names->GetCount();
  if (shown > CMacroControlUI::kMaxListedMacros) return false;
  const CDuiString added = editor->AddMacro();

  if (shown >= CMacroControlUI::kMaxMacros) {
    // Refused: the file stands as it was.
    return added.IsEmpty() && FuzzMacroBytes(file) == bytes && !std::filesystem::exists(rig.folder / "macro.config.bad");
  }
  if (added.IsEmpty() || names->GetCount() != shown + 1) return false;
  const bool kept = std::filesystem::exists(rig.folder / "macro.config.bad");
  if (kept == usable) return false;
  if (kept && FuzzMacroBytes(rig.folder / "macro.config.bad") != bytes) return false;

  Result<Json::Value> after = CJsonFile().ReadJsonDocument(os::Utf8ToWide(file.string()));
  if (!after.IsOk() || !after.Value().isObject() || !after.Value()["MacroInfo"].isArray()) return false;
  const Json::Value& info = after.Value()["MacroInfo"];
  const Json::ArrayIndex old = usable ? before.Value()["MacroInfo"].size() : static_cast<Json::ArrayIndex>(shown);
  if (info.size() != old + 1) return false;
  if (usable) {
    // No entry lost or changed, nor any other member.
    for (const auto& member : before.Value().getMemberNames())
      if (member != "MacroInfo" && before.Value()[member] != after.Value()[member]) return false;
    for (Json::ArrayIndex i = 0; i < old; ++i)
      if (before.Value()["MacroInfo"][i] != info[i]) return false;
  }
  const Json::Value& entry = info[old];
  if (entry["MacroName"].asString() != os::WideToUtf8(added.Str())) return false;
  const std::string guid = entry["Guid"].isString() ? entry["Guid"].asString() : std::string();
  return !guid.empty() && guid.find('/') == std::string::npos && !std::filesystem::exists(rig.folder / (guid + ".mac"));
}

inline bool FuzzMacroFileOne(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  return FuzzMacroEventFileOne(bytes) && FuzzMacroListOne(bytes);
}

}  // namespace corvane::fuzz
