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
#include "platform/ui/CPaintManagerUI.h"

#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <new>
#include <system_error>

namespace {

constexpr wchar_t kMacroExtension[] = L".mac";

bool SameCaseBlind(const CDuiString& a, const CDuiString& b) {
  const std::wstring& x = a.Str();
  const std::wstring& y = b.Str();
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (std::towlower(x[i]) != std::towlower(y[i])) return false;
  }
  return true;
}

bool IsMacroConfig(const Json::Value& doc) { return doc.isObject() && corvane::device::MemberOf(doc, "MacroInfo").isArray(); }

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
  if (event.Type == UIEVENT_TIMER) OnTimer(static_cast<UINT>(event.wParam));
  CHorizontalLayoutUI::DoEvent(event);
}

CControlUI* CMacroControlUI::Sub(const wchar_t* name) { return CPaintManagerUI::FindSubControlByName(this, name); }

CListExUI* CMacroControlUI::NameList() {
  if (m_nameList != nullptr) return m_nameList;
  CControlUI* found = Sub(L"macro_name_list");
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

void CMacroControlUI::LoadMacroListDocument(const Json::Value& doc) {
  CListExUI* list = NameList();
  if (list == nullptr) return;
  const Json::Value& info = corvane::device::MemberOf(doc, "MacroInfo");
  const Json::ArrayIndex count = corvane::device::ArraySizeOf(info);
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
      return Json::Value();
    }
    DebugOutput(L"macro: \"macro.config\" was no macro list; kept as " + kept.Value().wstring());
  }
  return doc;
}

Json::Value CMacroControlUI::MacroConfigToWrite(const corvane::Result<std::string>& text, bool& keepCopy) {
  corvane::Result<Json::Value> read =
      text.IsOk() ? CJsonFile::ParseJsonText(text.Value()) : corvane::Result<Json::Value>(text.GetError());
  // Text in another encoding would not be written back as it stands.
  keepCopy = false;
  if (read.IsOk() && IsMacroConfig(read.Value()) && corvane::editors::IsUtf8Text(text.Value())) return std::move(read).Value();
  keepCopy = read.Code() != corvane::ErrorCode::NotFound;
  return RebuiltMacroConfig();
}

void CMacroControlUI::WriteMacroConfig(const Json::Value& doc) {
  if (doc.isNull()) return;
  if (m_MacroJson.wirtejsonFile(m_MacroDir.Str() + kMacroListFileName, doc) != 0) {
    DebugOutput(L"macro: \"macro.config\" could not be written");
  }
}

std::string CMacroControlUI::NewGuid() {
  auto name = m_MacroJson.MakeTimeStampName(m_MacroDir.Str(), kMacroExtension);
  return name.IsOk() ? std::move(name).Value() : std::string();
}

CDuiString CMacroControlUI::AddMacro() {
  return AddMacroWith([this] { return ReadMacroConfig(); }, [this](const Json::Value& doc) { WriteMacroConfig(doc); });
}

CDuiString CMacroControlUI::AddMacroWith(const std::function<Json::Value()>& readList,
                                         const std::function<void(const Json::Value&)>& writeList) {
  CListExUI* list = NameList();
  if (list == nullptr) return CDuiString();
  const int n = list->GetCount();
  if (n > kMaxMacros - 1) return CDuiString();
  // The rows stay: the list is only made ready for them.
  int k = 1;
  CDuiString name;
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
  const std::string guid = NewGuid();
  if (guid.empty()) {
    DebugOutput(L"macro: no free name for a new macro file");
    return CDuiString();
  }
  Json::Value doc = readList();
  auto* row = new (std::nothrow) CListTextElementUI();
  if (row == nullptr) return CDuiString();
  row->SetFixedHeight(kRowHeight);
  if (!list->Add(row)) return CDuiString();
  row->SetText(0, name);
  row->SetUserData(DuiStringFromStdString(guid).c_str());
  if (!doc.isNull()) {
    Json::Value& info = corvane::device::ArrayMember(doc, "MacroInfo");
    // A list shown shorter than its file keeps the file's later entries before the new one.
    const Json::ArrayIndex index = info.size() > static_cast<Json::ArrayIndex>(n) ? info.size() : static_cast<Json::ArrayIndex>(n);
    Json::Value& entry = corvane::device::ObjectEntry(info, index);
    entry["MacroName"] = WideToOemString(name.GetData());
    entry["Guid"] = guid;
  }
  writeList(doc);
  list->SelectItem(n, false);
  return name;
}

