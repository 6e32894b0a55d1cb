// The settings window's update list: its rows, the query, download and install workers and the
// updaters' reports.

#include "shell/CSetWnd.h"

#include "device/DebugOutput.h"
#include "device/TextConversions.h"
#include "editors/CUpdateInfoListItemUI.h"
#include "platform/os/Clock.h"
#include "platform/os/HandleTable.h"
#include "platform/os/MessagePump.h"
#include "platform/os/TextConvert.h"
#include "platform/os/Process.h"
#include "platform/os/RunOnThread.h"
#include "platform/os/ShellExecute.h"
#include "platform/os/WaitableObject.h"
#include "platform/ui/CContainerUI.h"
#include "platform/ui/CDialogBuilder.h"

#include <algorithm>
#include <cwctype>
#include <memory>

namespace {

constexpr const wchar_t* kRowSkin = L"XML\\CustomControlXML\\device_Update_list_item.xml";
constexpr int kRowHeight = 50;
// The longest wait in RunDownloads between two looks at the start flag. It is spent waiting on the
// stop event, so a stop cuts it short.
constexpr DWORD kFlagPollMs = 200;

// Lengths are compared first, so a mere prefix never matches: "AL" against "ALL" ends here with
// false.
bool EqualsNoCase(const std::wstring& a, const wchar_t* b) {
  const std::size_t length = std::wcslen(b);
  if (a.size() != length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (std::towupper(static_cast<wint_t>(a[i])) != std::towupper(static_cast<wint_t>(b[i]))) return false;
  }
  return true;
}

// The name stands only until the entry's query is answered, since RunQuery then fills the row
// under model2.
std::wstring PlaceholderName(const UpdateDeviceInfo& e) { return EqualsNoCase(e.project, L"ALL") ? L"AP" : e.model2; }

// Type 0 carries its version as text. For the others the number becomes at least four lower-case
// hex digits, so 0x1a gives "V001a".
std::wstring PlaceholderRev(const UpdateDeviceInfo& e) {
  if (e.type == 0) return e.version;
  wchar_t text[32];
  std::swprintf(text, 32, L"V%04x", static_cast<unsigned>(e.installedVersion));
  return text;
}

// Stands in for a row before its query is answered, and for one whose answer has no name. Status 7
// keeps it out of the rows that RunQuery ticks and offers.
UpdateInfo Placeholder(const UpdateDeviceInfo& e) {
  UpdateInfo info;
  info.name = PlaceholderName(e);
  info.curVersion = PlaceholderRev(e);
  info.status = 7;
  return info;
}

// The zero timeout makes this a check that does not block. A failed wait also counts as stopped,
// so a worker ends instead of running on with a bad handle.
bool Stopped(HANDLE stopEvent) { return WaitForSingleObject(stopEvent, 0) != WAIT_TIMEOUT; }

// Only a name of the catalogue that stays inside the download folder names a file.
std::wstring LocalFileFor(const std::wstring& name) {
  // An empty result means there is no usable target, and RunDownloads then fails the row without
  // asking the client for the file. Folder and name are joined directly, so the folder has to end
  // with its separator.
  const std::wstring folder = CSetWnd::GetUpdateDownloadDir();
  if (folder.empty() || !IsPlainFileStem(name)) return L"";
  return folder + name + L".exe";
}

}  // namespace

// Runs on the download worker and hands each change of the row to the UI thread. A total of zero
// or less means failure and puts the row in state 8; RunDownloads uses that itself by passing 0,
// 0.
void UpdateProgressCallback(double total, double received, void* item) {
  auto* context = static_cast<UpdateProgressContext*>(item);
  if (total > 0 && received * 100 / total < 1) {
    wchar_t line[64];
    std::swprintf(line, 64, L"count:%d,size:%d\n", static_cast<int>(total), static_cast<int>(received));
    DebugOutput(line);
  }
  if (context == nullptr || context->row == nullptr) return;
  CUpdateInfoListItemUI* row = context->row;
  if (total > 0) {
    const int percent = static_cast<int>(received * 100 / total);
    const bool done = received == total;
    // With 2000 bytes in total, 500 and 510 received both give 25, so the second report is
    // dropped. The final report always passes, because it also has to move the row to state 5.
    if (percent == context->lastPercent && !done) return;
    context->lastPercent = percent;
    (void)corvane::os::RunOnThread(context->window, [row, percent, done] {
      row->SetProgress(percent);
      if (done) row->SetUpdateState(5);
    });
    // Signalled after the call that sets state 5, so the woken install worker finds the row ready.
    if (done && context->installWake != nullptr) SetEvent(context->installWake);
  } else {
    // A stop gives up this call; the window then fails the row itself.
    (void)corvane::os::RunOnThread(context->window, [row] { row->SetUpdateState(8); });
  }
}

