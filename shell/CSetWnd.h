#pragma once
// The modal settings and update window: the language choice and the update list with its
// query, download and install workers. The window and its handlers run on the UI thread inside
// the modal run; the workers reach rows and status controls only through the run-on-UI-thread
// call, and read each row's state and tick from its atomics.

#include "device/CJsonFile.h"
#include "platform/ui/WindowImplBase.h"
#include "shell/CUpdateClient.h"
#include "shell/UpdateDeviceInfo.h"
#include "shell/UpdateInfo.h"

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class CComboUI;
class CContainerUI;
class CUpdateInfoListItemUI;
struct WorkerThreadParam;

// What the download worker's progress reports need: the window whose thread changes the row,
// the row, the event that wakes the install worker, and the last percentage marshalled, so the
// UI thread sees one call per percentage step.
struct UpdateProgressContext {
  HWND window = nullptr;
  CUpdateInfoListItemUI* row = nullptr;
  HANDLE installWake = nullptr;
  int lastPercent = -1;
};
// The progress callback of the download worker's CUpdateClient::DownloadFile; item is an
// UpdateProgressContext.
void UpdateProgressCallback(double total, double received, void* item);

// Set by "update_OK_btn", taken by the download worker when its pass begins.
extern std::atomic<bool> UpdateStartDownload;
// The registered message the updaters report with.
extern UINT UpdaterProgressMsg;

class CSetWnd : public WindowImplBase {
public:
  static constexpr int kWidth = 630;
  static constexpr int kHeight = 500;
  static constexpr DWORD kStopWaitMs = 1000;
  static constexpr int kQuery = 0;
  static constexpr int kDownload = 1;
  static constexpr int kInstall = 2;
  // Posted by the install worker when no installer could be started.
  static constexpr UINT kUpdateFailedMsg = 0x0C40;
  // The install worker's poll while a downloaded row waits, and while none does.
  static constexpr DWORD kInstallPollMs = 1;
  static constexpr DWORD kInstallIdleMs = 200;

  CSetWnd();
  ~CSetWnd() override;

  void SetDPI(int dpi);
  void SetSelection(HWND owner, int languageIndex);
  void SetDeviceList(const std::vector<UpdateDeviceInfo>& devices);

  void InitWindow() override;
  void OnFinalMessage(HWND) override {}
  void Notify(TNotifyUI& msg) override;
  CControlUI* CreateControl(LPCTSTR className) override;
  DUI_DECLARE_MESSAGE_MAP()
  void HandleWindowInit(TNotifyUI& msg);
  void OnClick(TNotifyUI& msg) override;
  virtual void HandleSelectChanged(TNotifyUI& msg);
  virtual void HandleItemSelect(TNotifyUI& msg);

  void SetUpdateStatus(int status);
  void StopThreads();
  void LoadLanguageList();
  static std::wstring GetDefaultDataPath();
  static std::wstring GetUserDataPath();
  // "updatetime.config" in the user's folder; empty without one (then nothing is read or written).
  static std::wstring UpdateTimePath();
  // Empty when the folder cannot be made safe (a link, another user's, writable by others).
  static std::wstring GetUpdateDownloadDir();

  // Row operations of the update list (CSetWndUpdates.cpp); UI thread.
  int AddUpdateItem(UpdateInfo info);
  int FillUpdateItem(UpdateInfo info, int index);
  void StartSelectedUpdates();
  void OnUpdaterMessage(WPARAM wParam, LPARAM lParam);

  // Worker bodies (CSetWndUpdates.cpp).
  void RunQuery(HANDLE stopEvent);
  void RunDownloads(HANDLE stopEvent);
  void RunInstalls(HANDLE stopEvent);

  // For the workers and tests: rows and entries by index (any thread; rows live as long as the
  // window).
  int RowCount() const { return m_rowCount.load(std::memory_order_acquire); }
  CUpdateInfoListItemUI* Row(int index) const;
  bool Entry(int index, UpdateInfo* info) const;
  int OverallStatus() const { return m_status.load(std::memory_order_acquire); }
  int LanguageIndex() const { return m_languageIndex; }
  const std::wstring& LastUpdateDate() const { return m_lastDate; }
  HANDLE WorkerThread(int index) const { return m_threads[static_cast<std::size_t>(index)]; }
  CUpdateInfoListItemUI* InstallingRow() const { return m_installingRow.load(std::memory_order_acquire); }

protected:
  CDuiString GetSkinFile() override { return L"setwnd.xml"; }
  LPCTSTR GetWindowClassName() const override { return L"SetWnd"; }
  LRESULT OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;

private:
  void StartWorkers();
  // A busy row holds the window only while a worker that moves it on still runs.
  bool CloseRefused();
  bool AnyWorkerRunning() const;
  // Once every ticked row is done: the other rows are offered again and the status line follows.
  void ConcludeIfAllDone();
  void SetFixedSize();
  void SetStatusLine(bool ring, LPCTSTR text, bool resourceText);
  // A control call made on the UI thread for a worker; false when it was not made.
  bool OnUi(std::function<void()> call, HANDLE stopEvent);
  void InstallRow(CUpdateInfoListItemUI* row, const UpdateInfo& entry, HANDLE stopEvent);

  std::array<HANDLE, 3> m_stopEvents{};
  std::array<HANDLE, 3> m_threads{};
  std::vector<WorkerThreadParam> m_params;
  std::vector<UpdateDeviceInfo> m_devices;
  mutable std::mutex m_listMutex;  // guards m_updateList and m_rows
  std::vector<UpdateInfo> m_updateList;
  std::vector<CUpdateInfoListItemUI*> m_rows;
  CContainerUI* m_list = nullptr;
  std::atomic<CUpdateInfoListItemUI*> m_installingRow{nullptr};
  std::atomic<int> m_rowCount{0};
  CUpdateClient m_client;
  CControlUI* m_closeBtn = nullptr;
  CControlUI* m_maxBtn = nullptr;
  CControlUI* m_restoreBtn = nullptr;
  CControlUI* m_minBtn = nullptr;
  CControlUI* m_menuBtn = nullptr;
  CControlUI* m_laterBtn = nullptr;
  CComboUI* m_combo = nullptr;
  HWND m_owner = nullptr;
  int m_languageIndex = -1;
  CJsonFile m_jsonFile;
  int m_dpi = 96;
  std::wstring m_lastDate;
  std::atomic<int> m_status{0};
  // Set when a row has been downloaded, so the idle install worker need not poll every 1 ms.
  HANDLE m_installWake = nullptr;
};
