// The main window's update check, its update-device list and the settings window.

#include "shell/CMainWnd.h"

#include "device/CHidCommandChannel.h"
#include "device/CLumoraUSBDevice.h"
#include "editors/CDeviceOptionUI.h"
#include "platform/os/MessagePump.h"
#include "platform/os/RunOnThread.h"
#include "platform/os/WindowState.h"
#include "shell/CSetWnd.h"
#include "shell/DeviceTables.h"
#include "shell/UpdateCheckThread.h"

#include <memory>

namespace {

constexpr const wchar_t* kBadgeImage = L"file='sysbtn/haveNewInfo.png'";

// The worker's view of the main window: every call runs on the UI thread.
class MainWndUpdateHost final : public UpdateCheckHost {
public:
  // Keeps the window's handle, through which the list and badge calls reach the UI thread. The
  // window is not owned, so it has to outlive the worker.
  explicit MainWndUpdateHost(CMainWnd* window) : m_window(window), m_hwnd(window->GetHWND()) {}
  // Returns false when the call could not be run on the UI thread, and then leaves both outputs as
  // they were.
  bool TakeUpdateDevices(std::vector<UpdateDeviceInfo>* devices, std::uint64_t* stamp) override {
    struct Taken {
      std::vector<UpdateDeviceInfo> devices;
      std::uint64_t stamp = 0;
    };
    // The lambda holds its own share of the result, so the memory stays valid whichever side lets
    // go of it last.
    auto taken = std::make_shared<Taken>();
    CMainWnd* window = m_window;
    // The channels open and close on the UI thread, so the stamp read here goes with the list.
    if (!corvane::os::RunOnThread(m_hwnd, [window, taken] {
          taken->devices = window->TakeUpdateDeviceList();
          taken->stamp = window->updateListWatch.Stamp();
        }))
      return false;
    *devices = std::move(taken->devices);
    *stamp = taken->stamp;
    return true;
  }
  std::uint64_t ListStamp() override { return m_window->updateListWatch.Stamp(); }
  void SetBadge(bool shown) override {
    CMainWnd* window = m_window;
    (void)corvane::os::RunOnThread(m_hwnd, [window, shown] { window->SetUpdateBadge(shown); });
  }
  // Posted, so the worker goes on without waiting for the window to handle it.
  void PostShowUpdate() override { PostMessageW(m_hwnd, WM_SHOW_UPDATE_MSG, 0, 0); }

private:
  CMainWnd* m_window;
  HWND m_hwnd;
};

}  // namespace

// The owner must be a CMainWnd, because the cast does not check it. Missing parameters end the
// thread at once, with the same exit code as a finished check.
unsigned UpdateCheckThread(void* param) {
  auto* worker = static_cast<WorkerThreadParam*>(param);
  if (worker == nullptr || worker->owner == nullptr || worker->stopEvent == nullptr) return 0;
  MainWndUpdateHost host(static_cast<CMainWnd*>(worker->owner));
  RunUpdateCheck(host, worker->stopEvent);
  return 0;
}

// Rebuilds the list from the firmware catalog, where row k belongs to device item k and the last
// row to the update client. A version of 0 marks a row with nothing installed or connected.
void CMainWnd::BuildUpdateDeviceList() {
  CSingleLock lock(&m_updateDevicesLock, TRUE);
  m_updateDevices.assign(FirmwareCatalogTable, FirmwareCatalogTable + FirmwareCatalogTableCount);
  for (UpdateDeviceInfo& entry : m_updateDevices) entry.installedVersion = 0;
  // Bounded by both counts, so k is valid for the items and for the rows.
  const int count = std::min(DeviceItemCount(), FirmwareCatalogTableCount);
  std::vector<const CHidCommandChannel*> channels;
  for (int k = 0; k < count; ++k) {
    CDeviceOptionUI* item = DeviceItem(k);
    CLumoraUSBDevice* device = item != nullptr ? item->GetDevice() : nullptr;
    // A missing device still adds a null, which keeps the channel positions equal to the row
    // numbers. A closed channel is handed over for watching too, though its version stays 0.
    channels.push_back(device != nullptr ? &device->GetCommandChannel() : nullptr);
    if (device == nullptr || !device->IsCommandChannelOpen()) continue;
    m_updateDevices[static_cast<std::size_t>(k)].installedVersion = device->GetCommandChannel().context.attributes.VersionNumber;
  }
  updateListWatch.Watch(std::move(channels));
  // Comes after the loop and after Watch, so the update client's version is the one that stays in
  // the last row.
  m_updateDevices.back().installedVersion = updateListWatch.InstalledVersion(m_updateClient);
}

// Rebuilds the list and returns copies of the rows whose version is not 0. BuildUpdateDeviceList
// takes the same lock again on this thread, so the lock must admit a thread that already holds it.
std::vector<UpdateDeviceInfo> CMainWnd::TakeUpdateDeviceList() {
  CSingleLock lock(&m_updateDevicesLock, TRUE);
  BuildUpdateDeviceList();
  std::vector<UpdateDeviceInfo> taken;
  for (const UpdateDeviceInfo& entry : m_updateDevices) {
    if (entry.installedVersion != 0) taken.push_back(entry);
  }
  return taken;
}

void CMainWnd::SetUpdateBadge(bool shown) {
  CControlUI* button = m_setBtn != nullptr ? m_setBtn : m_PaintManager.FindControl(L"setbtn");
  if (button != nullptr) button->SetForeImage(shown ? kBadgeImage : L"");
}

// Returns a copy of the list as last built, including the rows with version 0; it does not ask the
// devices again.
std::vector<UpdateDeviceInfo> CMainWnd::UpdateDeviceList() {
  CSingleLock lock(&m_updateDevicesLock, TRUE);
  return m_updateDevices;
}

// Runs the settings window modally, one at a time: m_setWnd holds its handle while it is open and
// turns further calls away.
void CMainWnd::ShowSetWnd(bool centre) {
  if (m_setWnd != nullptr) return;
  auto window = std::make_unique<CSetWnd>();
  if (window->Create(GetHWND(), L"SetWnd", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, CSetWnd::kWidth,
                     CSetWnd::kHeight) == nullptr)
    return;
  window->SetDPI(m_dpi);
  // Measured after SetDPI, so the width and height are those of the scaled window.
  RECT own{};
  RECT main{};
  GetWindowRect(window->GetHWND(), &own);
  GetWindowRect(GetHWND(), &main);
  m_setWnd = window->GetHWND();
  const int width = own.right - own.left;
  const int height = own.bottom - own.top;
  // The margins are given for 96 DPI and scaled. At 144 DPI they become 45 and 90, so with a main
  // window's right edge at 1500 and a width of 600 the left edge lands at 855.
  const int x = main.right - width - 30 * m_dpi / 96;
  const int y = main.top + 60 * m_dpi / 96;
  window->SetSelection(GetHWND(), m_languageIndex);
  window->SetDeviceList(TakeUpdateDeviceList());
  if (centre) {
    window->CenterWindow();
  } else {
    SetWindowPos(window->GetHWND(), nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    window->ShowWindow(false, false);
  }
  window->ShowModal();
  m_setWnd = nullptr;
  // The window object lives until this function returns, so it can still be asked about an install
  // after its modal loop has ended.
  if (window->InstallingRow() != nullptr) updateListWatch.NoteInstall();
}
