// The whole-file profile operations of CDeviceProfileUI: add, copy, import, export, reset, rename
// and delete. The order of the writes keeps the list and the profile files agreeing whatever
// fails midway: a new file goes before its entry, an entry goes before its file.

#include "editors/CDeviceProfileUI.h"

#include "device/DebugOutput.h"
#include "device/DeviceKind.h"
#include "device/JsonAccess.h"
#include "device/TextConversions.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/TextConvert.h"
#include "platform/ui/CComboUI.h"

#include <filesystem>
#include <string>
#include <system_error>

using corvane::device::ArraySizeOf;
using corvane::device::EntryOf;
using corvane::device::MemberOf;
using corvane::device::TextOf;

namespace {

// Has to match NewListEntry, which builds the entry of the first profile.
Json::Value NewEntry(const std::string& name, const std::string& id) {
  Json::Value entry(Json::objectValue);
  entry["profilename"] = name;
  entry["profileUUID"] = id;
  entry["profileislink"] = 0;
  entry["profilelinkmame"] = WideToOemString(L"");
  return entry;
}

// C0, DEL and C1: none is a character a user typed into a name.
bool HasControlCharacter(const std::wstring& text) {
  for (wchar_t c : text) {
    // A tab (0x09) and 0x85 are caught; a space (0x20) and 0xA0 pass.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  }
  return false;
}

std::string Narrow(const CDuiString& text) { return WideToOemString(text.GetData()); }

std::string PathOf(const CDuiString& path) { return corvane::os::WideToUtf8(path.Str()); }

// Same file: the same name once links and dots are resolved, or one file under two names.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  // Needs existing files, so an export target not yet created falls through to the comparison of
  // resolved paths. There "p/x/../a.Json" equals "p/a.Json" when x is a plain directory.
  if (std::filesystem::equivalent(a, b, error) && !error) return true;
  const std::filesystem::path ca = std::filesystem::weakly_canonical(a, error);
  if (error) return false;
  const std::filesystem::path cb = std::filesystem::weakly_canonical(b, error);
  return !error && ca == cb;
}

}  // namespace

int CDeviceProfileUI::RowCount() {
  CComboUI* combo = ProfileCombo();
  return combo ? combo->GetCount() : 0;
}

CDuiString CDeviceProfileUI::RowText(int row) {
  CComboUI* combo = ProfileCombo();
  CControlUI* item = combo ? combo->GetItemAt(row) : nullptr;
  return item ? item->GetText() : CDuiString();
}

// Pass -1 to compare with each row. RenameProfile passes its own row, so changing "game" to "Game"
// is allowed there.
bool CDeviceProfileUI::NameTaken(const CDuiString& name, int exceptRow) {
  const int rows = RowCount();
  for (int row = 0; row < rows; ++row) {
    if (row != exceptRow && RowText(row).CompareNoCase(name.GetData()) == 0) return true;
  }
  return false;
}

// The operations use the combo's row number as the index into the list, so count, order and names
// must all agree. Rows A, B against entries B, A do not match, and deleting row 0 would hit the
// wrong profile.
bool CDeviceProfileUI::ListMatchesRows(const Json::Value& list) {
  if (!list.isObject() || !MemberOf(list, "profilelist").isArray()) return false;
  const Json::Value& entries = MemberOf(list, "profilelist");
  const int rows = RowCount();
  if (ArraySizeOf(entries) != static_cast<Json::ArrayIndex>(rows)) return false;
  for (int row = 0; row < rows; ++row) {
    const std::string name = TextOf(EntryOf(entries, static_cast<Json::ArrayIndex>(row)), "profilename");
    // The name goes through the same conversion LoadProfileList used for the row text, so both
    // sides compare alike.
    if (CDuiString(DuiStringFromStdString(name)) != RowText(row)) return false;
  }
  return true;
}

// The operations edit the returned copy and store it in m_listDocument only after the file is
// written. A null result means stop: no list fits the rows.
Json::Value CDeviceProfileUI::CheckedList() {
  Json::Value list = ReadProfileList();
  if (ListMatchesRows(list)) return list;
  if (ListMatchesRows(m_listDocument)) {
    DebugOutput(ListFilePath().Str() + L" no longer holds the listed profiles; the list loaded last is used");
    return m_listDocument;
  }
  DebugOutput(ListFilePath().Str() + L" does not match the profile rows; nothing is changed");
  return Json::Value();
}