// True means only that the updater was started. Nothing waits for it here; its outcome arrives
// later through OnUpdaterMessage.
bool RunFirmwareUpdater(const std::wstring& file) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.nShow = SW_HIDE;
  if (!ShellExecuteExW(&info)) return false;
  // SEE_MASK_NOCLOSEPROCESS leaves the process handle to the caller, and it can be null even when
  // the call succeeded.
  if (info.hProcess != nullptr) CloseHandle(info.hProcess);
  return true;
}

// Builds a row from its skin, appends it to the list control and records entry and row at the same
// index. Returns 1 when the row was added and 0 otherwise. It touches controls, so workers reach
// it through OnUi.
int CSetWnd::AddUpdateItem(UpdateInfo info) {
  if (m_list == nullptr) {
    DebugOutput(L"update list \"device_update_list_info\" missing");
    return 0;
  }
  CDialogBuilder builder;
  CControlUI* built = builder.Create(kRowSkin, nullptr, this, &m_PaintManager);
  auto* row = dynamic_cast<CUpdateInfoListItemUI*>(built);
  // A null here covers both a failed build and a skin whose root is another control. The delete
  // frees the latter and does nothing for null.
  if (row == nullptr) {
    DebugOutput(L"update row not built: " + std::wstring(builder.GetLastErrorMessage().GetData()));
    delete built;
    return 0;
  }
  row->SetFixedHeight(kRowHeight);
  row->SetItemName(info.name.c_str());
  row->SetUpdateRev(info.newVersion.c_str());
  row->SetOldRev(info.curVersion.c_str());
  row->SetUpdateState(info.status);
  row->SetUserData(info.url.c_str());
  row->EnableCheck(false);
  if (!m_list->Add(row)) return 0;
  // Worked out before the lock is taken, so the folder lookup does not hold up workers that want
  // the list.
  info.localFile = LocalFileFor(info.name);
  std::lock_guard lock(m_listMutex);
  m_updateList.push_back(std::move(info));
  m_rows.push_back(row);
  // Published last: a worker that sees the new count through RowCount also finds the row and its
  // entry in place.
  m_rowCount.store(m_list->GetCount(), std::memory_order_release);
  return 1;
}

// Replaces the placeholder at index with the query's answer, keeping the same row control. The
// local file is derived again because the name may have changed. Returns 0 and changes nothing
// when no such row exists.
int CSetWnd::FillUpdateItem(UpdateInfo info, int index) {
  CUpdateInfoListItemUI* row = Row(index);
  if (m_list == nullptr || index < 0 || index >= m_list->GetCount() || row == nullptr) return 0;
  row->SetFixedHeight(kRowHeight);
  row->SetItemName(info.name.c_str());
  row->SetOldRev(info.curVersion.c_str());
  // A row in state 7 has nothing to install, so no new version is shown even if the answer carries
  // one.
  row->SetUpdateRev(info.status == 7 ? L"" : info.newVersion.c_str());
  row->SetUpdateState(info.status);
  row->SetUserData(info.url.c_str());
  row->EnableCheck(false);
  info.localFile = LocalFileFor(info.name);
  {
    std::lock_guard lock(m_listMutex);
    m_updateList[static_cast<std::size_t>(index)] = std::move(info);
    m_rowCount.store(m_list->GetCount(), std::memory_order_release);
  }
  Json::Value root(Json::objectValue);
  const SYSTEMTIME now = corvane::os::CurrentClock().LocalTime();
  wchar_t date[32];
  // Month and day are not padded: 5 March 2024 becomes "2024-3-5".
  std::swprintf(date, 32, L"%d-%d-%d", now.wYear, now.wMonth, now.wDay);
  root["updatelasttime"]["value"] = corvane::os::WideToUtf8(date);
  const std::wstring path = UpdateTimePath();
  if (!path.empty()) (void)m_jsonFile.wirtejsonFile(path, root);
  return 1;
}

