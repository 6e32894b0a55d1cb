/*
 * Runs a window that offers a language choice and a list of updates, with three worker threads
 * behind it. HandleWindowInit creates a stop event for each worker, settles the stored date and
 * starts the threads; StopThreads signals them, waits and releases the handles, and the closing
 * paths and the destructor both rely on it. Toolkit notifications arrive through the message map,
 * window messages through HandleCustomMessage and OnSysCommand. Row and Entry read the shared
 * lists under m_listMutex.
 */
#include "shell/CSetWnd.h"

#include "device/CLumoraUSBDevice.h"
#include "device/DebugOutput.h"
#include "device/WorkerThreadStop.h"
#include "device/JsonAccess.h"
#include "editors/CUpdateInfoListItemUI.h"
#include "platform/os/Clock.h"
#include "platform/os/FileSystem.h"
#include "platform/os/HandleTable.h"
#include "platform/os/KnownFolders.h"
#include "platform/os/MessagePump.h"
#include "platform/os/RunOnThread.h"
#include "platform/os/SentMessage.h"
#include "platform/os/TextConvert.h"
#include "platform/os/Thread.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CComboUI.h"
#include "platform/ui/CContainerUI.h"
#include "platform/ui/CListLabelElementUI.h"
#include "platform/ui/CResourceManager.h"
#include "platform/ui/CTabLayoutUI.h"
#include "shell/CMainWnd.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cwctype>

// Raised by the update_OK_btn click once StartSelectedUpdates has returned. The release store
// makes everything written before it visible to a thread that reads true with acquire order.
std::atomic<bool> UpdateStartDownload{false};

namespace {

constexpr const wchar_t* kUpdateTimeFile = L"updatetime.config";
// These are the same values that IsSupportedWindowDpi accepts, so a change to one list has to be
// made in the other to keep the windows alike.
constexpr int kAllowedDpi[] = {48, 72, 96, 120, 144, 168, 192};

unsigned QueryThreadEntry(void* param);
unsigned DownloadThreadEntry(void* param);
unsigned InstallThreadEntry(void* param);

bool NameIs(const TNotifyUI& msg, const wchar_t* name) {
  // A notification without a sender matches no name, and letter case is ignored.
  return msg.pSender != nullptr && msg.pSender->GetName().CompareNoCase(name) == 0;
}

std::wstring TodayText() {
  const SYSTEMTIME now = corvane::os::CurrentClock().LocalTime();
  wchar_t text[32];
  // Month and day are not padded, so the fifth of March ends in "-3-5"; such texts do not sort in
  // date order.
  std::swprintf(text, 32, L"%d-%d-%d", now.wYear, now.wMonth, now.wDay);
  return text;
}

// The stored date when the file has the expected shape: {"updatelasttime": {"value": "..."}}.
bool ReadStoredDate(const CJsonFile& file, std::wstring* date) {
  const std::wstring path = CSetWnd::UpdateTimePath();
  if (path.empty()) return false;
  const Json::Value root = file.ReadJsonValue(path);
  const Json::Value& value = corvane::device::MemberOf(corvane::device::MemberOf(root, "updatelasttime"), "value");
  // *date is written only after this check, so on failure the caller's value stays as it was.
  if (!value.isString()) return false;
  *date = corvane::os::Utf8ToWide(value.asString());
  return true;
}

void WriteDate(const CJsonFile& file, const std::wstring& date) {
  // The document is built afresh with this one member, so a write replaces whatever else the file
  // held.
  Json::Value root(Json::objectValue);
  root["updatelasttime"]["value"] = corvane::os::WideToUtf8(date);
  const std::wstring path = CSetWnd::UpdateTimePath();
  if (!path.empty()) (void)file.wirtejsonFile(path, root);
}

// Adopts the worker's stop event, so its sends, requests and UI calls give up on a stop.
void AdoptStopEvent(HANDLE stopEvent) {
  auto event = corvane::os::HandleTable::Instance().LookupAs<corvane::os::Event>(stopEvent,
                                                                                 corvane::os::ObjectType::Event);
  // This sets the event on the calling thread, so it has to run on the worker itself, before its
  // body starts.
  corvane::os::Thread::Current()->SetStopEvent(event);
}

// Thread creation accepts only a plain function and one pointer, so the member function to run is
// a template argument and the object travels in param. param points at an element of m_params.
template <void (CSetWnd::*Body)(HANDLE)>
unsigned WorkerEntry(void* param) {
  auto* worker = static_cast<WorkerThreadParam*>(param);
  if (worker == nullptr || worker->owner == nullptr || worker->stopEvent == nullptr) return 0;
  AdoptStopEvent(worker->stopEvent);
  (static_cast<CSetWnd*>(worker->owner)->*Body)(worker->stopEvent);
  return 0;
}

unsigned QueryThreadEntry(void* param) { return WorkerEntry<&CSetWnd::RunQuery>(param); }
unsigned DownloadThreadEntry(void* param) { return WorkerEntry<&CSetWnd::RunDownloads>(param); }
unsigned InstallThreadEntry(void* param) { return WorkerEntry<&CSetWnd::RunInstalls>(param); }

// A wait that still answers what is sent to this thread's windows, so a worker inside a
// run-on-UI-thread call cannot hold the stop.
DWORD WaitAnswering(HANDLE thread, DWORD timeoutMs) {
  // The deadline is fixed once, so wake-ups for sent messages cannot stretch the wait. With a
  // timeout of 5000 and a wake-up after 1200 ms, the next pass waits at most 3800.
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    const DWORD left = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    const DWORD result = MsgWaitForMultipleObjects(1, &thread, FALSE, left, QS_SENDMESSAGE);
    // With one handle in the list, WAIT_OBJECT_0 + 1 means a sent message woke the wait. Other
    // results, such as the thread's end, a timeout or a failure, go straight to the caller.
    if (result != WAIT_OBJECT_0 + 1) return result;
    // The time is used up, but the thread may have ended in the meantime, so a last check without
    // waiting gives the answer. It also ends the loop when messages keep arriving.
    if (left == 0) return WaitForSingleObject(thread, 0);
  }
}

}  // namespace