// id is filled even when the answer is false; use it only after true.
bool CDeviceProfileUI::EntryId(const Json::Value& list, int row, std::string& id) {
  id = TextOf(EntryOf(MemberOf(list, "profilelist"), static_cast<Json::ArrayIndex>(row)), "profileUUID");
  if (IsPlainFileStem(corvane::os::Utf8ToWide(id))) return true;
  DebugOutput(L"ProfileList.ini: profileUUID is not a plain file name: " + corvane::os::Utf8ToWide(id));
  return false;
}

// Shared end of add, copy and import. select changes just the index stored in the file; the
// combo's current row stays where it is.
bool CDeviceProfileUI::AppendProfile(Json::Value source, const CDuiString& name, bool select) {
  Json::Value list = CheckedList();
  if (list.isNull()) return false;
  const std::string id = NewProfileId();
  const std::string narrowName = Narrow(name);
  // Written before the entry, so a failure here leaves the list without a trace of the new
  // profile.
  if (!WriteProfileFile(std::move(source), narrowName, id)) {
    DebugOutput(L"profile " + name.Str() + L": its file could not be written; nothing is added");
    return false;
  }
  Json::Value& entries = list["profilelist"];
  entries.append(NewEntry(narrowName, id));
  // The new entry is the last one: with 4 entries after the append, index 3 is stored.
  if (select) list["profileselect"] = static_cast<int>(entries.size() - 1);
  if (!WriteProfileList(list)) {
    // Without its entry the new file would be an orphan nobody can reach.
    (void)corvane::os::AtomicFile::Remove(PathOf(ProfilePathOf(id)));
    DebugOutput(ListFilePath().Str() + L" could not be written; profile " + name.Str() + L" is not added");
    return false;
  }
  // The remembered list and the rows grow together; with only one of them changed, ListMatchesRows
  // would reject the remembered list from then on.
  m_listDocument = list;
  AppendProfileRow(name);
  return true;
}

bool CDeviceProfileUI::AddProfile() {
  if (ProfileCombo() == nullptr || RowCount() >= kMaxProfiles) return true;
  int number = 1;
  CDuiString name;
  // Finds the lowest free number: with profile1 and profile3 present it takes profile2. It ends by
  // number 50 at the latest, since at most 49 rows can hold a name.
  for (;;) {
    name = CDuiString(L"profile" + std::to_wstring(number));
    if (!NameTaken(name, -1)) break;
    ++number;
  }
  // If the default profile is no object, WriteProfileFile starts from an empty one, so the new
  // file holds just its name and id.
  return AppendProfile(m_jsonFile.ReadJsonValue(m_defaultProfilePath.Str()), name, true);
}

bool CDeviceProfileUI::CopyProfile() {
  const int current = GetSelectedIndex();
  if (current < 0) return true;
  CDuiString name = RowText(current);
  // Adds the suffix before the first test, since the source row bears the plain name. "game"
  // becomes "game copy", and "game copy copy" if that is taken too.
  do {
    name += L" copy";
  } while (NameTaken(name, -1));
  // Needed here just for the source's id; AppendProfile reads and checks the list again before
  // changing it.
  Json::Value list = CheckedList();
  std::string sourceId;
  if (list.isNull() || !EntryId(list, current, sourceId)) return false;
  corvane::Result<Json::Value> source = m_jsonFile.ReadJsonDocument(ProfilePathOf(sourceId).Str());
  // A source that cannot be read copies as an empty profile, as a fresh one starts.
  return AppendProfile(source.IsOk() ? std::move(source).Value() : Json::Value(), name, false);
}

bool CDeviceProfileUI::IsImportableProfile(const Json::Value& document) {
  if (!document.isObject()) return false;
  const Json::Value& name = MemberOf(document, "profilename");
  if (!name.isString()) return false;
  // The whole text: a zero inside is a control character, not the name's end.
  const std::wstring wide = corvane::os::Utf8ToWide(name.asString());
  // The length counts wchar_t units of the converted text: 64 pass, 65 do not.
  if (wide.empty() || wide.size() > kMaxImportNameLength || HasControlCharacter(wide)) return false;
  // The value itself does not matter, because AppendProfile gives each import a new id.
  if (MemberOf(document, "profileUUID").isNull()) return false;
  // A missing member passes, but one present with the value null fails the array test below.
  if (!document.isMember("Device")) return true;
  const Json::Value& device = MemberOf(document, "Device");
  return device.isArray() && EntryOf(device, 0).isObject();
}

