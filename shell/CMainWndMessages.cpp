#include "shell/CMainWnd.h"

#include "device/CLumoraKeyboardDevice.h"
#include "device/CLumoraMouseDevice.h"
#include "device/DebugOutput.h"
#include "device/HookMessages.h"
#include "platform/os/Clock.h"
#include "platform/os/MessagePump.h"
#include "platform/os/SentMessage.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "platform/os/WindowTimers.h"
#include "platform/ui/CMenuWnd.h"
#include "shell/CSkinFrame.h"
#include "shell/TrayMenuItems.h"
#include "shell/WinMain.h"

#include <cstdio>

int SystemAwake = 1;

static_assert(WM_MENU_CLICK_MSG == WM_MENUCLICK, "menus report their items with the toolkit's message");
static_assert(WM_TRAY_NOTIFY_MSG == UIMSG_TRAYICON, "the tray icon is created with the toolkit's default message");

namespace {

constexpr UINT kTrayMenuDelayMs = 10;
constexpr const wchar_t* kTrayMenuFile = L"menu.xml";
constexpr DWORD kTopmostFlashMs = 10;
constexpr DWORD kTrayMenuAlignment = eMenuAlignment_Left | eMenuAlignment_Top;  // 6
constexpr DWORD kMenuBelowTaskbar = eMenuAlignment_Top | eMenuAlignment_Right;  // 12
constexpr DWORD kMenuRightOfTaskbar = eMenuAlignment_Left | eMenuAlignment_Bottom;  // 18
constexpr DWORD kMenuAboveTaskbar = eMenuAlignment_Right | eMenuAlignment_Bottom;  // 24
constexpr const wchar_t* kLightOnText = L"控制灯光";
constexpr const wchar_t* kLightOffText = L"不控制灯光";

// Device arrival and removal are handled even while the system sleeps, so a device replugged
// across a suspend is picked up; true when msg was one of them.
bool RouteDeviceMessage(CMainWnd& window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DEVICE_ADD_MSG) {
    window.OnDeviceArrived(wParam, lParam);
    return true;
  }
  if (msg == WM_DEVICE_REMOVE_MSG) {
    window.OnDeviceRemoved(wParam, lParam);
    return true;
  }
  return false;
}

bool IsShown(HWND hwnd) { return IsWindowVisible(hwnd) && !IsIconic(hwnd); }

// FIXME: the window layer has no GetCursorPos yet; the pointer's last place over this window
// stands in for it.
POINT CursorPosition(CPaintManagerUI& manager) {
  POINT point = manager.GetMousePos();
  ClientToScreen(manager.GetPaintWindow(), &point);
  return point;
}

}  // namespace

void CMainWnd::ExportTrayMenu() { m_trayIcon.SetMenuItems(ReadTrayMenuItems(kTrayMenuFile)); }

void CMainWnd::WatchSystemSleep() {
  const std::string address = corvane::desktop::SleepSignal::SystemBusAddress();
  if (address.empty()) return;
  // The bus thread only posts; the window handles the change on its own thread.
  m_sleepSignal = corvane::desktop::SleepSignal::Create(address, [hwnd = GetHWND()](bool sleeping) {
    PostMessageW(hwnd, WM_POWERBROADCAST, sleeping ? PBT_APMSUSPEND : PBT_APMRESUMEAUTOMATIC, 0);
  });
  if (!m_sleepSignal) DebugOutput(L"power: no system bus; suspend and resume are not seen");
}

LRESULT CMainWnd::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
  m_sleepSignal.reset();
  m_trayIcon.DeleteTrayIcon();
  PostQuitMessage(0);
  // Left unhandled: HandleCustomMessage stops the workers next.
  handled = FALSE;
  return 0;
}

