#pragma once
// One run of the macro editor over arbitrary bytes, taken twice: as a macro's event file (load,
// save, reload, save again) and as "macro.config" (load the list, add one macro). The second save
// must write what the first wrote, a file the editor cannot use must be kept beside itself byte
// for byte, and no entry of a usable list may be lost or changed by the add. In memory (the
// editor's steps past its files, behind the same checks) or through the files. Returns false
// when that breaks.

#include "device/CJsonFile.h"
#include "editors/CMacroControlUI.h"
#include "editors/ShootFileRecord.h"
#include "platform/os/TextConvert.h"
#include "platform/ui/CContainerUI.h"
#include "platform/ui/CDialogBuilder.h"
#include "platform/ui/CListExUI.h"
#include "platform/ui/CListUI.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/IDialogBuilderCallback.h"
#include "platform/ui/UiTestDriver.h"
#include "tests/fuzz/FuzzFileText.h"

#include <json/json.h>

#include <cwchar>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include <unistd.h>

namespace corvane::fuzz {

class FuzzMacroCallback : public IDialogBuilderCallback {
public:
  CControlUI* CreateControl(LPCTSTR tag) override {
    return std::wcscmp(tag, L"MacroControl") == 0 ? CMacroControlUI::CreateControl() : nullptr;
  }
};

// The editor with its lists, enough for every load, save and add.
#define FUZZ_MACRO_CONTROL                                                                                   \
  L"<MacroControl name=\"MacroControlItem\"><HorizontalLayout>"                                             \
  L"<ListEx name=\"macro_name_list\" width=\"200\"/><Edit name=\"macro_edit_macroname\" width=\"80\"/>" \
  L"<List name=\"macro_action_list\"/></HorizontalLayout></MacroControl>"
inline const wchar_t kFuzzMacroControl[] = FUZZ_MACRO_CONTROL;
inline const wchar_t kFuzzMacroSkin[] =
    L"<Window size=\"600,400\"><HorizontalLayout>" FUZZ_MACRO_CONTROL L"</HorizontalLayout></Window>";
#undef FUZZ_MACRO_CONTROL
// A window whose one slot takes a fresh editor for every input: building the editor alone spares
// the window's making and first paint.
inline const wchar_t kFuzzMacroSlotSkin[] =
    L"<Window size=\"600,400\"><HorizontalLayout name=\"fuzz_macro_slot\"/></Window>";

// A window with a slot for a fresh editor per input (the files' runs and the list's), and one
// whose editor keeps its one macro "g0" selected for the event files in memory.
struct FuzzMacroRig {
  std::filesystem::path folder;
  FuzzMacroCallback callback;
  ui::UiTestDriver ui;
  CContainerUI* slot = nullptr;
  ui::UiTestDriver events;
  CMacroControlUI* eventEditor = nullptr;
};

inline CControlUI* FuzzMacroSub(CControlUI* editor, const wchar_t* name) {
  return editor != nullptr ? CPaintManagerUI::FindSubControlByName(editor, name) : nullptr;
}
inline CListExUI* FuzzMacroNames(CControlUI* editor) {
  CControlUI* found = FuzzMacroSub(editor, L"macro_name_list");
  return found != nullptr ? static_cast<CListExUI*>(found->GetInterface(L"ListEx")) : nullptr;
}
inline CListUI* FuzzMacroRows(CControlUI* editor) {
  CControlUI* found = FuzzMacroSub(editor, L"macro_action_list");
  return found != nullptr ? static_cast<CListUI*>(found->GetInterface(L"List")) : nullptr;
}

inline CMacroControlUI* FuzzMacroEditorIn(CControlUI* found, const std::filesystem::path& folder) {
  auto* editor = found != nullptr ? static_cast<CMacroControlUI*>(found->GetInterface(L"MacroControl")) : nullptr;
  if (editor == nullptr || FuzzMacroNames(editor) == nullptr || FuzzMacroRows(editor) == nullptr) return nullptr;
  editor->SetMacroDir(os::Utf8ToWide(folder.string() + "/").c_str());
  return editor;
}

inline FuzzMacroRig& FuzzMacro() {
  static const std::unique_ptr<FuzzMacroRig> s_rig = [] {
    auto rig = std::make_unique<FuzzMacroRig>();
    rig->folder = std::filesystem::temp_directory_path() / ("fuzz-macro-" + std::to_string(::getpid()));
    std::filesystem::create_directories(rig->folder);
    // Built once here, so the toolkit's own statics are made before the rig and outlive it.
    if (rig->ui.BuildSkin(kFuzzMacroSlotSkin, SIZE{600, 400}, &rig->callback)) {
      CControlUI* slot = rig->ui.Find(L"fuzz_macro_slot");
      rig->slot = slot != nullptr ? static_cast<CContainerUI*>(slot->GetInterface(L"Container")) : nullptr;
    }
    if (!rig->events.BuildSkin(kFuzzMacroSkin, SIZE{600, 400}, &rig->callback)) return rig;
    CMacroControlUI* editor = FuzzMacroEditorIn(rig->events.Find(L"MacroControlItem"), rig->folder);
    if (editor == nullptr) return rig;
    editor->LoadMacroListDocument(CJsonFile::ParseJsonText(R"({"MacroInfo":[{"MacroName":"m","Guid":"g0"}]})").Value());
    if (FuzzMacroNames(editor)->GetCount() == 1 && FuzzMacroNames(editor)->SelectItem(0, false, false))
      rig->eventEditor = editor;
    return rig;
  }();
  return *s_rig;
}

// The rig's editor for event files in memory; null when its skin did not build.
inline CMacroControlUI* FuzzMacroEditor() { return FuzzMacro().eventEditor; }

// A fresh editor on the rig's folder; null when the skin does not build.
inline CMacroControlUI* FuzzMacroFreshEditor() {
  FuzzMacroRig& rig = FuzzMacro();
  if (rig.slot == nullptr) return nullptr;
  rig.slot->RemoveAll();
  CControlUI* built = CDialogBuilder().Create(kFuzzMacroControl, nullptr, &rig.callback, &rig.ui.Manager(), rig.slot);
  return FuzzMacroEditorIn(built, rig.folder);
}

// A fresh editor on an empty folder holding only file = bytes; null when the skin does not build.
inline CMacroControlUI* FuzzMacroEditor(const std::string& file, const std::string& bytes) {
  FuzzMacroRig& rig = FuzzMacro();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(rig.folder, ec)) std::filesystem::remove_all(entry.path(), ec);
  FuzzWriteFileBytes(rig.folder / file, bytes);
  return FuzzMacroFreshEditor();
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

// The list after an add: the new entry last, named as the row and with a fresh id; of a usable
// list no entry or other member lost or changed. before is null when the list was not usable.
inline bool FuzzMacroListAdded(const Json::Value& before, int shown, const CDuiString& added, const Json::Value& after) {
  if (!after.isObject() || !after["MacroInfo"].isArray()) return false;
  const Json::Value& info = after["MacroInfo"];
  const bool usable = !before.isNull();
  const Json::ArrayIndex old = usable ? before["MacroInfo"].size() : static_cast<Json::ArrayIndex>(shown);
  if (info.size() != old + 1) return false;
  if (usable) {
    for (const auto& member : before.getMemberNames())
      if (member != "MacroInfo" && before[member] != after[member]) return false;
    for (Json::ArrayIndex i = 0; i < old; ++i)
      if (before["MacroInfo"][i] != info[i]) return false;
  }
  const Json::Value& entry = info[old];
  if (entry["MacroName"].asString() != os::WideToUtf8(added.Str())) return false;
  const std::string guid = entry["Guid"].isString() ? entry["Guid"].asString() : std::string();
  return !guid.empty() && guid.find('/') == std::string::npos;
}

inline bool FuzzMacroListUsable(const Result<Json::Value>& read, const Result<std::string>& text) {
  return read.IsOk() && read.Value().isObject() && read.Value().isMember("MacroInfo") &&
         read.Value()["MacroInfo"].isArray() && text.IsOk() && editors::IsUtf8Text(text.Value());
}

inline bool FuzzMacroEventFileOne(const std::string& bytes) {
  FuzzMacroRig& rig = FuzzMacro();
  CMacroControlUI* editor = FuzzMacroEditor("g0.mac", bytes);
  if (editor == nullptr) return false;
  FuzzWriteFileBytes(rig.folder / "macro.config", R"({"MacroInfo":[{"MacroName":"m","Guid":"g0"}]})");
  const std::filesystem::path file = rig.folder / "g0.mac";
  const bool usable = FuzzMacroEventsUsable(CJsonFile().ReadJsonDocument(os::Utf8ToWide(file.string())),
                                            CJsonFile().ReadFileText(os::Utf8ToWide(file.string())));
  editor->LoadMacroList();
  CListExUI* names = FuzzMacroNames(editor);
  CListUI* rows = FuzzMacroRows(editor);
  if (names->GetCount() != 1 || !names->SelectItem(0, false, false)) return false;
  editor->LoadSelectedMacro();
  const int loaded = rows->GetCount();
  editor->SaveSelectedMacroFile();

  // What the save replaced is kept exactly, and only then; a file written again as it was needs
  // no copy.
  const bool kept = std::filesystem::exists(rig.folder / "g0.mac.bad");
  if (kept && (usable || FuzzFileBytes(rig.folder / "g0.mac.bad") != bytes)) return false;
  if (!kept && !usable && FuzzFileBytes(file) != bytes) return false;

  // Every row is saved, and the saved file loads into the same rows and saves the same bytes.
  const std::string first = FuzzFileBytes(file);
  Result<Json::Value> saved = CJsonFile().ReadJsonDocument(os::Utf8ToWide(file.string()));
  if (!saved.IsOk() || !saved.Value().isObject()) return false;
  const Json::Value& events = saved.Value()["Events"];
  if (static_cast<int>(events.isArray() ? events.size() : 0) != loaded) return false;
  for (const Json::Value& e : events)
    if (!e.isObject()) return false;
  editor->ReloadSelectedMacro();
  if (rows->GetCount() != loaded) return false;
  editor->SaveSelectedMacroFile();
  return FuzzFileBytes(file) == first;
}

inline bool FuzzMacroListOne(const std::string& bytes) {
  FuzzMacroRig& rig = FuzzMacro();
  CMacroControlUI* editor = FuzzMacroEditor("macro.config", bytes);
  if (editor == nullptr) return false;
  const std::filesystem::path file = rig.folder / "macro.config";
  Result<Json::Value> before = CJsonFile().ReadJsonDocument(os::Utf8ToWide(file.string()));
  const bool usable = FuzzMacroListUsable(before, CJsonFile().ReadFileText(os::Utf8ToWide(file.string())));
  editor->LoadMacroList();
  CListExUI* names = FuzzMacroNames(editor);
  const int shown = names->GetCount();
  if (shown > CMacroControlUI::kMaxListedMacros) return false;
  const CDuiString added = editor->AddMacro();

  if (shown >= CMacroControlUI::kMaxMacros) {
    // Refused: the file stands as it was.
    return added.IsEmpty() && FuzzFileBytes(file) == bytes && !std::filesystem::exists(rig.folder / "macro.config.bad");
  }
  if (added.IsEmpty() || names->GetCount() != shown + 1) return false;
  const bool kept = std::filesystem::exists(rig.folder / "macro.config.bad");
  if (kept == usable) return false;
  if (kept && FuzzFileBytes(rig.folder / "macro.config.bad") != bytes) return false;

  Result<Json::Value> after = CJsonFile().ReadJsonDocument(os::Utf8ToWide(file.string()));
  if (!after.IsOk()) return false;
  if (!FuzzMacroListAdded(usable ? before.Value() : Json::Value(), shown, added, after.Value())) return false;
  const std::string guid = after.Value()["MacroInfo"][after.Value()["MacroInfo"].size() - 1]["Guid"].asString();
  return !std::filesystem::exists(rig.folder / (guid + ".mac"));
}

// The event file in memory: the editor of the rig keeps its one macro "g0" selected.
inline bool FuzzMacroEventsInMemory(const std::string& bytes) {
  FuzzMacroRig& rig = FuzzMacro();
  CMacroControlUI* editor = FuzzMacroEditor();
  if (editor == nullptr) return false;
  CListUI* rows = FuzzMacroRows(editor);
  const CDuiString path = os::Utf8ToWide((rig.folder / "g0.mac").string()).c_str();
  const Result<std::string> text = FuzzFileText(bytes);
  const bool usable = FuzzMacroEventsUsable(FuzzFileParsed(text), text);
  editor->LoadMacroEventsText(path, text);
  const int loaded = rows->GetCount();
  // A file the editor cannot use is kept before its save, and only such a file.
  if (CMacroControlUI::IsKeptBeforeSave(path) == usable) return false;

  // Every row is saved, and the saved text loads into the same rows and saves the same text.
  Result<std::string> first = CJsonFile::StyledText(editor->MacroFileDocument());
  if (!first.IsOk()) return false;
  Result<Json::Value> saved = CJsonFile::ParseJsonText(first.Value());
  if (!saved.IsOk() || !saved.Value().isObject()) return false;
  const Json::Value& events = saved.Value()["Events"];
  if (static_cast<int>(events.isArray() ? events.size() : 0) != loaded) return false;
  for (const Json::Value& e : events)
    if (!e.isObject()) return false;
  editor->LoadMacroEventsText(path, first);
  if (rows->GetCount() != loaded) return false;
  // What the editor wrote from a file it could use, it can use again.
  if (usable && CMacroControlUI::IsKeptBeforeSave(path)) return false;
  Result<std::string> second = CJsonFile::StyledText(editor->MacroFileDocument());
  return second.IsOk() && second.Value() == first.Value();
}

// The list in memory: a fresh editor takes the bytes as "macro.config" and adds one macro.
inline bool FuzzMacroListInMemory(const std::string& bytes) {
  CMacroControlUI* editor = FuzzMacroFreshEditor();
  if (editor == nullptr) return false;
  const Result<std::string> text = FuzzFileText(bytes);
  const Result<Json::Value> before = FuzzFileParsed(text);
  const bool usable = FuzzMacroListUsable(before, text);
  // As LoadMacroList reads the file.
  editor->LoadMacroListDocument(CJsonFile().ParseJsonValue(L"macro.config", FuzzFileShownText(text)));
  CListExUI* names = FuzzMacroNames(editor);
  const int shown = names->GetCount();
  if (shown > CMacroControlUI::kMaxListedMacros) return false;
  bool read = false;
  bool keepCopy = false;
  Json::Value written;
  const CDuiString added = editor->AddMacroWith(
      [&] {
        read = true;
        return editor->MacroConfigToWrite(text, keepCopy);
      },
      [&](const Json::Value& doc) {
        written = doc;
        return true;
      });

  if (shown >= CMacroControlUI::kMaxMacros) {
    // Refused: the list is neither judged nor written.
    return added.IsEmpty() && !read && written.isNull();
  }
  if (added.IsEmpty() || names->GetCount() != shown + 1) return false;
  // What the add replaces is kept beside the file, and only then.
  if (keepCopy == usable) return false;
  // The document as the file then holds it.
  Result<std::string> styled = CJsonFile::StyledText(written);
  if (!styled.IsOk()) return false;
  Result<Json::Value> after = CJsonFile::ParseJsonText(styled.Value());
  return after.IsOk() && FuzzMacroListAdded(usable ? before.Value() : Json::Value(), shown, added, after.Value());
}

inline bool FuzzMacroInMemory(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  return FuzzMacroEventsInMemory(bytes) && FuzzMacroListInMemory(bytes);
}

inline bool FuzzMacroThroughFiles(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  return FuzzMacroEventFileOne(bytes) && FuzzMacroListOne(bytes);
}

// What the rig's windows recorded goes before the input ends: an input that frees what it
// allocated spares libFuzzer a leak scan of the whole heap.
inline void FuzzMacroInputEnd() {
  FuzzMacro().ui.ClearNotifications();
  FuzzMacro().events.ClearNotifications();
}

// The replay test: every input in memory and through files.
inline bool FuzzMacroFileOne(const std::uint8_t* data, std::size_t size) {
  return FuzzMacroInMemory(data, size) && FuzzMacroThroughFiles(data, size);
}

}  // namespace corvane::fuzz
