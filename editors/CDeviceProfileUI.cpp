/*
 * Keeps one device's profiles in step across three places: the list file on disk, the rows of the
 * combo, and m_listDocument, the list last accepted. The folder and the device kind must be set
 * before LoadProfileList, which reads or creates the list, appends its rows, passes the stored
 * index to SelectProfile and then adjusts the tabs. ReadProfileList also decides whether the file
 * may be written over, and WriteProfileList obeys that through m_listFileGuarded, so a read comes
 * before each write. Sub-controls are looked up by name on first use and remembered.
 */
#include "editors/CDeviceProfileUI.h"

#include "device/BadFileCopy.h"
#include "device/DebugOutput.h"
#include "device/DeviceKind.h"
#include "device/JsonAccess.h"
#include "device/TextConversions.h"
#include "platform/os/TextConvert.h"
#include "platform/ui/CComboUI.h"
#include "platform/ui/CListLabelElementUI.h"
#include "platform/ui/COptionUI.h"

#include <cstdint>
#include <cwchar>
#include <filesystem>
#include <initializer_list>
#include <system_error>
#include <new>

using corvane::device::ArraySizeOf;
using corvane::device::EntryOf;
using corvane::device::IntegerOf;
using corvane::device::MemberOf;
using corvane::device::TextOf;

namespace {

const wchar_t* const kListFileName = L"ProfileList.ini";
const wchar_t* const kProfileExtension = L".Json";
const wchar_t* const kFirstProfileName = L"profile1";

// Indexed by tab number - 1.
const wchar_t* const kOpTabNames[CDeviceProfileUI::kOpTabCount] = {
    L"deng_Op_tab",   L"key_Op_tab",        L"macro_Op_tab", L"system_Op_tab",
    L"cursor_Op_tab", L"6533_voice_Op_tab", L"magic_Op_tab", L"Virtual7.1_Op_tab",
};

// Numbering starts at 1 to match what OpTab() takes; kCursorTab is 5, so its control name is
// kOpTabNames[4].
enum OpTab { kLightTab = 1, kKeyTab, kMacroTab, kSystemTab, kCursorTab, kVoiceTab, kMagicTab, kVirtualTab };

// The initializer lists do not own their numbers. They stay valid because the rows are
// brace-initialised inside a static table; a row built in a function and returned from it would
// dangle.
struct TabVisibility {
  int kind;
  std::initializer_list<int> hidden;
  std::initializer_list<int> shown;
};

// Tabs a kind does not name keep what the skin gives them; the lighting tab is never hidden.
const TabVisibility kTabVisibility[] = {
    {DeviceKind::kKeyboard, {kCursorTab}, {}},
    {DeviceKind::kMousePad, {kCursorTab, kMacroTab, kSystemTab, kKeyTab}, {}},
    {DeviceKind::kHeadsetEditor, {kCursorTab, kMacroTab, kKeyTab}, {}},
    {DeviceKind::kHub, {kCursorTab, kMacroTab, kSystemTab, kKeyTab}, {}},
    {DeviceKind::kHeadset, {kCursorTab, kMacroTab, kSystemTab, kKeyTab}, {kVoiceTab, kMagicTab, kVirtualTab}},
};

// An empty array still passes, so callers check the size or the index themselves.
bool IsListDocument(const Json::Value& list) { return list.isObject() && MemberOf(list, "profilelist").isArray(); }

// The operations file builds the same four keys in NewEntry; a change here needs the same change
// there. The key spellings are what goes to disk.
Json::Value NewListEntry(const std::string& name, const std::string& id) {
  Json::Value entry(Json::objectValue);
  entry["profilename"] = name;
  entry["profileUUID"] = id;
  entry["profileislink"] = 0;
  entry["profilelinkmame"] = WideToOemString(L"");
  return entry;
}

std::wstring WideOf(const std::string& text) { return corvane::os::Utf8ToWide(text); }

}  // namespace

CDeviceProfileUI::CDeviceProfileUI() = default;
CDeviceProfileUI::~CDeviceProfileUI() = default;

