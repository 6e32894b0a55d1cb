/*
 * Keeps the rows of a macro list in step with "macro.config" and with one event file per macro,
 * found through the id in each row's user data. Row i stands for entry i of the "MacroInfo" array,
 * so renaming and deleting change the document by the selected row's index. Changes follow one
 * path: read the document, alter it in memory, write it, and only then touch the rows, so a failed
 * write leaves the display as it was. Importing copies the events first and then adds the macro as
 * AddMacro does. SetMacroDir must come before all file work.
 */
#include "editors/CMacroControlUI.h"

#include "device/BadFileCopy.h"
#include "device/DebugOutput.h"
#include "device/JsonAccess.h"
#include "device/MacroImage.h"
#include "device/TextConversions.h"
#include "device/TextFileCopy.h"
#include "editors/ShootFileRecord.h"
#include "platform/ui/CListExUI.h"
#include "platform/ui/CListTextElementUI.h"
#include "platform/os/AtomicFile.h"
#include "platform/ui/CPaintManagerUI.h"

#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <system_error>

namespace {

constexpr wchar_t kMacroExtension[] = L".mac";

// Lengths are compared first, so one index serves both strings. Letters are folded one at a time:
// "Macro_1" equals "macro_1".
bool SameCaseBlind(const CDuiString& a, const CDuiString& b) {
  const std::wstring& x = a.Str();
  const std::wstring& y = b.Str();
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (std::towlower(x[i]) != std::towlower(y[i])) return false;
  }
  return true;
}

// An empty array passes, so a list whose last macro was deleted still counts as a macro list.
bool IsMacroConfig(const Json::Value& doc) { return doc.isObject() && corvane::device::MemberOf(doc, "MacroInfo").isArray(); }

void Tell(CMacroControlUI::ListResult* result, CMacroControlUI::ListResult value) {
  if (result != nullptr) *result = value;
}

// Null when there is no such row or it offers no text interface; callers check before using it.
CListTextElementUI* NameRow(CListExUI& list, int index) {
  CControlUI* row = list.GetItemAt(index);
  return row != nullptr ? static_cast<CListTextElementUI*>(row->GetInterface(L"ListTextElement")) : nullptr;
}

}  // namespace

CMacroControlUI::CMacroControlUI() = default;
CMacroControlUI::~CMacroControlUI() = default;

CControlUI* CMacroControlUI::CreateControl() { return new (std::nothrow) CMacroControlUI(); }

LPCTSTR CMacroControlUI::GetClass() const { return L"MacroControl"; }

LPVOID CMacroControlUI::GetInterface(LPCTSTR name) {
  if (name != nullptr && std::wcscmp(name, L"MacroControl") == 0) return this;
  return CHorizontalLayoutUI::GetInterface(name);
}

void CMacroControlUI::DoEvent(TEventUI& event) {
  // The timer is handled here and still passed on to the base class like any other event.
  if (event.Type == UIEVENT_TIMER) OnTimer(static_cast<UINT>(event.wParam));
  CHorizontalLayoutUI::DoEvent(event);
}

CControlUI* CMacroControlUI::Sub(const wchar_t* name) { return CPaintManagerUI::FindSubControlByName(this, name); }

CListExUI* CMacroControlUI::NameList() {
  if (m_nameList != nullptr) return m_nameList;
  CControlUI* found = Sub(L"macro_name_list");
  // Only a successful search is remembered; after a failed one the next call searches again.
  m_nameList = found != nullptr ? static_cast<CListExUI*>(found->GetInterface(L"ListEx")) : nullptr;
  return m_nameList;
}

CListUI* CMacroControlUI::ActionList() {
  if (m_actionList != nullptr) return m_actionList;
  CControlUI* found = Sub(L"macro_action_list");
  m_actionList = found != nullptr ? static_cast<CListUI*>(found->GetInterface(L"List")) : nullptr;
  return m_actionList;
}

void CMacroControlUI::SetMacroDir(const CDuiString& folder) { m_MacroDir = folder; }

std::wstring CMacroControlUI::GuidPath(const CDuiString& guid) const {
  // The parts are simply joined, so the folder must end with a separator: "C:\m\" and "abc" give
  // "C:\m\abc.mac", while "C:\m" would give "C:\mabc.mac".
  return m_MacroDir.Str() + guid.Str() + kMacroExtension;
}