LRESULT CMainWnd::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL& handled) {
  // Left unhandled in every case, so the toolkit still runs its control timers.
  handled = FALSE;
  if (SystemAwake == 0) return 0;
  switch (wParam) {
    case kTimerApplyDpi:
      ::KillTimer(GetHWND(), kTimerApplyDpi);
      ApplyWindowDpi();
      InvalidateRect(GetHWND(), nullptr, TRUE);
      break;
    case kTimerTrayMenu:
      ::KillTimer(GetHWND(), kTimerTrayMenu);
      ShowTrayMenu();
      break;
    case kTimerProfileSwitch:
      ::KillTimer(GetHWND(), kTimerProfileSwitch);
      SwitchProfile();
      break;
    default:
      break;
  }
  return 0;
}

LRESULT CMainWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  handled = FALSE;
  // A worker's message answered while the workers are stopped opens nothing, arms nothing and
  // does not show the window again.
  if (m_stoppingWorkers && msg != WM_DESTROY) return 0;
  if (HandleAlwaysMessages(msg, wParam, lParam, handled)) return 0;
  if (RouteDeviceMessage(*this, msg, wParam, lParam)) return 0;
  if (SystemAwake == 0) {
    // A menu record still has to be freed; the choice itself is dropped.
    if (msg == WM_MENU_CLICK_MSG && wParam != 0) CPaintManagerUI::DeletePtr(reinterpret_cast<MenuCmd*>(wParam));
    return 0;
  }
  (void)HandleAwakeMessages(msg, wParam, lParam, handled);
  return 0;
}

// Activation, hover, the registered messages, destruction and power events: handled whether or
// not the system is awake. True when the handling ends here.
bool CMainWnd::HandleAlwaysMessages(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  if (msg == WM_ACTIVATE) {
    m_windowActive = m_windowHover = (LOWORD(wParam) == WA_INACTIVE ? 0 : 1);
    SetWindowActiveFlag(m_windowHover);
  } else if (msg == WM_MOUSELEAVE) {
    DebugOutput(L"鼠标移出");
    if (m_windowActive == 0) {
      m_windowHover = 0;
      SetWindowActiveFlag(0);
    }
  } else if (msg == WM_MOUSEHOVER) {
    DebugOutput(L"鼠标移入");
    if (m_windowActive == 0) {
      m_windowHover = 1;
      SetWindowActiveFlag(1);
    }
  }
  if (msg != 0 && msg == InstanceActivateMsg) {
    wchar_t line[96];
    std::swprintf(line, 96, L"软件标示 %d，%xd%xd", static_cast<int>(msg), static_cast<unsigned>(wParam),
                  static_cast<unsigned>(lParam));
    DebugOutput(line);
    ShowAndActivate();
  }
  // An updater's broadcast reaches the settings window itself; passing it on would count it twice.
  if (msg != 0 && msg == LightControlStateMsg && wParam == 1) {
    if (lParam == 0 || lParam == 1) SetLightControlEnabled(static_cast<int>(lParam));
    SetSoftwareLightControl(m_lightControlEnabled);
  }
  if (msg == WM_DESTROY) {
    DebugOutput(L"退出测试");
    StopWorkerThreads();
    if (MainWindowHandle == GetHWND()) MainWindowHandle = nullptr;
    PostQuitMessage(0);
    handled = TRUE;
    // Every mouse whose tables reached the drivers gets them reset, whichever device is current:
    // otherwise its buttons stay dropped after the program is gone.
    for (CLumoraUSBDevice* device : m_mice) {
      auto* mouse = dynamic_cast<CLumoraMouseDevice*>(device);
      if (mouse == nullptr) continue;
      if (mouse->DriverTablesSent()) mouse->ResetDriverTables();
      mouse->StopMainKeyThread();
      mouse->StopSecondKeyThread();
      mouse->StopTertiaryKeyThread();
      mouse->CloseDriverHandles();
    }
    return true;
  }
  if (msg == WM_POWERBROADCAST) {
    if (wParam == PBT_APMRESUMEAUTOMATIC) {
      SystemAwake = 1;
      SetSoftwareLightControl(m_lightControlEnabled);
    } else if (wParam == PBT_APMSUSPEND) {
      SystemAwake = 0;
      SetSoftwareLightControl(0);
    }
  }
  return false;
}

