// The event rows of the selected macro: loading its file, writing it back, moving and deleting rows.

#include "editors/CMacroControlUI.h"

#include "device/BadFileCopy.h"
#include "device/DebugOutput.h"
#include "device/JsonAccess.h"
#include "device/KeyCodeTables.h"
#include "device/TextConversions.h"
#include "editors/ShootFileRecord.h"
#include "platform/os/TextConvert.h"
#include "platform/ui/CEditUI.h"
#include "platform/ui/CLabelUI.h"
#include "platform/ui/CListContainerElementUI.h"
#include "platform/ui/CListExUI.h"
#include "platform/ui/CListUI.h"
#include "platform/ui/CPaintManagerUI.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <set>
#include <string>

namespace {

// Shows the events of the selected macro as list rows and writes the rows back to its JSON file. A
// row carries its event as JSON text in its user data; the labels are drawn from that text, while
// a save takes the delay from the edit and the rest from the text. Loading marks a path whose
// contents could not be used, in a set shared by the whole program, and the save looks there to
// keep a copy before it writes over the file. Moving a row removes it and builds a new one from
// the same text.
constexpr DWORD kDelayEditColor = 0x444444;
constexpr int kDelayEditHeight = 25;
constexpr UINT kDelayEditChars = 6;
constexpr UINT kVCenter = 0x0004;

// Paths loaded from a file that could not be used: kept beside themselves before a save replaces them.
std::set<std::wstring>& PendingBadFiles() {
  // One set for the program's life, made on the first call, so a mark set through one editor is
  // also seen by another.
  static std::set<std::wstring> files;
  return files;
}

// Binary mode keeps line ends untouched, so the length can be compared with the size on disk. A
// file that cannot be opened gives an empty string.
std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file that could not be used needs no copy when the save writes the same bytes again or a
// copy kept earlier holds them: reselecting such a macro does not pile up copies.
bool AlreadySafe(const std::filesystem::path& path, const Json::Value& doc) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return false;
  const std::string bytes = FileBytes(path);
  // A short read means the bytes are not the whole file, so nothing can be concluded from them and
  // the caller keeps a copy.
  if (bytes.size() != size) return false;
  corvane::Result<std::string> text = CJsonFile::StyledText(doc);
  if (text.IsOk() && text.Value() == bytes) return true;
  for (int n = 1; n <= corvane::device::kMaxBadCopies; ++n) {
    std::filesystem::path copy = path;
    // The first copy has no number: for "a.json" the names tried are "a.json.bad", "a.json.bad2",
    // "a.json.bad3" and so on.
    copy += n == 1 ? std::string(".bad") : ".bad" + std::to_string(n);
    // The size is compared first, so a copy of another length is not read. A missing copy sets the
    // error, and the search goes on past the gap.
    if (std::filesystem::file_size(copy, error) != size || error) continue;
    if (FileBytes(copy) == bytes) return true;
  }
  return false;
}

// The C library's decimal conversion, kept inside the 32-bit range.
long DecimalOf(const std::string& text) {
  // Reading stops at the first character that is no digit: "12ab" gives 12, and empty text gives
  // 0.
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  // A long has 32 bits on Windows, so without these limits the cast would cut the value:
  // 4294967296 would become 0.
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<long>(value);
}

// The delay may stand in the file as text or as a number. Other kinds give empty text, which
// DecimalOf reads as 0.
std::string DelayText(const Json::Value& delay) {
  if (delay.isString()) return delay.asString();
  // The unsigned test comes first because a value above the signed 64-bit range cannot be fetched
  // with asInt64; negative numbers take the second way.
  if (delay.isIntegral()) return delay.isUInt64() ? std::to_string(delay.asUInt64()) : std::to_string(delay.asInt64());
  // The value is bounded before the cast, since converting a double outside the 64-bit range is
  // undefined. The fraction is dropped: 12.7 gives "12".
  if (delay.isDouble()) return std::to_string(static_cast<long long>(delay.asDouble() > 1e18 ? 1e18 : delay.asDouble() < -1e18 ? -1e18 : delay.asDouble()));
  return std::string();
}