// An id read from a file names a file of the folder only when it stays inside it.
CDuiString CMacroControlUI::SelectedGuid() {
  CListExUI* list = NameList();
  if (list == nullptr) return CDuiString();
  const int selected = list->GetCurSel();
  CControlUI* row = selected >= 0 ? list->GetItemAt(selected) : nullptr;
  if (row == nullptr) return CDuiString();
  const CDuiString guid = row->GetUserData();
  // A refused id returns the same empty string as no selection, so callers treat both as having no
  // event file. An empty id is not logged.
  if (!IsPlainFileStem(guid.Str())) {
    if (!guid.IsEmpty()) DebugOutput(L"macro: id \"" + guid.Str() + L"\" names no file of the macro folder");
    return CDuiString();
  }
  return guid;
}

void CMacroControlUI::LoadMacroList() {
  if (m_MacroDir.IsEmpty() || NameList() == nullptr) return;
  LoadMacroListDocument(m_MacroJson.ReadJsonValue(m_MacroDir.Str() + kMacroListFileName));
}

// Rows are added to those already in the list; nothing is cleared first.
void CMacroControlUI::LoadMacroListDocument(const Json::Value& doc) {
  CListExUI* list = NameList();
  if (list == nullptr) return;
  const Json::Value& info = corvane::device::MemberOf(doc, "MacroInfo");
  const Json::ArrayIndex count = corvane::device::ArraySizeOf(info);
  // The limit counts rows already present. Into an empty list, a file of 300 entries gives 255
  // rows.
  for (Json::ArrayIndex i = 0; i < count && list->GetCount() < kMaxListedMacros; ++i) {
    auto* row = new (std::nothrow) CListTextElementUI();
    if (row == nullptr) return;
    row->SetFixedHeight(kRowHeight);
    if (!list->Add(row)) return;
    const CDuiString name = DuiStringFromStdString(corvane::device::TextOf(info[i], "MacroName")).c_str();
    row->SetText(0, name);
    m_MacroNames.push_back(name);
    row->SetUserData(DuiStringFromStdString(corvane::device::TextOf(info[i], "Guid")).c_str());
  }
}

int CMacroControlUI::GetSelectedMacro() {
  CListExUI* list = NameList();
  if (list == nullptr || list->GetCount() == 0) return -1;
  return list->GetCurSel();
}

// The list as the rows show it: the file to rewrite when the one on disk is no macro list.
Json::Value CMacroControlUI::RebuiltMacroConfig() {
  Json::Value doc(Json::objectValue);
  Json::Value& info = corvane::device::ArrayMember(doc, "MacroInfo");
  CListExUI* list = NameList();
  const int count = list != nullptr ? list->GetCount() : 0;
  for (int i = 0; i < count; ++i) {
    CListTextElementUI* row = NameRow(*list, i);
    // A row without text access still yields an entry with empty strings, so entry and row indexes
    // stay equal.
    Json::Value entry(Json::objectValue);
    entry["MacroName"] = WideToOemString(row != nullptr ? row->GetText(0).GetData() : L"");
    entry["Guid"] = WideToOemString(row != nullptr ? row->GetUserData().GetData() : L"");
    info.append(entry);
  }
  return doc;
}

// The file as it stands, or the rows' list when it is missing or no macro list; a file that
// cannot be used is kept beside itself first. Null when it could not be kept: nothing is written.
Json::Value CMacroControlUI::ReadMacroConfig() {
  const std::wstring path = m_MacroDir.Str() + kMacroListFileName;
  // Read once: the text judged is the text changed.
  bool keepCopy = false;
  Json::Value doc = MacroConfigToWrite(m_MacroJson.ReadFileText(path), keepCopy);
  if (keepCopy) {
    auto kept = corvane::device::KeepBadCopy(std::filesystem::path(path));
    if (!kept.IsOk()) {
      DebugOutput(L"macro: \"macro.config\" is no macro list and could not be kept; left unchanged");
      // The null value is the stop signal: WriteMacroConfig refuses it, so callers need no
      // separate error path.
      return Json::Value();
    }
    DebugOutput(L"macro: \"macro.config\" was no macro list; kept as " + kept.Value().wstring());
  }
  return doc;
}