int CDeviceProfileUI::ImportProfile(const CDuiString& path) {
  // Read once: the document checked is the document imported.
  corvane::Result<Json::Value> read = m_jsonFile.ReadJsonDocument(path.Str());
  if (!read.IsOk()) {
    DebugOutput(path.Str() + L" is not imported: " + corvane::os::Utf8ToWide(read.GetError().context));
    return 0;
  }
  return ImportProfileDocument(std::move(read).Value());
}

int CDeviceProfileUI::ImportProfileDocument(Json::Value document) {
  if (ProfileCombo() == nullptr) return 0;
  if (!IsImportableProfile(document)) {
    DebugOutput(L"import: the file is no profile; nothing is changed");
    return 0;
  }
  // Taken out before document is moved away below; the check above has made sure it is a string.
  CDuiString name(DuiStringFromStdString(document["profilename"].asString()));
  int counter = 1;
  // Suffixes pile up on the changed name: "game" becomes "game(1)", and if that is taken as well,
  // "game(1)(2)". The result may be longer than kMaxImportNameLength, which applies to the name in
  // the file.
  while (NameTaken(name, -1)) {
    name += CDuiString(L"(" + std::to_wstring(counter) + L")");
    ++counter;
  }
  return AppendProfile(std::move(document), name, false) ? 1 : -1;
}

// Covers the files of all listed profiles, not just the current one: exporting over another
// profile would give that entry the wrong content and id.
bool CDeviceProfileUI::IsProtectedPath(const CDuiString& path, const Json::Value& list) const {
  const std::filesystem::path target = PathOf(path);
  if (SameFile(target, PathOf(ListFilePath()))) return true;
  const Json::Value& entries = MemberOf(list, "profilelist");
  for (Json::ArrayIndex i = 0; i < ArraySizeOf(entries); ++i) {
    const std::string id = TextOf(EntryOf(entries, i), "profileUUID");
    if (IsPlainFileStem(corvane::os::Utf8ToWide(id)) && SameFile(target, PathOf(ProfilePathOf(id)))) return true;
  }
  return false;
}

bool CDeviceProfileUI::ExportProfile(const CDuiString& path) {
  const int current = GetSelectedIndex();
  // No current row or no path counts as nothing to do, not as a failure.
  if (current < 0 || path.IsEmpty()) return true;
  Json::Value list = CheckedList();
  std::string id;
  if (list.isNull() || !EntryId(list, current, id)) return false;
  if (IsProtectedPath(path, list)) {
    DebugOutput(path.Str() + L" belongs to the profile list; the export does not write over it");
    return false;
  }
  corvane::Result<Json::Value> profile = m_jsonFile.ReadJsonDocument(ProfilePathOf(id).Str());
  // Checked before writing, so an unreadable profile does not replace a file already at the
  // target.
  if (!profile.IsOk() || !profile.Value().isObject()) {
    DebugOutput(L"export: the profile file of " + corvane::os::Utf8ToWide(id) + L" cannot be read; nothing is written");
    return false;
  }
  return m_jsonFile.WriteJsonDocument(path.Str(), profile.Value()).IsOk();
}

bool CDeviceProfileUI::ResetProfile() {
  const int current = GetSelectedIndex();
  if (current < 0) return true;
  Json::Value list = CheckedList();
  std::string id;
  if (list.isNull() || !EntryId(list, current, id)) return false;
  const Json::Value& entry = EntryOf(MemberOf(list, "profilelist"), static_cast<Json::ArrayIndex>(current));
  Json::Value fresh = m_jsonFile.ReadJsonValue(m_defaultProfilePath.Str());
  if (!fresh.isObject()) fresh = Json::Value(Json::objectValue);
  // Taken from the list entry, not from the default profile, which carries a name and id of its
  // own.
  fresh["profilename"] = MemberOf(entry, "profilename");
  fresh["profileUUID"] = MemberOf(entry, "profileUUID");
  if (m_deviceKind == DeviceKind::kHeadset) {
    // The headset's own equaliser presets outlive a reset.
    const Json::Value old = m_jsonFile.ReadJsonValue(ProfilePathOf(id).Str());
    const Json::Value& oldDevice = EntryOf(MemberOf(old, "Device"), 0);
    // A reference into fresh, so the presets set below land in the document that is written.
    Json::Value& device = corvane::device::ObjectEntry(corvane::device::ArrayMember(fresh, "Device"), 0);
    device["CustomEQNameInfo"] = MemberOf(oldDevice, "CustomEQNameInfo");
    device["CustomEQHzValueInfo"] = MemberOf(oldDevice, "CustomEQHzValueInfo");
  }
  return m_jsonFile.WriteJsonDocument(ProfilePathOf(id).Str(), fresh).IsOk();
}