// The type picks the table section and the column that holds the button code: param1 for modifiers
// (9), param2 for plain keys (10). Movement (4 and 5) is found by type and direction instead,
// because its button field holds a distance. Null means no row matched.
const wchar_t* NameIdOf(const Json::Value& event) {
  const std::int64_t type = corvane::device::IntegerOf(event, "Type");
  const std::int64_t button = corvane::device::IntegerOf(event, "Button");
  const bool down = corvane::device::TextOf(event, "Action") == "down";
  if (type == 10) {
    for (std::size_t i = kFirstPlainKeyRow; i < kFirstConsumerKeyRow; ++i)
      if (KeyboardKeyTable[i].param2 == button) return KeyNameTable[i];
  } else if (type == 9) {
    for (std::size_t i = kFirstModifierRow; i < kFirstPlainKeyRow; ++i)
      if (KeyboardKeyTable[i].param1 == button) return KeyNameTable[i];
  } else if (type == 1) {
    for (std::size_t i = 0; i < 10; ++i)
      if (MouseEventTable[i].button == button) return MouseEventNameIds[i];
  } else if (type == 4 || type == 5) {
    // Bit 0x80 marks the down direction: type 4 with "down" looks for 0x84, with "up" for 0x04.
    const std::uint8_t typeDown = static_cast<std::uint8_t>(type | (down ? 0x80 : 0));
    for (std::size_t i = 10; i < kMouseEventRows; ++i)
      if (MouseEventTable[i].typeDown == typeDown) return MouseEventNameIds[i];
  }
  return nullptr;
}

// The index follows the order in which MakeRow adds the children: 0 is the name, 1 the action, 2
// the delay edit.
CControlUI* Child(CControlUI& row, int index) {
  auto* container = static_cast<CContainerUI*>(row.GetInterface(L"Container"));
  return container != nullptr ? container->GetItemAt(index) : nullptr;
}

}  // namespace

// An event that cannot be written out becomes an empty object, so the row still holds text that
// parses.
std::string CMacroControlUI::EventText(const Json::Value& event) {
  auto text = CJsonFile::StyledText(event);
  return text.IsOk() ? std::move(text).Value() : std::string("{}\n");
}

// The cast to unsigned lets one comparison handle both ends: -1 becomes 4294967295 and is shown as
// kMaxDelay.
std::uint32_t CMacroControlUI::ShownDelay(const Json::Value& delay) {
  const auto value = static_cast<std::uint32_t>(DecimalOf(DelayText(delay)));
  return value >= kMaxDelay ? kMaxDelay : value;
}

// The row returned belongs to no list yet and has neither label text nor user data; the caller
// adds it and fills it. Null means an allocation failed.
CListContainerElementUI* CMacroControlUI::MakeRow() {
  auto* row = new (std::nothrow) CListContainerElementUI();
  if (row == nullptr) return nullptr;
  row->SetName(L"macro_action");
  row->SetChildVAlign(kVCenter);
  row->SetFixedHeight(kRowHeight);
  row->SetManager(m_pManager, nullptr, false);
  auto* name = new (std::nothrow) CLabelUI();
  auto* action = new (std::nothrow) CLabelUI();
  auto* delay = new (std::nothrow) CEditUI();
  // Deleting null does nothing, so whichever parts were made are freed. The row does not hold them
  // yet, so none is freed twice.
  if (name == nullptr || action == nullptr || delay == nullptr) {
    delete name;
    delete action;
    delete delay;
    delete row;
    return nullptr;
  }
  delay->SetName(L"macro_delay");
  row->Add(name);
  row->Add(action);
  row->Add(delay);
  // The style is applied before the setters below, which therefore have the last word on colour,
  // height and limits.
  delay->SetAttribute(L"style", L"macro_label_text_style");
  delay->SetBkColor(kDelayEditColor);
  delay->SetFixedHeight(kDelayEditHeight);
  delay->SetMaxChar(kDelayEditChars);
  delay->SetNumberOnly(true);
  delay->SetMaxValue(static_cast<int>(kMaxDelay));
  delay->SetMinValue(0);
  return row;
}