// Usable text gives its own document, including fields this editor does not know. Otherwise the
// rows are turned into a new document, and keepCopy tells whether there is old text worth saving.
Json::Value CMacroControlUI::MacroConfigToWrite(const corvane::Result<std::string>& text, bool& keepCopy) {
  // A read error is carried over as if parsing had failed, so one result covers both and its code
  // can be tested below.
  corvane::Result<Json::Value> read =
      text.IsOk() ? CJsonFile::ParseJsonText(text.Value()) : corvane::Result<Json::Value>(text.GetError());
  // Text in another encoding would not be written back as it stands.
  keepCopy = false;
  // The encoding test comes last because the text has a value only if reading succeeded.
  if (read.IsOk() && IsMacroConfig(read.Value()) && corvane::editors::IsUtf8Text(text.Value())) return std::move(read).Value();
  // A missing file leaves nothing to keep; any other reason for rejecting it does.
  keepCopy = read.Code() != corvane::ErrorCode::NotFound;
  return RebuiltMacroConfig();
}

bool CMacroControlUI::WriteMacroConfig(const Json::Value& doc) {
  if (doc.isNull()) return false;
  if (m_MacroJson.wirtejsonFile(m_MacroDir.Str() + kMacroListFileName, doc) != 0) {
    DebugOutput(L"macro: \"macro.config\" could not be written; the macros are as they were");
    return false;
  }
  return true;
}

// Failure is reported as an empty string. The extension is given only for finding a free name;
// GuidPath adds it again when the path is built.
std::string CMacroControlUI::NewGuid() {
  auto name = m_MacroJson.MakeTimeStampName(m_MacroDir.Str(), kMacroExtension);
  return name.IsOk() ? std::move(name).Value() : std::string();
}

CDuiString CMacroControlUI::FreeMacroName() {
  CListExUI* list = NameList();
  const int n = list != nullptr ? list->GetCount() : 0;
  int k = 1;
  CDuiString name;
  // With rows "macro_1", "Macro_2" and "macro_4" the result is "macro_3". The loop must end,
  // because n rows can block at most n of the numbers tried.
  for (bool taken = true; taken; ++k) {
    wchar_t formatted[32];
    std::swprintf(formatted, 32, L"macro_%d", k);
    name = formatted;
    taken = false;
    for (int i = 0; i < n && !taken; ++i) {
      CListTextElementUI* row = NameRow(*list, i);
      taken = row != nullptr && SameCaseBlind(row->GetText(0), name);
    }
  }
  return name;
}

bool CMacroControlUI::AppendMacro(const CDuiString& name, const std::string& guid) {
  return AppendMacro(name, guid, [this] { return ReadMacroConfig(); },
                     [this](const Json::Value& doc) { return WriteMacroConfig(doc); });
}

bool CMacroControlUI::AppendMacro(const CDuiString& name, const std::string& guid,
                                  const std::function<Json::Value()>& readList,
                                  const std::function<bool(const Json::Value&)>& writeList) {
  CListExUI* list = NameList();
  if (list == nullptr) return false;
  const int n = list->GetCount();
  // Allocated before the file is written, so running out of memory cannot leave an entry in the
  // file without its row. The smart pointer frees it on the early returns.
  std::unique_ptr<CListTextElementUI> row(new (std::nothrow) CListTextElementUI());
  if (row == nullptr) return false;
  Json::Value doc = readList();
  if (doc.isNull()) return false;
  Json::Value& info = corvane::device::ArrayMember(doc, "MacroInfo");
  // A list shown shorter than its file keeps the file's later entries before the new one.
  const Json::ArrayIndex index = info.size() > static_cast<Json::ArrayIndex>(n) ? info.size() : static_cast<Json::ArrayIndex>(n);
  // With 255 rows and 300 entries the new entry gets index 300. With equal counts, say 3 and 3, it
  // gets index 3, the same as the new row.
  Json::Value& entry = corvane::device::ObjectEntry(info, index);
  entry["MacroName"] = WideToOemString(name.GetData());
  entry["Guid"] = guid;
  if (!writeList(doc)) return false;
  row->SetFixedHeight(kRowHeight);
  // A plain pointer is kept because release empties the smart pointer, and the texts are set after
  // the row has been handed over.
  CListTextElementUI* added = row.get();
  if (!list->Add(row.release())) return false;
  added->SetText(0, name);
  added->SetUserData(DuiStringFromStdString(guid).c_str());
  // n was counted before the row was added, so it is now the index of that last row.
  list->SelectItem(n, false);
  return true;
}