// Everything else; only while the system is awake. True when msg was one of these.
bool CMainWnd::HandleAwakeMessages(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  if (msg != 0 && msg == HookMessageId(HookMessage::KeySingleKey)) {
    OnHookSingleKey(wParam, lParam);
    return true;
  }
  switch (msg) {
    case WM_DPICHANGED: {
      m_PaintManager.SetDPI(LOWORD(wParam));
      m_PaintManager.ResetDPIAssets();
      if (const RECT* suggested = reinterpret_cast<const RECT*>(lParam)) {
        SetWindowPos(GetHWND(), nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      }
      CenterWindow();
      if (CControlUI* root = m_PaintManager.GetRoot()) root->NeedUpdate();
      DebugOutput(L"界面 DPI 发生变化");
      return true;
    }
    case WM_DPI_NOTE_MSG:
      DebugOutput(L"界面 DPI 1发生变化");
      return true;
    case WM_DISPLAYCHANGE:
      DebugOutput(L"显示器分辨率发生变化");
      m_displayChanged = 1;
      OnDisplayChange(wParam, lParam);
      return true;
    case WM_TIMER:
      // The window's message routing has already given it to OnTimer.
      return true;
    case WM_MENU_CLICK_MSG: {
      handled = TRUE;
      if (wParam == 0) return true;
      auto* record = reinterpret_cast<MenuCmd*>(wParam);
      const CDuiString name = record->szName;
      CPaintManagerUI::DeletePtr(record);
      if (name == L"exit") {
        Close(0);
      } else {
        OnMenuCommand(name);
      }
      return true;
    }
    case WM_TRAY_NOTIFY_MSG:
      if (lParam == WM_LBUTTONUP) {
        OnTrayClick();
      } else if (lParam == WM_RBUTTONUP) {
        // The menu opens once the click has been processed.
        ::SetTimer(GetHWND(), kTimerTrayMenu, kTrayMenuDelayMs, nullptr);
      }
      return true;
    case WM_SETTING_PROGRESS_MSG:
      if (CControlUI* progress = m_PaintManager.FindControl(L"setting_progress")) progress->SetVisible(true);
      return true;
    case WM_LANGUAGE_CHANGED_MSG:
      ApplyLanguage(static_cast<int>(wParam));
      // The key texts come from the language just applied: the mice first, then the keyboards.
      for (CLumoraUSBDevice* device : m_mice) {
        if (auto* mouse = dynamic_cast<CLumoraMouseDevice*>(device)) mouse->BuildKeyAssignmentText();
      }
      for (CLumoraUSBDevice* device : m_keyboards) {
        if (auto* keyboard = dynamic_cast<CLumoraKeyboardDevice*>(device)) keyboard->BuildKeyAssignmentText();
      }
      return true;
    case WM_SHOW_UPDATE_MSG:
      ShowSetWnd(true);
      return true;
    case WM_CLEAR_UPDATE_BADGE_MSG:
      if (m_setBtn != nullptr) m_setBtn->SetForeImage(L"");
      return true;
    default:
      if (RouteMacroHookMessage(msg, wParam, lParam)) return true;
      break;
  }
  switch (msg) {
    case WM_KEY_HOOK_MSG:
      // Key capture takes every key typed while the key field has the focus.
      if (wParam == 1) (void)m_deviceHook.Install(1, GetHWND(), TRUE, TRUE);
      else if (wParam == 0) (void)m_deviceHook.Uninstall();
      return true;
    default:
      return false;
  }
}

void CMainWnd::OnDisplayChange(WPARAM, LPARAM) { ApplyWindowDpi(); }

// Menu items other than "exit".
void CMainWnd::OnMenuCommand(const CDuiString& name) {
  if (name.CompareNoCase(L"about_menu") == 0) ShowAboutWnd();
  else if (name.CompareNoCase(L"setwnd_menu") == 0) ShowSetWnd(true);
  else (void)OnMacroMenuCommand(name);
}

void CMainWnd::ShowTrayMenu() {
  delete m_trayMenu;
  m_trayMenu = new CMenuWnd();
  POINT point{};
  // The desktop's tray says where it was clicked; a click of our own takes the pointer's place.
  if (!m_trayIcon.TakeMenuPoint(point)) point = CursorPosition(m_PaintManager);
  DWORD alignment = kTrayMenuAlignment;
  GetTrayMenuPosition(point, alignment);
  if (!m_trayMenu->Init(kTrayMenuFile, point, &m_PaintManager, nullptr, alignment)) DebugOutput(L"tray menu: menu.xml could not be built");
}

void CMainWnd::GetTrayMenuPosition(POINT& point, DWORD& alignment) {
  RECT taskbar{};
  if (HWND tray = FindWindowW(L"Shell_TrayWnd", L"")) GetWindowRect(tray, &taskbar);
  const LONG left = taskbar.left;
  const LONG top = taskbar.top;
  const LONG width = taskbar.right - taskbar.left;
  const LONG height = taskbar.bottom - taskbar.top;
  if (left == 0 && top == 0) {
    if (height < width) {  // along the top edge
      point.y = height + 1;
      alignment = kMenuBelowTaskbar;
    } else if (height > width) {  // along the left edge
      point.x = width + 1;
      alignment = kMenuRightOfTaskbar;
    }
  } else if (left == 0 && top > 0) {  // along the bottom edge
    point.y = top - 20;
    alignment = kMenuAboveTaskbar;
  } else if (left > 0 && top == 0) {  // along the right edge
    point.x = left - 1;
    alignment = kMenuAboveTaskbar;
  }
}

void CMainWnd::OnTrayClick() {
  int first = -1;
  int count = 0;
  const bool connected = FindFirstConnectedDevice(&first, &count);
  if (CControlUI* link = m_PaintManager.FindControl(L"No_device_Link")) link->SetVisible(!connected);
  const bool visible = IsShown(GetHWND());
  CloseChildWindows();
  if (visible) {
    ::ShowWindow(GetHWND(), SW_HIDE);
    return;
  }
  ::ShowWindow(GetHWND(), SW_SHOW);
  ApplyWindowDpi();
  SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  SetWindowPos(GetHWND(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  Sleep(kTopmostFlashMs);
  SetWindowPos(GetHWND(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  InvalidateRect(GetHWND(), nullptr, TRUE);
  m_PaintManager.NeedUpdate();
}

void CMainWnd::SetLightControlEnabled(int enabled) {
  m_lightControlEnabled = enabled;
  if (CControlUI* status = m_PaintManager.FindControl(L"control_light_status")) {
    status->SetText(enabled != 0 ? kLightOnText : kLightOffText);
  }
}

// Headsets drive their lights themselves and take neither flag.
void CMainWnd::SetSoftwareLightControl(int enabled) {
  for (const auto* list : {&m_mice, &m_mousePads, &m_keyboards}) {
    for (CLumoraUSBDevice* device : *list) {
      if (device != nullptr) device->SetLightControlEnabled(enabled);
    }
  }
}

void CMainWnd::SetWindowActiveFlag(int active) {
  for (const auto* list : {&m_mice, &m_mousePads, &m_keyboards}) {
    for (CLumoraUSBDevice* device : *list) {
      if (device != nullptr) device->SetWindowActive(active);
    }
  }
}

void CMainWnd::CloseChildWindows() {
  (void)CSkinFrame::CloseOpenFrame();
  if (m_setWnd != nullptr) ::SendMessageW(m_setWnd, WM_CLOSE, 0, 0);
  if (m_aboutWnd != nullptr) ::SendMessageW(m_aboutWnd, WM_CLOSE, 0, 0);
}