// Moves ticked rows from state 1 or 2 to 3, the state RunDownloads picks up. Unticked rows in
// those states have their tick box disabled until ConcludeIfAllDone offers them again.
void CSetWnd::StartSelectedUpdates() {
  for (int i = 0; i < RowCount(); ++i) {
    CUpdateInfoListItemUI* row = Row(i);
    if (row == nullptr) continue;
    const int state = row->GetUpdateState();
    if (state != 1 && state != 2) continue;
    if (row->IsChecked()) row->SetUpdateState(3);
    else row->EnableCheck(false);
  }
}

// A report does not say which row it is about, so it is credited to the installing row. This is
// why RunInstalls starts no second row while one is in state 6.
void CSetWnd::OnUpdaterMessage(WPARAM wParam, LPARAM lParam) {
  CUpdateInfoListItemUI* row = InstallingRow();
  if (row == nullptr) return;
  // A row that waited behind the installing one may be started now.
  if (m_installWake != nullptr && wParam != 4) SetEvent(m_installWake);
  switch (wParam) {
    case 1: {
      // The installed version has to be copied before the next line blanks it. State and tick are
      // set before ConcludeIfAllDone, which judges the rows by both.
      row->SetOldRev(row->GetUpdateRev());
      row->SetUpdateRev(L"");
      row->SetUpdateState(7);
      row->SetChecked(false);
      ConcludeIfAllDone();
      break;
    }
    case 2:
    // The tick stays, so a later download pass takes the row again from state 8.
    case 3: row->SetUpdateState(8); break;
    case 4: row->SetProgress(static_cast<int>(std::clamp<LPARAM>(lParam, 0, 100))); break;
    default: break;
  }
}

void CSetWnd::ConcludeIfAllDone() {
  for (int i = 0; i < RowCount(); ++i) {
    CUpdateInfoListItemUI* other = Row(i);
    // One ticked row in any state but 7 is still under way or has failed, so nothing is concluded
    // yet.
    if (other != nullptr && other->IsChecked() && other->GetUpdateState() != 7) return;
  }
  bool pending = false;
  for (int i = 0; i < RowCount(); ++i) {
    CUpdateInfoListItemUI* other = Row(i);
    if (other == nullptr || other->GetUpdateState() == 7) continue;
    other->EnableCheck(true);
    pending = true;
  }
  SetUpdateStatus(pending ? 1 : 4);
}

// False tells a worker that its change did not reach the window. The worker loops give up at that
// point rather than go on with rows out of step.
bool CSetWnd::OnUi(std::function<void()> call, HANDLE) { return corvane::os::RunOnThread(GetHWND(), std::move(call)); }

void CSetWnd::RunQuery(HANDLE stopEvent) {
  (void)OnUi([this] { SetUpdateStatus(0); }, stopEvent);
  const std::vector<UpdateDeviceInfo> devices = m_devices;
  int linkFailures = 0;
  for (const UpdateDeviceInfo& e : devices) {
    // Placeholders for all devices go in before the first query, so the list is filled while
    // answers come in. FillUpdateItem later addresses row k for device k, so the order must stay
    // the same.
    if (!OnUi([this, info = Placeholder(e)] { (void)AddUpdateItem(info); }, stopEvent)) return;
  }
  for (std::size_t k = 0; k < devices.size(); ++k) {
    const UpdateDeviceInfo& e = devices[k];
    UpdateInfo r = m_client.CheckUpdate(m_client.MakeAppKey(e), e.installedVersion, e.type);
    if (Stopped(stopEvent)) return;
    if (EqualsNoCase(r.name, L"NO_LINK_SERVER")) {
      ++linkFailures;
      // Clearing the name sends a failed link through the same placeholder branch as an answer
      // without a name.
      r.name.clear();
    }
    if (r.name.empty()) {
      r = Placeholder(e);
      r.newVersion.clear();
    }
    r.name = e.model2;
    if (!OnUi([this, r, k] { (void)FillUpdateItem(r, static_cast<int>(k)); }, stopEvent)) return;
  }
  const int total = static_cast<int>(devices.size());
  (void)OnUi([this, linkFailures, total] {
    bool any = false;
    for (int i = 0; i < RowCount(); ++i) {
      CUpdateInfoListItemUI* row = Row(i);
      if (row == nullptr) continue;
      const int state = row->GetUpdateState();
      if (state == 7 || state == 0) {
        row->EnableCheck(false);
        continue;
      }
      row->EnableCheck(true);
      row->SetChecked(true);
      if (CControlUI* button = m_PaintManager.FindControl(L"update_fw_and_ap")) {
        button->SetEnabled(true);
        button->SetVisible(true);
      }
      any = true;
    }
    // With three devices and nothing to offer, three link failures give status 2, while two give
    // 4. An empty device list counts as 0 of 0 and also gives 2.
    SetUpdateStatus(any ? 1 : linkFailures == total ? 2 : 4);
  }, stopEvent);
}