CDuiString CMacroControlUI::AddMacro(ListResult* result) {
  return AddMacroWith([this] { return ReadMacroConfig(); },
                      [this](const Json::Value& doc) { return WriteMacroConfig(doc); }, result);
}

CDuiString CMacroControlUI::AddMacroWith(const std::function<Json::Value()>& readList,
                                         const std::function<bool(const Json::Value&)>& writeList,
                                         ListResult* result) {
  // Refused is set up front, so the early return below needs no report of its own; the later exits
  // overwrite it.
  Tell(result, ListResult::Refused);
  CListExUI* list = NameList();
  // With 49 rows one more is accepted, making 50; with 50 the call is refused.
  if (list == nullptr || list->GetCount() > kMaxMacros - 1) return CDuiString();
  const CDuiString name = FreeMacroName();
  const std::string guid = NewGuid();
  if (guid.empty()) {
    DebugOutput(L"macro: no free name for a new macro file");
    Tell(result, ListResult::NotWritten);
    return CDuiString();
  }
  // No event file is created for the new macro; ExportMacro treats a missing one as an empty
  // macro.
  if (!AppendMacro(name, guid, readList, writeList)) {
    Tell(result, ListResult::NotWritten);
    return CDuiString();
  }
  Tell(result, ListResult::Done);
  return name;
}

// Index and return value together tell the outcome. No selection gives -1 and an empty name, an
// empty edit field gives -1 and the text "IsEmpty", and a name already in use gives the row's
// index with an empty name. Success gives the index and the new name.
CDuiString CMacroControlUI::RenameMacro(int& index, ListResult* result) {
  Tell(result, ListResult::Refused);
  index = -1;
  CListExUI* list = NameList();
  const int s = list != nullptr ? list->GetCurSel() : -1;
  // Without a list s is -1, so the first test ends the condition before the list is used.
  if (s < 0 || s >= list->GetCount()) return CDuiString();
  CControlUI* edit = Sub(L"macro_edit_macroname");
  const CDuiString text = edit != nullptr ? edit->GetText() : CDuiString();
  if (text.IsEmpty()) return CDuiString(L"IsEmpty");
  index = s;
  for (int i = 0; i < list->GetCount(); ++i) {
    CListTextElementUI* row = NameRow(*list, i);
    // The selected row is compared too, so changing only the case of its own name is refused.
    if (row != nullptr && SameCaseBlind(row->GetText(0), text)) return CDuiString();
  }
  Json::Value doc = ReadMacroConfig();
  if (!doc.isNull()) {
    Json::Value& info = corvane::device::ArrayMember(doc, "MacroInfo");
    corvane::device::ObjectEntry(info, static_cast<Json::ArrayIndex>(s))["MacroName"] = WideToOemString(text.GetData());
  }
  // A null document arrives here unchanged and fails, which gives one exit for both a failed read
  // and a failed write.
  if (!WriteMacroConfig(doc)) {
    index = -1;
    Tell(result, ListResult::NotWritten);
    return CDuiString();
  }
  if (CListTextElementUI* row = NameRow(*list, s)) row->SetText(0, text);
  // The edit field exists at this point, since without it the text would have been empty and the
  // method would have returned.
  edit->SetText(L"");
  Tell(result, ListResult::Done);
  return text;
}