CControlUI* CDeviceProfileUI::CreateControl() { return new (std::nothrow) CDeviceProfileUI(); }

LPCTSTR CDeviceProfileUI::GetClass() const { return L"DeviceProfile"; }

LPVOID CDeviceProfileUI::GetInterface(LPCTSTR name) {
  if (name && std::wcscmp(name, L"DeviceProfile") == 0) return this;
  return CHorizontalLayoutUI::GetInterface(name);
}

void CDeviceProfileUI::SetProfilePaths(const CDuiString& profileFolder, const CDuiString& defaultProfilePath) {
  m_profileFolder = profileFolder;
  // Paths are made by plain concatenation, so the folder has to end in a separator: "D:/p" becomes
  // "D:/p/" and the list "D:/p/ProfileList.ini". An empty folder stays empty, which is how
  // LoadProfileList recognises it.
  if (!m_profileFolder.IsEmpty() && m_profileFolder[m_profileFolder.GetLength() - 1] != L'/') m_profileFolder += L'/';
  m_defaultProfilePath = defaultProfilePath;
}

// Rows are appended and none is cleared, so the combo must start empty for row i to be entry i;
// the other methods rely on that match.
int CDeviceProfileUI::LoadProfileList() {
  // Without a folder the list would land wherever the process happens to run.
  if (m_profileFolder.IsEmpty()) return 0;
  Json::Value list = ReadProfileList();
  if (ArraySizeOf(MemberOf(list, "profilelist")) == 0) list = CreateFirstProfile();
  // Stored before SelectProfile runs, because that reads the file again and needs this copy if the
  // first list could not be written.
  m_listDocument = list;

  if (ProfileCombo() == nullptr) return 0;
  const Json::Value& entries = MemberOf(list, "profilelist");
  const Json::ArrayIndex count = ArraySizeOf(entries);
  for (Json::ArrayIndex i = 0; i < count; ++i) {
    AppendProfileRow(DuiStringFromStdString(TextOf(EntryOf(entries, i), "profilename")));
  }
  // A hand-edited selection outside the list falls back to the first profile.
  std::int64_t select = IntegerOf(list, "profileselect");
  // Compared as 64-bit values before the narrowing to int, so a huge number cannot wrap into a
  // valid row. With 3 entries, 7 and -1 both become 0.
  if (select < 0 || select >= static_cast<std::int64_t>(count)) select = 0;
  SelectProfile(static_cast<int>(select), false);
  ApplyTabVisibility();
  // SelectProfile sets m_profileDir once its checks have passed, so on a first load an empty one
  // means the row was refused.
  return m_profileDir.IsEmpty() ? 0 : 1;
}

void CDeviceProfileUI::SelectProfile(int index, bool notify) {
  CComboUI* combo = ProfileCombo();
  if (!combo || index < 0 || index >= combo->GetCount()) return;
  // Everything is checked before anything changes: a refused row leaves the combo, the name
  // edit, the list file and the profile folder as they were.
  const auto at = static_cast<Json::ArrayIndex>(index);
  // Read afresh so that changes made to the file since the last read survive the write below.
  Json::Value list = ReadProfileList();
  // A list file that vanished or broke since it was last read is rewritten from the rows'
  // own list rather than from nothing.
  if (!IsListDocument(list) || at >= ArraySizeOf(MemberOf(list, "profilelist"))) list = m_listDocument;
  // The remembered list must pass the same test, or index could point past its entries.
  if (!IsListDocument(list) || at >= ArraySizeOf(MemberOf(list, "profilelist"))) return;
  const CDuiString id = DuiStringFromStdString(TextOf(EntryOf(MemberOf(list, "profilelist"), at), "profileUUID"));
  // The id names a file in the profile folder; one that would reach outside it is refused.
  if (!IsPlainFileStem(id.GetData())) {
    DebugOutput(L"ProfileList.ini: profileUUID is not a plain file name: " + std::wstring(id.GetData()));
    return;
  }
  combo->SelectItem1(index, notify, notify);
  CControlUI* row = combo->GetItemAt(index);
  SetNameEditText(row ? row->GetText() : CDuiString());
  list["profileselect"] = index;
  m_profileDir = id;
  // The memory copy moves on even if the write fails, for example while the file is guarded; the
  // selection then holds for this run and only the stored index is out of date.
  m_listDocument = list;
  (void)WriteProfileList(list);
}