// Waits for the start flag, then walks the rows once and downloads the ticked ones in state 3 or
// 8, one after another.
void CSetWnd::RunDownloads(HANDLE stopEvent) {
  for (;;) {
    if (WaitForSingleObject(stopEvent, 1) != WAIT_TIMEOUT) return;
    // Taken as the pass begins, so a press during the pass starts the next one.
    if (!UpdateStartDownload.exchange(false, std::memory_order_acq_rel)) {
      if (WaitForSingleObject(stopEvent, kFlagPollMs) != WAIT_TIMEOUT) return;
      continue;
    }
    for (int i = 0; i < RowCount(); ++i) {
      CUpdateInfoListItemUI* row = Row(i);
      UpdateInfo entry;
      if (row == nullptr || !Entry(i, &entry) || !row->TickSnapshot()) continue;
      const int state = row->GetUpdateState();
      if (state != 3 && state != 8) continue;
      if (!OnUi([this, row] {
            row->SetUpdateState(4);
            SetUpdateStatus(3);
          }, stopEvent))
        return;
      UpdateProgressContext context{GetHWND(), row, m_installWake, -1};
      if (entry.localFile.empty()) UpdateProgressCallback(0, 0, &context);
      else m_client.DownloadFile(entry.url, entry.localFile, &UpdateProgressCallback, &context);
      if (Stopped(stopEvent)) return;
    }
  }
}

void CSetWnd::InstallRow(CUpdateInfoListItemUI* row, const UpdateInfo& entry, HANDLE stopEvent) {
  if (entry.device_id == 1) {
    // The program's own installer is handed to the user, never run from here: once its folder
    // is open there is nothing left for this row to wait for.
    const std::wstring folder = GetUpdateDownloadDir();
    if (!folder.empty() && corvane::os::Process::Start({L"xdg-open", {folder}, L""}).IsOk()) {
      (void)OnUi([this, row] {
        row->SetUpdateState(7);
        row->SetChecked(false);
        ConcludeIfAllDone();
      }, stopEvent);
      return;
    }
  } else if (RunFirmwareUpdater(entry.localFile)) {
    return;  // the updater reports how it ends
  }
  // Nothing was started, so no report will come: the row has failed.
  (void)OnUi([row] { row->SetUpdateState(8); }, stopEvent);
  // Posted, not sent, so the worker does not wait for the window to handle it.
  PostMessageW(GetHWND(), kUpdateFailedMsg, 0, 0);
}

// Starts at most one downloaded row per round and leaves the others in state 5 until the running
// one has left state 6.
void CSetWnd::RunInstalls(HANDLE stopEvent) {
  bool waiting = true;  // a downloaded row may wait: poll at once
  for (;;) {
    // The stop event comes first because the wait reports the lowest signalled index, so a stop
    // wins over a wake. Without a wake event only one handle is passed and polling alone finds the
    // rows.
    const HANDLE handles[2] = {stopEvent, m_installWake};
    const DWORD count = m_installWake != nullptr ? 2 : 1;
    if (WaitForMultipleObjects(count, handles, FALSE, waiting ? kInstallPollMs : kInstallIdleMs) == WAIT_OBJECT_0) return;
    waiting = false;
    for (int i = 0; i < RowCount(); ++i) {
      CUpdateInfoListItemUI* row = Row(i);
      UpdateInfo entry;
      if (row == nullptr || !Entry(i, &entry) || !row->TickSnapshot()) continue;
      const int state = row->GetUpdateState();
      if (state == 6) break;
      if (state != 5) continue;
      waiting = true;
      if (!OnUi([this, row] {
            row->SetUpdateState(6);
            SetUpdateStatus(3);
          }, stopEvent))
        return;
      // Stored before the updater starts, so even its first report finds the row it belongs to.
      m_installingRow.store(row, std::memory_order_release);
      InstallRow(row, entry, stopEvent);
      break;  // later reports belong to this row
    }
  }
}