int CMacroControlUI::DeleteMacro(ListResult* result) {
  Tell(result, ListResult::Refused);
  CListExUI* list = NameList();
  if (list == nullptr || list->GetCount() == 0) return -1;
  const int s = list->GetCurSel();
  if (s < 0 || s >= list->GetCount()) return -1;
  // Taken while the row still exists; its user data is gone after RemoveAt.
  const CDuiString guid = SelectedGuid();
  Json::Value doc = ReadMacroConfig();
  if (!doc.isNull()) {
    Json::Value& info = corvane::device::ArrayMember(doc, "MacroInfo");
    Json::Value removed;
    // A row beyond the end of the array has no entry to remove, so the document is written as it
    // is and only the row goes.
    if (static_cast<Json::ArrayIndex>(s) < info.size()) info.removeIndex(static_cast<Json::ArrayIndex>(s), &removed);
  }
  // The entry goes first: an event file no entry names harms nothing, while an entry whose events
  // are gone would play an empty macro.
  if (!WriteMacroConfig(doc)) {
    Tell(result, ListResult::NotWritten);
    return -1;
  }
  if (!guid.IsEmpty()) {
    const corvane::Status gone = corvane::os::AtomicFile::Remove(WideToOemString(GuidPath(guid).c_str()));
    // A failed removal is only logged and the deletion still counts as done, because the list no
    // longer refers to the file.
    if (!gone.IsOk()) DebugOutput(L"macro: \"" + GuidPath(guid) + L"\" could not be removed; no macro names it");
  }
  list->RemoveAt(s);
  if (CListUI* actions = ActionList()) actions->RemoveAll();
  // The first row is selected whichever one was deleted. The action area is disabled only when no
  // macro is left.
  list->SelectItem(0, false);
  if (list->GetCount() == 0) {
    if (CControlUI* layout = Sub(L"macro_action_layout")) layout->SetEnabled(false);
  }
  Tell(result, ListResult::Done);
  return s;
}

CDuiString CMacroControlUI::ImportMacroFile(const CDuiString& source, ListResult* result) {
  Tell(result, ListResult::Refused);
  CListExUI* list = NameList();
  if (source.IsEmpty() || list == nullptr || list->GetCount() > kMaxMacros - 1) return CDuiString();
  const CDuiString name = FreeMacroName();
  const std::string guid = NewGuid();
  if (guid.empty()) {
    DebugOutput(L"macro: no free name for a new macro file");
    Tell(result, ListResult::NotWritten);
    return CDuiString();
  }
  // The events first: a macro is listed only once its file holds them.
  const std::string target = WideToOemString(GuidPath(DuiStringFromStdString(guid).c_str()).c_str());
  // Starts as Read, so a failure that does not report its step is handled as an unreadable source.
  corvane::device::CopyStep failed = corvane::device::CopyStep::Read;
  const corvane::Status copied = corvane::device::CopyTextFile(WideToOemString(source.GetData()), target, &failed);
  // A failed write ends the import, while an unreadable source goes on and lists a macro without
  // events.
  if (!copied.IsOk() && failed == corvane::device::CopyStep::Write) {
    DebugOutput(L"macro: the imported events could not be written; nothing was imported");
    Tell(result, ListResult::NotWritten);
    return CDuiString();
  }
  if (!copied.IsOk()) DebugOutput(L"macro: \"" + source.Str() + L"\" could not be read; the new macro is empty");
  if (!AppendMacro(name, guid)) {
    // Undoes the copy, so that no event file is left without an entry. If nothing was copied,
    // there is nothing to remove.
    if (copied.IsOk()) (void)corvane::os::AtomicFile::Remove(target);
    Tell(result, ListResult::NotWritten);
    return CDuiString();
  }
  // AppendMacro has just selected the new row, so this loads the imported macro's events.
  LoadSelectedMacro();
  Tell(result, ListResult::Done);
  return name;
}

void CMacroControlUI::ExportMacro(const CDuiString& target) {
  if (target.IsEmpty() || GetSelectedMacro() < 0) return;
  const CDuiString guid = SelectedGuid();
  if (guid.IsEmpty()) return;
  const std::wstring source = GuidPath(guid);
  std::error_code error;
  // The error code form does not throw; a path that cannot be checked counts as missing and takes
  // the empty-file branch.
  if (!std::filesystem::exists(std::filesystem::path(source), error)) {
    // A macro never saved exports as an empty file.
    std::ofstream empty(std::filesystem::path(target.Str()), std::ios::binary | std::ios::trunc);
    return;
  }
  const corvane::Status copied = corvane::device::CopyTextFile(WideToOemString(source.c_str()), WideToOemString(target.GetData()));
  if (!copied.IsOk()) DebugOutput(L"macro: export to \"" + target.Str() + L"\" failed");
}