DUI_BEGIN_MESSAGE_MAP(CSetWnd, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, OnClick)
DUI_ON_MSGTYPE(DUI_MSGTYPE_SELECTCHANGED, HandleSelectChanged)
DUI_ON_MSGTYPE(DUI_MSGTYPE_ITEMSELECT, HandleItemSelect)
DUI_ON_MSGTYPE(DUI_MSGTYPE_WINDOWINIT, HandleWindowInit)
DUI_END_MESSAGE_MAP()

CSetWnd::CSetWnd() {
  // Sized once here because each worker is given the address of its element; a later resize could
  // move the elements while a thread reads them.
  m_params.resize(3, WorkerThreadParam{nullptr, nullptr});
  // An auto-reset event: one signal lets a single wait through and then clears itself, unlike the
  // stop events, which stay set.
  m_installWake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

CSetWnd::~CSetWnd() {
  // The workers are stopped before m_installWake is closed, because closing it first could take
  // the handle from a thread still using it.
  StopThreads();
  if (m_installWake != nullptr) CloseHandle(m_installWake);
}

void CSetWnd::Notify(TNotifyUI& msg) { WindowImplBase::Notify(msg); }

CControlUI* CSetWnd::CreateControl(LPCTSTR className) {
  if (className != nullptr && std::wcscmp(className, L"CUpdateInfoListItemUI") == 0)
    return CUpdateInfoListItemUI::CreateControl();
  return nullptr;
}

void CSetWnd::SetDPI(int dpi) {
  if (dpi == m_dpi) return;
  bool allowed = false;
  for (int value : kAllowedDpi) allowed = allowed || value == dpi;
  if (!allowed) DebugOutput(L"SET_WND DPI SET ERROR");
  // An unlisted value such as 100 becomes 96. Only this window's manager is changed, whereas
  // CMsgWnd::SetDPI reaches all of them.
  m_dpi = allowed ? dpi : 96;
  m_PaintManager.SetDPI(m_dpi);
}

// Only stores the values. LoadLanguageList selects the index during window initialisation, so this
// has to be called before then for the list to open on the right language.
void CSetWnd::SetSelection(HWND owner, int languageIndex) {
  m_owner = owner;
  m_languageIndex = languageIndex;
}

void CSetWnd::SetDeviceList(const std::vector<UpdateDeviceInfo>& devices) { m_devices = devices; }

void CSetWnd::InitWindow() {
  m_closeBtn = m_PaintManager.FindControl(L"closebtn");
  m_maxBtn = m_PaintManager.FindControl(L"maxbtn");
  m_restoreBtn = m_PaintManager.FindControl(L"restorebtn");
  m_minBtn = m_PaintManager.FindControl(L"minbtn");
  m_menuBtn = m_PaintManager.FindControl(L"menubtn");
  m_laterBtn = m_PaintManager.FindControl(L"laterbtn");
  CControlUI* list = m_PaintManager.FindControl(L"device_update_list_info");
  // GetInterface tells whether the control really is a container before the cast; m_list stays
  // null when it is absent or of another kind. The combo box below is handled the same way.
  m_list = list != nullptr ? static_cast<CContainerUI*>(list->GetInterface(L"Container")) : nullptr;
  CControlUI* combo = m_PaintManager.FindControl(L"Language_combox_info");
  m_combo = combo != nullptr ? static_cast<CComboUI*>(combo->GetInterface(L"Combo")) : nullptr;
  SetFixedSize();
}

void CSetWnd::SetFixedSize() {
  SetWindowPos(GetHWND(), nullptr, 0, 0, kWidth, kHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CSetWnd::HandleWindowInit(TNotifyUI&) {
  LoadLanguageList();
  for (std::size_t i = 0; i < m_stopEvents.size(); ++i) {
    // Manual reset keeps a stop visible to each later wait in the worker, not just the first.
    // StopThreads nulls these handles, so a new initialisation makes new events.
    if (m_stopEvents[i] == nullptr) m_stopEvents[i] = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_params[i] = WorkerThreadParam{this, m_stopEvents[i]};
  }
  // m_lastDate is settled before the workers start, so none of them runs while it is being
  // assigned. A missing or malformed date counts as today and is stored at once.
  if (!ReadStoredDate(m_jsonFile, &m_lastDate)) {
    m_lastDate = TodayText();
    WriteDate(m_jsonFile, m_lastDate);
  }
  StartWorkers();
}

void CSetWnd::StartWorkers() {
  // The order is fixed: index 0 is the query, 1 the downloads and 2 the installs, and the same
  // index picks the thread, stop event and parameter.
  BEGINTHREADEX_PROC procs[] = {&QueryThreadEntry, &DownloadThreadEntry, &InstallThreadEntry};
  for (std::size_t i = 0; i < m_threads.size(); ++i) {
    // A slot that still holds a handle is skipped even if its thread has ended; StopThreads is
    // what frees it. After that call the events are null too, so nothing starts until
    // HandleWindowInit has made new ones.
    if (m_threads[i] != nullptr || m_stopEvents[i] == nullptr) continue;
    // Reset here, never by the worker, so a stop that comes before it runs is kept.
    ResetEvent(m_stopEvents[i]);
    unsigned id = 0;
    // _beginthreadex returns 0 on failure, which leaves the slot null and open to a later attempt.
    m_threads[i] = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, procs[i], &m_params[i], 0, &id));
  }
}

void CSetWnd::LoadLanguageList() {
  if (m_combo == nullptr) return;
  const Json::Value root = m_jsonFile.ReadJsonValue(GetDefaultDataPath() + L"Language.config");
  const Json::Value& entries = corvane::device::MemberOf(root, "Language");
  // Rows are added in file order because a row's position is the language index that SetSelection
  // stores and HandleItemSelect reports: picking the third entry sends 2.
  for (Json::ArrayIndex i = 0; i < corvane::device::ArraySizeOf(entries); ++i) {
    auto* label = new CListLabelElementUI();
    label->SetResourceText(true);
    // An entry of the wrong type keeps its place with an empty row.
    label->SetText(corvane::os::Utf8ToWide(corvane::device::TextOf(corvane::device::EntryOf(entries, i), "Language_text")).c_str());
    m_combo->Add(label);
  }
  m_combo->SelectItem1(m_languageIndex, true, false);
}

void CSetWnd::HandleItemSelect(TNotifyUI& msg) {
  if (!NameIs(msg, L"Language_combox_info") || m_combo == nullptr) return;
  const int index = m_combo->GetCurSel();
  if (m_owner == nullptr) return;
  // Stored before the send, since SendMessageW returns only after the owner has handled the
  // message.
  m_languageIndex = index;
  ::SendMessageW(m_owner, WM_LANGUAGE_CHANGED_MSG, static_cast<WPARAM>(index), 0);
}

void CSetWnd::HandleSelectChanged(TNotifyUI& msg) {
  if (!NameIs(msg, L"check_name_select")) return;
  bool any = false;
  // The loop does not stop at the first ticked row, because each row also has to be told of the
  // change through NoteTickChanged.
  for (int i = 0; i < RowCount(); ++i) {
    CUpdateInfoListItemUI* row = Row(i);
    if (row == nullptr) continue;
    row->NoteTickChanged();
    any = any || row->IsChecked();
  }
  if (CControlUI* button = m_PaintManager.FindControl(L"update_fw_and_ap")) {
    button->SetEnabled(any);
    button->SetVisible(any);
  }
}

void CSetWnd::OnClick(TNotifyUI& msg) {
  CControlUI* sender = msg.pSender;
  if (sender == nullptr) return;
  if (sender == m_closeBtn || sender == m_laterBtn) {
    // Stopping first empties m_threads, so AnyWorkerRunning is false and CloseRefused does not
    // hold back the close that follows.
    StopThreads();
    Close(0);
  } else if (sender == m_minBtn) {
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (sender == m_maxBtn) {
    // Sent as a system command so that OnSysCommand sees it and swaps the maximise and restore
    // buttons.
    SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  } else if (sender == m_restoreBtn) {
    SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  } else if (sender == m_menuBtn || NameIs(msg, L"homepage_btn")) {
  } else if (NameIs(msg, L"set_in_update_wnd_btn")) {
    if (CControlUI* tip = m_PaintManager.FindControl(L"update_tishi_layout")) tip->SetVisible(false);
    SetFixedSize();
  } else if (NameIs(msg, L"update_fw_and_ap")) {
    if (auto* tab = static_cast<CTabLayoutUI*>(m_PaintManager.FindControl(L"get_update_tab_layout"))) tab->SelectItem(1);
  } else if (NameIs(msg, L"update_OK_btn")) {
    StartSelectedUpdates();
    if (CControlUI* button = m_PaintManager.FindControl(L"update_fw_and_ap")) button->SetEnabled(false);
    UpdateStartDownload.store(true, std::memory_order_release);
    if (auto* tab = static_cast<CTabLayoutUI*>(m_PaintManager.FindControl(L"get_update_tab_layout"))) tab->SelectItem(0);
  }
}

void CSetWnd::SetStatusLine(bool ring, LPCTSTR text, bool resourceText) {
  if (CControlUI* control = m_PaintManager.FindControl(L"update_status_ring")) control->SetVisible(ring);
  if (CControlUI* control = m_PaintManager.FindControl(L"update_status_image")) control->SetVisible(!ring);
  CControlUI* label = m_PaintManager.FindControl(L"Update_Status_text");
  if (label == nullptr) return;
  // False does not switch the label back to plain text; it leaves the present mode. A caller with
  // literal text therefore has to clear the mode itself, as status 4 does.
  if (resourceText) label->SetResourceText(true);
  label->SetText(text);
}

void CSetWnd::SetUpdateStatus(int status) {
  // The value is stored before the controls change, and an unknown one is stored as well, though
  // the display then stays as it was.
  m_status.store(status, std::memory_order_release);
  switch (status) {
    case 0: {
      if (CControlUI* control = m_PaintManager.FindControl(L"update_status_ring")) control->SetVisible(true);
      if (CControlUI* control = m_PaintManager.FindControl(L"update_status_image")) control->SetVisible(false);
      if (CControlUI* label = m_PaintManager.FindControl(L"Update_Status_text")) label->SetText(L"GetUpdateInfoText");
      break;
    }
    case 1: SetStatusLine(false, L"HaveUpdateInfoText", true); break;
    case 2: SetStatusLine(false, L"NoUpdateInfoText", true); break;
    case 3: SetStatusLine(false, L"ISUpdateINGText", true); break;
    case 4: {
      LPCTSTR text = CResourceManager::GetInstance()->GetText(L"UpdateIsLastText");
      // Constructing a std::wstring from null is undefined, so a missing resource text becomes an
      // empty one and the date is shown alone.
      const std::wstring line = std::wstring(text != nullptr ? text : L"") + m_lastDate;
      SetStatusLine(false, L"", false);
      if (CControlUI* label = m_PaintManager.FindControl(L"Update_Status_text")) {
        // The mode is cleared before the text is set, because the joined line is finished text and
        // not an id to be looked up.
        label->SetResourceText(false);
        label->SetText(line.c_str());
      }
      if (m_owner != nullptr) ::SendMessageW(m_owner, WM_CLEAR_UPDATE_BADGE_MSG, 0, 0);
      break;
    }
    default: break;
  }
}

bool CSetWnd::AnyWorkerRunning() const {
  for (HANDLE thread : m_threads) {
    // A timeout of zero only polls: WAIT_TIMEOUT means the thread is still running, while an ended
    // thread's handle is signalled.
    if (thread != nullptr && WaitForSingleObject(thread, 0) == WAIT_TIMEOUT) return true;
  }
  return false;
}

// Closing is refused only when a worker runs and some row is in a state other than 1, 2, 7 or 8.
// With rows in states 1, 8 and 4 the first two pass and the third refuses; with no rows, or no
// running worker, the close goes ahead.
bool CSetWnd::CloseRefused() {
  if (!AnyWorkerRunning()) return false;
  for (int i = 0; i < RowCount(); ++i) {
    CUpdateInfoListItemUI* row = Row(i);
    if (row == nullptr) continue;
    const int state = row->GetUpdateState();
    if (state != 1 && state != 2 && state != 7 && state != 8) return true;
  }
  return false;
}

LRESULT CSetWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  handled = FALSE;
  // The test for zero keeps WM_NULL, whose value is 0, from being taken for a progress message
  // while UpdaterProgressMsg is still 0.
  if (msg != 0 && msg == UpdaterProgressMsg) OnUpdaterMessage(wParam, lParam);
  switch (msg) {
    case WM_CLOSE:
      // Setting handled swallows the message and the window stays open. Otherwise the workers are
      // stopped and handled stays FALSE, so the close runs its normal course.
      if (CloseRefused()) handled = TRUE;
      else StopThreads();
      break;
    case WM_DPICHANGED: {
      m_PaintManager.SetDPI(LOWORD(wParam));
      m_PaintManager.ResetDPIAssets();
      if (const RECT* rc = reinterpret_cast<const RECT*>(lParam)) {
        SetWindowPos(GetHWND(), nullptr, rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      }
      if (CControlUI* root = m_PaintManager.GetRoot()) root->NeedUpdate();
      break;
    }
    case WM_LANGUAGE_CHANGED_MSG:
      // The status 4 line is finished text, not an id, so it has to be joined again from the new
      // language's wording and the date.
      if (OverallStatus() == 4) SetUpdateStatus(4);
      InvalidateRect(GetHWND(), nullptr, TRUE);
      m_PaintManager.NeedUpdate();
      break;
    case kUpdateFailedMsg:
      AfxMessageBox(L"Update failed!", MB_OK);
      handled = TRUE;
      break;
    default: break;
  }
  return 0;
}

LRESULT CSetWnd::OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  if (wParam == SC_CLOSE) {
    // Ends this window's modal run only; a quit would end the program's loop too.
    StopThreads();
    // Destroyed only after the stop, so that StopThreads still finds a live window when it updates
    // the rows.
    DestroyWindow(GetHWND());
    handled = TRUE;
    return 0;
  }
  const bool wasZoomed = IsZoomed(GetHWND()) != FALSE;
  (void)WindowImplBase::OnSysCommand(msg, wParam, lParam, handled);
  // The command is carried out here, so the buttons follow what it did.
  const LRESULT result = handled ? 0 : DefWindowProcW(GetHWND(), msg, wParam, lParam);
  // The command has already been carried out above; leaving this FALSE would let it run a second
  // time.
  handled = TRUE;
  const bool zoomed = IsZoomed(GetHWND()) != FALSE;
  // The buttons follow the real change of state, not the command. A maximise that succeeds goes
  // from false to true, hiding maxbtn and showing restorebtn; one without effect leaves both
  // alone.
  if (zoomed != wasZoomed) {
    if (m_maxBtn != nullptr) m_maxBtn->SetVisible(!zoomed);
    if (m_restoreBtn != nullptr) m_restoreBtn->SetVisible(zoomed);
  }
  return result;
}

void CSetWnd::StopThreads() {
  // All events are set before the first wait, so the workers wind down side by side instead of one
  // after another.
  for (HANDLE event : m_stopEvents) {
    if (event != nullptr) SetEvent(event);
  }
  // Stays false when there was no thread to stop, so a repeated call leaves the rows untouched.
  bool stopped = false;
  for (std::size_t i = 0; i < m_threads.size(); ++i) {
    if (m_stopEvents[i] == nullptr || m_threads[i] == nullptr) continue;
    stopped = true;
    const DWORD result = StopWorkerAndWait(m_threads[i], kStopWaitMs, &WaitAnswering, L"SetWnd worker");
    if (result == WAIT_OBJECT_0) DebugOutput(L"所有对象处于激发状态\n");
    else if (result == WAIT_TIMEOUT) DebugOutput(L"所有对象处于非激发状态，超时\n");
    else if (result == WAIT_ABANDONED_0) DebugOutput(L"所有对象处于激发状态，但其中有未释放的Mutex 对象\n");
    else DebugOutput(L"错误\n");
    CloseHandle(m_threads[i]);
    // Null marks the slot as free, which makes a second call harmless, such as the destructor's
    // after the close button has already stopped the workers.
    m_threads[i] = nullptr;
  }
  // The events are closed only after the waits, because the workers watch them until they end.
  for (HANDLE& event : m_stopEvents) {
    if (event != nullptr) CloseHandle(event);
    event = nullptr;
  }
  // A download cut off by the stop has removed its partial file; its row has failed.
  if (!stopped || !IsWindow(GetHWND())) return;
  for (int i = 0; i < RowCount(); ++i) {
    CUpdateInfoListItemUI* row = Row(i);
    if (row != nullptr && row->GetUpdateState() == 4) row->SetUpdateState(8);
  }
}

std::wstring CSetWnd::GetDefaultDataPath() { return CMainWnd::GetDefaultDataPath(); }

std::wstring CSetWnd::GetUserDataPath() { return CMainWnd::GetUserDataPath(); }

std::wstring CSetWnd::UpdateTimePath() {
  const std::wstring folder = GetUserDataPath();
  // An unknown folder gives an empty path, which ReadStoredDate and WriteDate take as no file; the
  // bare name would otherwise point into the current directory.
  return folder.empty() ? std::wstring() : folder + kUpdateTimeFile;
}

std::wstring CSetWnd::GetUpdateDownloadDir() {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  std::wstring folder = temp;
  // The separator is added only where it is missing, so "/tmp" and "/tmp/" both lead to
  // "/tmp/UpdateData".
  if (!folder.empty() && folder.back() != L'/') folder += L'/';
  folder += L"UpdateData";
  const std::string path = corvane::os::WideToUtf8(folder);
  ::mkdir(path.c_str(), 0700);
  // The result of mkdir is not needed, since it also fails when the folder exists; what is found
  // there decides. lstat does not follow a symbolic link, so a link of that name is rejected as
  // not a directory. Mode 0755 passes, while 0775 is refused for its group write bit, and the
  // caller then gets an empty path.
  struct stat info {};
  // A folder others could place or swap files in is not used.
  if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
      (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return L"";
  return folder + L"/";
}

// The list may change between RowCount and this call, so an index out of range gives null and
// callers check for it. The lock covers the lookup only, not the later use of the row.
CUpdateInfoListItemUI* CSetWnd::Row(int index) const {
  std::lock_guard lock(m_listMutex);
  return index >= 0 && static_cast<std::size_t>(index) < m_rows.size() ? m_rows[static_cast<std::size_t>(index)] : nullptr;
}

// Copies the entry under the lock, so the caller works on its own snapshot while the list may
// change. When the index is out of range, *info is left as it was.
bool CSetWnd::Entry(int index, UpdateInfo* info) const {
  std::lock_guard lock(m_listMutex);
  if (index < 0 || static_cast<std::size_t>(index) >= m_updateList.size()) return false;
  *info = m_updateList[static_cast<std::size_t>(index)];
  return true;
}