int CDeviceProfileUI::GetSelectedIndex() {
  CComboUI* combo = ProfileCombo();
  return combo ? combo->GetCurSel() : -1;
}

CDuiString CDeviceProfileUI::GetNameEditText() {
  CControlUI* edit = Child(m_nameEdit, L"device_profile_name_edit");
  return edit ? edit->GetText() : CDuiString();
}

void CDeviceProfileUI::SetNameEditText(const CDuiString& text) {
  if (CControlUI* edit = Child(m_nameEdit, L"device_profile_name_edit")) edit->SetText(text);
}

void CDeviceProfileUI::ShowProfileMenu(int show) {
  if (CControlUI* menu = Child(m_menuLayout, L"profile_menu_layout")) menu->SetVisible(show != 0);
}

bool CDeviceProfileUI::IsProfileMenuVisible() {
  CControlUI* menu = Child(m_menuLayout, L"profile_menu_layout");
  return menu != nullptr && menu->IsVisible();
}

void CDeviceProfileUI::SelectOpTab(int tab) {
  // All tabs are collected before one is touched, so a missing tab cannot leave the selection half
  // changed.
  std::array<COptionUI*, kOpTabCount> tabs{};
  for (int n = 1; n <= kOpTabCount; ++n) {
    tabs[static_cast<std::size_t>(n - 1)] = OpTab(n);
    if (tabs[static_cast<std::size_t>(n - 1)] == nullptr) return;
  }
  for (int n = 1; n <= kOpTabCount; ++n) tabs[static_cast<std::size_t>(n - 1)]->Selected(n == tab, false);
}

CComboUI* CDeviceProfileUI::ProfileCombo() {
  CControlUI* found = Child(m_combo, L"device_profile_combo");
  // Asking for the interface turns a control of that name but another kind into null instead of a
  // bad cast.
  return found ? static_cast<CComboUI*>(found->GetInterface(L"Combo")) : nullptr;
}

COptionUI* CDeviceProfileUI::OpTab(int tab) {
  // Guards both arrays indexed below: tab 8 uses slot 7, the last one.
  if (tab < 1 || tab > kOpTabCount) return nullptr;
  const auto slot = static_cast<std::size_t>(tab - 1);
  CControlUI* found = Child(m_opTabs[slot], kOpTabNames[slot]);
  return found ? static_cast<COptionUI*>(found->GetInterface(L"Option")) : nullptr;
}

CDuiString CDeviceProfileUI::ListFilePath() const { return m_profileFolder + kListFileName; }

// The id is not checked here. Callers pass one from NewProfileId or one that passed
// IsPlainFileStem, which keeps the path inside the folder.
CDuiString CDeviceProfileUI::ProfilePathOf(const std::string& id) const {
  return m_profileFolder + CDuiString(WideOf(id)) + kProfileExtension;
}

// More than a read: an unusable file is copied aside and removed, and the guard is set anew on
// each path. Callers see null both for a missing and for an unusable file.
Json::Value CDeviceProfileUI::ReadProfileList() {
  const std::wstring path = ListFilePath().Str();
  corvane::Result<Json::Value> read = m_jsonFile.ReadJsonDocument(path);
  if (read.Code() == corvane::ErrorCode::NotFound) {
    m_listFileGuarded = false;
    return Json::Value();
  }
  if (read.IsOk() && IsListDocument(read.Value())) {
    m_listFileGuarded = false;
    return std::move(read).Value();
  }
  const std::wstring reason = read.IsOk() ? L"it holds no profile list" : WideOf(read.GetError().context);
  // The copy must exist before the original is removed; in the other order a failed copy would
  // lose the user's list.
  corvane::Result<std::filesystem::path> kept = corvane::device::KeepBadCopy(corvane::os::WideToUtf8(path));
  if (kept.IsOk()) {
    m_listFileGuarded = false;
    // The new list is a file of its own: a rewrite in place would inherit a lost read permission.
    std::error_code ignored;
    std::filesystem::remove(corvane::os::WideToUtf8(path), ignored);
    DebugOutput(path + L" cannot be used (" + reason + L"); kept it as " + WideOf(kept.Value().string()) +
                L" and a new list replaces it");
  } else {
    // Holds until a later read finds the file gone, usable or successfully copied. Meanwhile each
    // list write returns false and the list lives in memory.
    m_listFileGuarded = true;
    DebugOutput(path + L" cannot be used (" + reason + L") and no copy could be kept (" +
                WideOf(kept.GetError().context) + L"); the file is left as it is");
  }
  return Json::Value();
}