CDuiString CMacroControlUI::RenameMacro(int& index) {
  index = -1;
  CListExUI* list = NameList();
  const int s = list != nullptr ? list->GetCurSel() : -1;
  if (s < 0 || s >= list->GetCount()) return CDuiString();
  CControlUI* edit = Sub(L"macro_edit_macroname");
  const CDuiString text = edit != nullptr ? edit->GetText() : CDuiString();
  if (text.IsEmpty()) return CDuiString(L"IsEmpty");
  index = s;
  for (int i = 0; i < list->GetCount(); ++i) {
    CListTextElementUI* row = NameRow(*list, i);
    if (row != nullptr && SameCaseBlind(row->GetText(0), text)) return CDuiString();
  }
  Json::Value doc = ReadMacroConfig();
  if (CListTextElementUI* row = NameRow(*list, s)) row->SetText(0, text);
  if (!doc.isNull()) {
    Json::Value& info = corvane::device::ArrayMember(doc, "MacroInfo");
    corvane::device::ObjectEntry(info, static_cast<Json::ArrayIndex>(s))["MacroName"] = WideToOemString(text.GetData());
  }
  WriteMacroConfig(doc);
  edit->SetText(L"");
  return text;
}

int CMacroControlUI::DeleteMacro() {
  CListExUI* list = NameList();
  if (list == nullptr || list->GetCount() == 0) return -1;
  const int s = list->GetCurSel();
  if (s < 0 || s >= list->GetCount()) return -1;
  const CDuiString guid = SelectedGuid();
  if (!guid.IsEmpty()) {
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(GuidPath(guid)), ignored);
  }
  Json::Value doc = ReadMacroConfig();
  list->RemoveAt(s);
  if (CListUI* actions = ActionList()) actions->RemoveAll();
  list->SelectItem(0, false);
  if (!doc.isNull()) {
    Json::Value& info = corvane::device::ArrayMember(doc, "MacroInfo");
    Json::Value removed;
    if (static_cast<Json::ArrayIndex>(s) < info.size()) info.removeIndex(static_cast<Json::ArrayIndex>(s), &removed);
  }
  WriteMacroConfig(doc);
  if (list->GetCount() == 0) {
    if (CControlUI* layout = Sub(L"macro_action_layout")) layout->SetEnabled(false);
  }
  return s;
}

CDuiString CMacroControlUI::ImportMacroFile(const CDuiString& source) {
  if (source.IsEmpty()) return CDuiString();
  const CDuiString name = AddMacro();
  if (name.IsEmpty()) return CDuiString();
  const CDuiString guid = SelectedGuid();
  if (!guid.IsEmpty()) {
    const corvane::Status copied =
        corvane::device::CopyTextFile(WideToOemString(source.GetData()), WideToOemString(GuidPath(guid).c_str()));
    if (!copied.IsOk()) DebugOutput(L"macro: \"" + source.Str() + L"\" could not be read; the new macro is empty");
  }
  LoadSelectedMacro();
  return name;
}

void CMacroControlUI::ExportMacro(const CDuiString& target) {
  if (target.IsEmpty() || GetSelectedMacro() < 0) return;
  const CDuiString guid = SelectedGuid();
  if (guid.IsEmpty()) return;
  const std::wstring source = GuidPath(guid);
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::path(source), error)) {
    // A macro never saved exports as an empty file.
    std::ofstream empty(std::filesystem::path(target.Str()), std::ios::binary | std::ios::trunc);
    return;
  }
  const corvane::Status copied = corvane::device::CopyTextFile(WideToOemString(source.c_str()), WideToOemString(target.GetData()));
  if (!copied.IsOk()) DebugOutput(L"macro: export to \"" + target.Str() + L"\" failed");
}