// Labels and delay edit from the event; the user data is left to the caller.
void CMacroControlUI::FillRow(CListContainerElementUI& row, const Json::Value& event) {
  CControlUI* name = Child(row, 0);
  CControlUI* action = Child(row, 1);
  if (name == nullptr || action == nullptr) return;
  const std::int64_t type = corvane::device::IntegerOf(event, "Type");
  const bool down = corvane::device::TextOf(event, "Action") == "down";
  action->SetAttribute(L"style", down ? L"macro_label_down_style" : L"macro_label_up_style");
  if (type == 9 || type == 10) {
    name->SetAttribute(L"style", L"macro_label_keyboard_style");
  } else if (type >= 1 && type <= 5) {
    name->SetAttribute(L"style", L"macro_label_mouse_style");
  }
  // Without a known name the label keeps the text it has.
  if (const wchar_t* id = NameIdOf(event)) name->SetText(id);
  // These types do not show a press or release, so the plain text style replaces the direction
  // style set above. For movement the action label shows the distance from the button field.
  if (type >= 2 && type <= 5) {
    action->SetAttribute(L"style", L"macro_label_text_style");
    if (type == 4 || type == 5) action->SetText(std::to_wstring(corvane::device::IntegerOf(event, "Button")).c_str());
  }
  SetRowDelay(row, std::to_wstring(ShownDelay(corvane::device::MemberOf(event, "Delay"))).c_str());
}

void CMacroControlUI::SetRowDelay(CListContainerElementUI& row, const CDuiString& text) {
  if (CControlUI* edit = Child(row, 2)) edit->SetText(text);
}

// The event is assigned only after all checks have passed, so on false the caller's value is
// unchanged.
bool CMacroControlUI::ParseRowEvent(CControlUI& row, Json::Value& event) {
  const std::string text = WideToOemString(row.GetUserData().GetData());
  if (text.empty()) return false;
  auto parsed = CJsonFile::ParseJsonText(text);
  if (!parsed.IsOk() || !parsed.Value().isObject()) return false;
  event = std::move(parsed).Value();
  return true;
}

// The text written here is what ParseRowEvent reads back, so the two conversions must stay a
// matching pair.
void CMacroControlUI::StoreRowEvent(CControlUI& row, const Json::Value& event) {
  row.SetUserData(DuiStringFromStdString(EventText(event)).c_str());
}

void CMacroControlUI::LoadSelectedMacro() {
  if (GetSelectedMacro() < 0) {
    if (CListUI* actions = ActionList()) actions->RemoveAll();
    return;
  }
  const CDuiString guid = SelectedGuid();
  if (guid.IsEmpty()) return;
  if (CControlUI* layout = Sub(L"macro_action_layout")) layout->SetEnabled(true);
  (void)LoadMacroEvents(GuidPath(guid).c_str());
}

void CMacroControlUI::ReloadSelectedMacro() { LoadSelectedMacro(); }

bool CMacroControlUI::LoadMacroEvents(const CDuiString& path) {
  // Read once: the text judged is the text shown.
  return LoadMacroEventsText(path, m_MacroJson.ReadFileText(path.Str()));
}

// Paths are compared as exact text, so a save finds the mark only if it spells the path as the
// load did. The selected macro's load and save both take it from GuidPath.
bool CMacroControlUI::IsKeptBeforeSave(const CDuiString& path) { return PendingBadFiles().count(path.Str()) != 0; }