// Changes the profile file first, then the list, then memory and the row, so each failure has at
// most the file to undo. The id stays the same, so the file keeps its path and m_profileDir stays
// valid.
int CDeviceProfileUI::RenameProfile(const CDuiString& name) {
  CComboUI* combo = ProfileCombo();
  const int current = GetSelectedIndex();
  if (combo == nullptr || current < 0) return 0;
  if (NameTaken(name, current)) return 0;
  Json::Value list = CheckedList();
  std::string id;
  if (list.isNull() || !EntryId(list, current, id)) return -1;
  const std::string narrowName = Narrow(name);
  const std::wstring filePath = ProfilePathOf(id).Str();
  // The bytes as they are, to put back should the list not take the new name.
  corvane::Result<std::string> oldBytes = m_jsonFile.ReadFileText(filePath);
  corvane::Result<Json::Value> old = oldBytes.IsOk() ? CJsonFile::ParseJsonText(oldBytes.Value())
                                                     : corvane::Result<Json::Value>(oldBytes.GetError());
  // A profile without a file yet gets one from the default when the device loads it.
  const bool hasFile = old.IsOk() && old.Value().isObject();
  // Without a readable profile object only the list takes the new name, and there is nothing to
  // restore later.
  if (hasFile) {
    Json::Value renamed = old.Value();
    renamed["profilename"] = narrowName;
    if (!m_jsonFile.WriteJsonDocument(filePath, renamed).IsOk()) return -1;
  }
  list["profilelist"][static_cast<Json::ArrayIndex>(current)]["profilename"] = narrowName;
  if (!WriteProfileList(list)) {
    // Restores the raw text instead of the parsed document, so layout and number formatting return
    // exactly too.
    if (hasFile) (void)corvane::os::AtomicFile::Write(corvane::os::WideToUtf8(filePath), oldBytes.Value());
    DebugOutput(ListFilePath().Str() + L" could not be written; the profile keeps its name");
    return -1;
  }
  m_listDocument = list;
  if (CControlUI* row = combo->GetItemAt(current)) {
    row->SetText(name.GetData());
    row->SetUserData(name.GetData());
  }
  SetNameEditText(name);
  combo->NeedUpdate();
  return 1;
}

// Runs in the order list file, m_listDocument, row, selection, profile file. The id is copied out
// first, because the entry that holds it is gone by the time the file is removed.
int CDeviceProfileUI::DeleteProfile() {
  CComboUI* combo = ProfileCombo();
  const int current = GetSelectedIndex();
  if (combo == nullptr || current < 0 || RowCount() <= 1) return 1;
  // The row before the deleted one: deleting row 2 selects row 1. Deleting row 0 keeps 0, which is
  // then the former row 1.
  const int remembered = current == 0 ? 0 : current - 1;
  Json::Value list = CheckedList();
  std::string id;
  if (list.isNull() || !EntryId(list, current, id)) return -1;
  Json::Value removed;
  // Later entries move down by one, matching the rows after RemoveAt below.
  list["profilelist"].removeIndex(static_cast<Json::ArrayIndex>(current), &removed);
  list["profileselect"] = remembered;
  // The entry goes first: a file without an entry harms nothing, an entry without a file would.
  if (!WriteProfileList(list)) {
    DebugOutput(ListFilePath().Str() + L" could not be written; the profile is not deleted");
    return -1;
  }
  // Must precede the notification below, so that whoever reacts to it finds the shorter list in
  // memory as well as on disk.
  m_listDocument = list;
  combo->RemoveAt(current);
  // The switch follows the notification and takes the device off the deleted file.
  combo->SelectItem1(remembered, true, true);
  corvane::Status gone = corvane::os::AtomicFile::Remove(PathOf(ProfilePathOf(id)));
  // The list and the rows have already changed and are not rolled back, hence a result other than
  // -1.
  if (!gone.IsOk()) {
    DebugOutput(corvane::os::Utf8ToWide(gone.GetError().context) + L"; the file is no longer listed");
    return -2;
  }
  return 1;
}