bool CDeviceProfileUI::WriteProfileList(const Json::Value& list) {
  if (m_listFileGuarded) return false;
  return m_jsonFile.WriteJsonDocument(ListFilePath().Str(), list).IsOk();
}

void CDeviceProfileUI::AppendProfileRow(const CDuiString& name) {
  CComboUI* combo = ProfileCombo();
  if (!combo) return;
  // If memory runs out no row is added; ListMatchesRows then finds fewer rows than entries and the
  // operations stop.
  auto* row = new (std::nothrow) CListLabelElementUI();
  if (!row) return;
  row->SetFixedHeight(kRowHeight);
  row->SetText(name);
  row->SetUserData(name);
  combo->Add(row);
}

std::string CDeviceProfileUI::NewProfileId() const {
  // A name that is also free on disk never lands on an existing profile file.
  corvane::Result<std::string> free = m_jsonFile.MakeTimeStampName(m_profileFolder.Str(), kProfileExtension);
  // If no name could be checked against the folder, a plain time stamp is used, without that
  // check.
  return free.IsOk() ? std::move(free).Value() : m_jsonFile.MakeTimeStampName();
}

// source is a copy, so the caller's document is untouched. Overwriting both members keeps a copied
// or imported profile from carrying its former id.
bool CDeviceProfileUI::WriteProfileFile(Json::Value source, const std::string& name, const std::string& id) {
  if (!source.isObject()) source = Json::Value(Json::objectValue);
  source["profilename"] = name;
  source["profileUUID"] = id;
  return m_jsonFile.WriteJsonDocument(ProfilePathOf(id).Str(), source).IsOk();
}

// Failed writes are not reported: the returned list is complete in memory, and LoadProfileList
// goes on with it.
Json::Value CDeviceProfileUI::CreateFirstProfile() {
  const std::string id = NewProfileId();
  const std::string name = WideToOemString(kFirstProfileName);
  Json::Value list(Json::objectValue);
  list["profilelist"] = Json::Value(Json::arrayValue);
  list["profilelist"].append(NewListEntry(name, id));
  list["profileselect"] = 0;
  (void)WriteProfileList(list);
  (void)WriteProfileFile(m_jsonFile.ReadJsonValue(m_defaultProfilePath.Str()), name, id);
  return list;
}

// A kind without a row in the table changes nothing. A headset hides tabs 5, 3, 4 and 2 and shows
// 6, 7 and 8. Tabs hidden for an earlier kind are not brought back unless the new row names them.
void CDeviceProfileUI::ApplyTabVisibility() {
  for (const TabVisibility& row : kTabVisibility) {
    if (row.kind != m_deviceKind) continue;
    for (int tab : row.hidden) {
      if (COptionUI* option = OpTab(tab)) option->SetVisible(false);
    }
    for (int tab : row.shown) {
      if (COptionUI* option = OpTab(tab)) option->SetVisible(true);
    }
  }
}

// cache is a reference to the member, so a hit is stored there and must stay alive as long as this
// control. A miss stays null and is looked up again on the next call.
CControlUI* CDeviceProfileUI::Child(CControlUI*& cache, const wchar_t* name) {
  if (!cache) cache = FindSubControl(name);
  return cache;
}