bool CMacroControlUI::LoadMacroEventsText(const CDuiString& path, const corvane::Result<std::string>& text) {
  CListUI* list = ActionList();
  if (list == nullptr) return true;
  list->RemoveAll();
  // The verdict is made anew on each load, so a file that has become usable loses its old mark.
  PendingBadFiles().erase(path.Str());
  corvane::Result<Json::Value> read =
      text.IsOk() ? CJsonFile::ParseJsonText(text.Value()) : corvane::Result<Json::Value>(text.GetError());
  if (!read.IsOk()) {
    // A missing file is an ordinary macro without events: the list stays empty and there is
    // nothing to keep.
    if (read.Code() != corvane::ErrorCode::NotFound) {
      DebugOutput(L"macro: \"" + path.Str() + L"\" is no event file (" + corvane::os::Utf8ToWide(read.GetError().context) +
                  L"); it is kept before the next save");
      PendingBadFiles().insert(path.Str());
    }
    return true;
  }
  const Json::Value& doc = read.Value();
  // A missing array is accepted because MacroFileDocument creates it with the first event, so a
  // macro without events is saved without it.
  const Json::Value& events = corvane::device::MemberOf(doc, "Events");
  // Text in another encoding would not be written back as it stands.
  bool usable = doc.isObject() && (events.isNull() || events.isArray()) && text.IsOk() &&
                corvane::editors::IsUtf8Text(text.Value());
  const Json::ArrayIndex count = corvane::device::ArraySizeOf(events);
  // Events past the limit get no row and would be lost by a save, so the file is marked to be
  // kept.
  if (count > kMaxFileEvents) usable = false;
  for (Json::ArrayIndex i = 0; i < count && i < kMaxFileEvents; ++i) {
    const Json::Value& e = events[i];
    // An object with a bad type or button still gets a row, but marks the file; an entry that is
    // no object gets no row.
    if (!e.isObject() || !corvane::device::MemberOf(e, "Type").isNumeric() ||
        !corvane::device::MemberOf(e, "Button").isNumeric()) {
      usable = false;
      if (!e.isObject()) continue;
    }
    CListContainerElementUI* row = MakeRow();
    if (row == nullptr || !list->Add(row)) break;
    FillRow(*row, e);
    StoreRowEvent(*row, e);
  }
  if (!usable) {
    DebugOutput(L"macro: \"" + path.Str() + L"\" holds events that cannot be used; it is kept before the next save");
    PendingBadFiles().insert(path.Str());
  }
  return true;
}

void CMacroControlUI::SaveSelectedMacroFile() { SaveMacroToGuidFile(); }

void CMacroControlUI::SaveMacroToGuidFile() {
  if (GetSelectedMacro() < 0) return;
  const CDuiString guid = SelectedGuid();
  if (guid.IsEmpty()) return;
  WriteMacroFile(GuidPath(guid).c_str());
}

void CMacroControlUI::WriteMacroFile(const CDuiString& path) {
  // The document is built before the mark is looked at, because AlreadySafe compares the file on
  // disk with it. A null document means no selected macro or no list, and the file is left alone.
  const Json::Value doc = MacroFileDocument();
  if (doc.isNull()) return;
  if (PendingBadFiles().count(path.Str()) != 0) {
    const std::filesystem::path file(path.Str());
    std::error_code error;
    if (std::filesystem::exists(file, error) && !AlreadySafe(file, doc)) {
      auto kept = corvane::device::KeepBadCopy(file);
      if (!kept.IsOk()) {
        DebugOutput(L"macro: \"" + path.Str() + L"\" could not be kept; not saved");
        // Returning here leaves both the file and its mark in place, so the next save tries to
        // keep a copy again.
        return;
      }
    }
    PendingBadFiles().erase(path.Str());
  }
  if (m_MacroJson.wirtejsonFile(path.Str(), doc) != 0) DebugOutput(L"macro: \"" + path.Str() + L"\" could not be written");
}

// Building the document also changes the rows: a blank delay becomes 0, and the user data of a
// readable row is rewritten with the delay from its edit.
Json::Value CMacroControlUI::MacroFileDocument() {
  CListUI* list = ActionList();
  CListExUI* names = NameList();
  const int macro = GetSelectedMacro();
  if (list == nullptr || names == nullptr || macro < 0) return Json::Value();
  const CDuiString guid = SelectedGuid();
  if (guid.IsEmpty()) return Json::Value();
  Json::Value doc(Json::objectValue);
  CControlUI* nameRow = names->GetItemAt(macro);
  doc["MacroName"] = WideToOemString(nameRow != nullptr ? nameRow->GetText().GetData() : L"");
  doc["Guid"] = WideToOemString(guid.GetData());
  for (int i = 0; i < list->GetCount(); ++i) {
    CControlUI* row = list->GetItemAt(i);
    CControlUI* edit = row != nullptr ? Child(*row, 2) : nullptr;
    if (edit == nullptr) continue;
    if (edit->GetText().IsEmpty()) edit->SetText(L"0");
    // The edit decides the delay, not the number in the row's text. The round trip through a
    // number tidies it: "007" is saved as "7".
    const std::string delay = std::to_string(DecimalOf(WideToOemString(edit->GetText().GetData())));
    Json::Value event;
    // A row that cannot be read is left out; the rows after it are still saved.
    if (!ParseRowEvent(*row, event)) continue;
    event["Delay"] = delay;
    Json::Value& stored = corvane::device::ArrayMember(doc, "Events").append(event);
    StoreRowEvent(*row, stored);
  }
  doc["Version"] = 64;
  return doc;
}

void CMacroControlUI::MoveSelected(int target, bool toEnd) {
  CListUI* list = ActionList();
  if (list == nullptr) return;
  const int s = list->GetCurSel();
  if (s < 0) return;
  // The text is copied first, since the row is taken out of the list on the next line.
  const CDuiString text = list->GetItemAt(s)->GetUserData();
  list->RemoveAt(s);
  // Positions count in the list after the removal. With five rows, four remain, so the end is
  // index 4; moving row 2 down uses target 3, which puts it behind its old neighbour, now at 2.
  const int at = toEnd ? list->GetCount() : target;
  CListContainerElementUI* row = MakeRow();
  if (row == nullptr || !list->AddAt(row, at)) return;
  list->SelectItem(at, false, false);
  Json::Value event;
  row->SetUserData(text);
  if (ParseRowEvent(*row, event)) FillRow(*row, event);
}

void CMacroControlUI::MoveEventToTop() {
  CListUI* list = ActionList();
  // Above zero rules out both no selection (-1) and a row already at the top.
  if (list != nullptr && list->GetCurSel() > 0) MoveSelected(0, false);
}

void CMacroControlUI::MoveEventToBottom() {
  CListUI* list = ActionList();
  if (list != nullptr && list->GetCurSel() >= 0 && list->GetCurSel() < list->GetCount() - 1) MoveSelected(0, true);
}

void CMacroControlUI::MoveEventUp() {
  CListUI* list = ActionList();
  if (list != nullptr && list->GetCurSel() > 0) MoveSelected(list->GetCurSel() - 1, false);
}

void CMacroControlUI::MoveEventDown() {
  CListUI* list = ActionList();
  if (list != nullptr && list->GetCurSel() >= 0 && list->GetCurSel() < list->GetCount() - 1) {
    MoveSelected(list->GetCurSel() + 1, false);
  }
}

void CMacroControlUI::DeleteEvent() {
  CListUI* list = ActionList();
  if (list != nullptr && list->GetCurSel() >= 0) list->RemoveAt(list->GetCurSel());
}

void CMacroControlUI::DeleteAllEvents() {
  CListUI* list = ActionList();
  if (list == nullptr) return;
  list->RemoveAll();
  list->SelectItem(-1, false, false);
}

void CMacroControlUI::OnTimer(UINT id) {
  if (id != kTimerMacroScroll) return;
  // The timer serves once: InsertRecorded sets it again for the next row, and the scroll goes to
  // whatever is selected when it fires.
  if (m_pManager != nullptr) m_pManager->KillTimer(this, kTimerMacroScroll);
  if (CListUI* list = ActionList()) list->EnsureVisible(list->GetCurSel());
}
