/*
 * Builds up and takes down the program's main window together with its worker threads. InitWindow
 * finds the controls and sets up the tray icon; HandleWindowInit then loads the language, creates
 * the option pages and stop events, and starts the workers. Each worker has a slot that ties
 * together its thread handle, its stop event and a parameter block inside the window object. The
 * window must therefore outlive the workers, and teardown signals and waits for them before it
 * closes the events or frees anything else.
 */
#include "shell/CMainWnd.h"

#include "device/DebugOutput.h"
#include "device/WorkerThreadStop.h"
#include "shell/UpdateCheckThread.h"
#include "platform/os/Broadcast.h"
#include "platform/os/Clock.h"
#include "platform/os/Event.h"
#include "platform/os/FileSystem.h"
#include "platform/os/HandleTable.h"
#include "platform/os/KnownFolders.h"
#include "platform/os/MessagePump.h"
#include "platform/os/SentMessage.h"
#include "platform/os/SystemMetrics.h"
#include "platform/os/WaitableObject.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "platform/os/WindowTimers.h"
#include "platform/ui/CMenuWnd.h"
#include "platform/ui/CResourceManager.h"
#include "shell/CSkinFrame.h"
#include "shell/DeviceTables.h"
#include "shell/WinMain.h"

#include <cstdio>

HWND MainWindowHandle = nullptr;
// Both sizes are in pixels and stay 0 until HandleWindowInit reads them from the primary screen.
int ScreenWidth = 0;
int ScreenHeight = 0;

namespace {

constexpr UINT kMainIconId = 107;
constexpr int kDpiWidth = 1000;
constexpr int kDpiHeight = 640;
constexpr DWORD kTopmostFlashMs = 10;

// Waits for one worker while the UI thread keeps answering messages sent to it, so a worker
// blocked in a send to this window can still see its stop event and end.
DWORD WaitForWorker(HANDLE thread, DWORD timeoutMs) {
  // The deadline is fixed once, so waking for messages does not prolong the wait: with 1000 ms
  // allowed and a wake after 300, the next round waits at most 700.
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    const DWORD left = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    const DWORD result = MsgWaitForMultipleObjects(1, &thread, FALSE, left, QS_SENDMESSAGE);
    // With one handle in the list, WAIT_OBJECT_0 + 1 means that a message woke the wait; any other
    // result is final.
    if (result != WAIT_OBJECT_0 + 1) return result;
    // With the time used up, the thread is checked once more, so a worker that has just ended is
    // reported as ended and not as a timeout.
    if (left == 0) return WaitForSingleObject(thread, 0);
  }
}

}  // namespace

// The virtual window is registered by the address of a member, so the destructor removes it again
// while that member still exists.
CMainWnd::CMainWnd() { AddVirtualWnd(L"mainpage", &m_mainPage); }

CMainWnd::~CMainWnd() {
  // Threads are stopped at WM_DESTROY; a window that never got there still ends them here.
  StopWorkerThreads();
  // Only after the workers have ended, since each one is given its event handle through its
  // parameter block.
  CloseStopEvents();
  (void)CSkinFrame::CloseOpenFrame();
  CMenuWnd::DestroyMenu();
  delete m_trayMenu;
  m_trayMenu = nullptr;
  delete m_macroActionMenu;
  m_macroActionMenu = nullptr;
  RemoveVirtualWnd(L"mainpage");
  DestroyDeviceOptionPages();
  m_mice.clear();
  m_keyboards.clear();
  m_mousePads.clear();
  m_headsets.clear();
  m_powerIndicators.clear();
  // The global is cleared only if it still names this window.
  if (MainWindowHandle == GetHWND()) MainWindowHandle = nullptr;
}

void CMainWnd::InitWindow() {
  DebugOutput(L"InitWindow");
  CResourceManager::GetInstance()->SetTextQueryInterface(this);
  (void)CResourceManager::GetInstance()->LoadLanguage(L"lan_cn.xml");
  FindTitleButtons();
  AddSkinReceiver(GetSkinChangedObserver(), this);
  MainWindowHandle = GetHWND();
  SetIcon(kMainIconId);
  m_trayIcon.CreateTrayIcon(GetHWND(), kMainIconId, kInstanceName);
}

void CMainWnd::FindTitleButtons() {
  m_closeBtn = m_PaintManager.FindControl(L"closebtn");
  m_maxBtn = m_PaintManager.FindControl(L"maxbtn");
  m_restoreBtn = m_PaintManager.FindControl(L"restorebtn");
  m_minBtn = m_PaintManager.FindControl(L"minbtn");
  m_skinBtn = m_PaintManager.FindControl(L"skinbtn");
  m_gameModeBtn = m_PaintManager.FindControl(L"gamemodebtn");
  m_cloudBtn = m_PaintManager.FindControl(L"cloudbtn");
  m_smartEyesBtn = m_PaintManager.FindControl(L"smarteyesbtn");
  m_setBtn = m_PaintManager.FindControl(L"setbtn");
}

void CMainWnd::HandleWindowInit() {
  ++m_windowInitCount;
  DWORD recipients = BSM_APPLICATIONS;
  // Posted, so startup does not wait for other programs to answer.
  BroadcastSystemMessageW(BSF_POSTMESSAGE, &recipients, LightControlClaimMsg, 1, 1);
  ApplyLanguage(LoadLanguageIndex());
  m_interfaceRows.assign(HidInterfaceTable, HidInterfaceTable + HidInterfaceTableCount);
  CreateDeviceOptionPages();
  ScreenWidth = GetSystemMetrics(SM_CXSCREEN);
  ScreenHeight = GetSystemMetrics(SM_CYSCREEN);
  ShowWindow(false, true);
  // The events must come before the workers: StartWorkerThread refuses a slot that has no event.
  CreateStopEvents();
  StartWorkers();
  // Desktop: suspend and resume reach the window as power broadcasts.
  WatchSystemSleep();
  ::SetTimer(GetHWND(), kTimerApplyDpi, kDpiTimerMs, nullptr);
  m_initDone = true;
}

void CMainWnd::StartWorkers() {
  (void)StartWorkerThread(kDeviceCaptureSlot, &DeviceCaptureThread);
  (void)StartWorkerThread(kUpdateCheckSlot, &UpdateCheckThread);
  (void)StartWorkerThread(kLightSyncSlot, &LightSyncThread);
}

void CMainWnd::CreateStopEvents() {
  for (int slot = 0; slot < kWorkerSlots; ++slot) {
    auto index = static_cast<std::size_t>(slot);
    // Manual reset, so a stop request stays signalled however often the worker checks it. An event
    // that already exists is kept.
    if (m_stopEvents[index] == nullptr) m_stopEvents[index] = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_workerParams[index] = WorkerThreadParam{this, m_stopEvents[index]};
  }
}

void CMainWnd::CloseStopEvents() {
  for (HANDLE& event : m_stopEvents) {
    if (event != nullptr) CloseHandle(event);
    // Cleared so that a second call closes nothing twice and CreateStopEvents can fill the slot
    // again.
    event = nullptr;
  }
}

bool CMainWnd::StartWorkerThread(int slot, BEGINTHREADEX_PROC proc) {
  if (slot < 0 || slot >= kWorkerSlots || proc == nullptr) return false;
  auto index = static_cast<std::size_t>(slot);
  // A slot stays taken until StopWorkerThread clears its handle, even if the worker has already
  // ended by itself.
  if (m_workerThreads[index] != nullptr || m_stopEvents[index] == nullptr) return false;
  // The starter resets the event, so a stop that comes before the worker runs is kept.
  ResetEvent(m_stopEvents[index]);
  unsigned id = 0;
  std::uintptr_t thread = _beginthreadex(nullptr, 0, proc, &m_workerParams[index], 0, &id);
  if (thread == 0) return false;
  // The handle from _beginthreadex belongs to the caller; StopWorkerThread closes it.
  m_workerThreads[index] = reinterpret_cast<HANDLE>(thread);
  return true;
}

HANDLE CMainWnd::StopEvent(int slot) const {
  return slot >= 0 && slot < kWorkerSlots ? m_stopEvents[static_cast<std::size_t>(slot)] : nullptr;
}

HANDLE CMainWnd::WorkerThread(int slot) const {
  return slot >= 0 && slot < kWorkerSlots ? m_workerThreads[static_cast<std::size_t>(slot)] : nullptr;
}

void CMainWnd::StopWorkerThreads() {
  if (GetHWND() != nullptr && IsWindow(GetHWND())) ShowWindow(false, false);
  // Messages the workers sent that are answered during the wait below do nothing.
  m_stoppingWorkers = true;
  // All events are set before the first wait, so the workers wind down side by side rather than
  // one after another. Slots without a thread are skipped, which makes a repeated call harmless.
  for (HANDLE event : m_stopEvents) {
    if (event != nullptr) SetEvent(event);
  }
  for (int slot = 0; slot < kWorkerSlots; ++slot) StopWorkerThread(slot);
  m_stoppingWorkers = false;
}

void CMainWnd::StopWorkerThread(int slot) {
  // The slot is not range-checked here, so callers must pass 0 to kWorkerSlots - 1. The reference
  // lets the last line empty the slot itself.
  HANDLE& thread = m_workerThreads[static_cast<std::size_t>(slot)];
  if (thread == nullptr) return;
  // Returns only once the worker has ended: the window and its parameters outlive it.
  const DWORD result = StopWorkerAndWait(thread, kWorkerStopWaitMs, &WaitForWorker, L"main window worker");
  // The result only selects the debug line; in every case the handle is closed and the slot freed.
  if (result == WAIT_OBJECT_0) {
    DebugOutput(L"所有对象处于激发状态\n");
  } else if (result == WAIT_ABANDONED_0) {
    DebugOutput(L"所有对象处于激发状态，但其中有未释放的Mutex 对象\n");
  } else if (result == WAIT_TIMEOUT) {
    DebugOutput(L"所有对象处于非激发状态，超时\n");
  } else {
    wchar_t line[32];
    std::swprintf(line, 32, L"错误\n%d", slot);
    DebugOutput(line);
  }
  CloseHandle(thread);
  thread = nullptr;
}

void CMainWnd::ShowAndActivate() {
  int first = -1;
  int count = 0;
  const bool connected = FindFirstConnectedDevice(&first, &count);
  if (CControlUI* link = m_PaintManager.FindControl(L"No_device_Link")) link->SetVisible(!connected);
  SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  // Going topmost and back after a short pause lifts the window above the others without keeping
  // it there. The zero position and size are ignored because of the flags.
  SetWindowPos(GetHWND(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  Sleep(kTopmostFlashMs);
  SetWindowPos(GetHWND(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// At 144 the 1000 by 640 window scales by 1.5 to 1500 by 960, so a screen must exceed both: 1920
// by 1080 gives 144, while 1366 by 768 or 2560 by 960 gives 96.
int CMainWnd::DpiForMonitor(int width, int height) { return width > 1500 && height > 960 ? 144 : 96; }

void CMainWnd::ApplyWindowDpi() {
  // A minimised window counts as not visible: it is restored for the resizing and hidden at the
  // end.
  const bool visible = IsWindowVisible(GetHWND()) && !IsIconic(GetHWND());
  if (!visible) SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  // The primary screen stands for the nearest monitor: the window host has one screen.
  m_dpi = DpiForMonitor(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  // The base size is applied at scale 96, before the real scale is set.
  CPaintManagerUI::SetAllDPI(96);
  SetWindowPos(GetHWND(), nullptr, 0, 0, kDpiWidth, kDpiHeight, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  CPaintManagerUI::SetAllDPI(m_dpi);
  CenterWindow();
  ::ShowWindow(GetHWND(), visible ? SW_SHOW : SW_HIDE);
}

std::wstring CMainWnd::GetDefaultDataPath() {
  std::wstring path = CPaintManagerUI::GetInstancePath().GetData();
  // Nothing is put between the parts, so the instance path has to end in its own separator.
  return path + L"DefaultData/";
}

std::wstring CMainWnd::GetUserDataPath() {
  wchar_t folder[MAX_PATH] = {};
  // TRUE asks for the folder to be created if it does not exist. Callers must check for the empty
  // string returned on failure.
  if (!SHGetSpecialFolderPathW(nullptr, folder, CSIDL_LOCAL_APPDATA, TRUE) || folder[0] == 0) {
    // Never a folder relative to wherever the program was started: nothing is saved then.
    DebugOutput(L"no local application data folder: the program's settings are not saved");
    return std::wstring();
  }
  std::wstring path = folder;
  // A separator is added only where one is missing: "/data" and "/data/" lead to the same folder.
  if (!path.empty() && path.back() != L'/') path += L'/';
  path += kInstanceName;
  if (!PathFileExistsW(path.c_str())) CreateDirectoryW(path.c_str(), nullptr);
  return path + L"/";
}

LRESULT CMainWnd::OnGetMinMaxInfo(UINT, WPARAM, LPARAM, BOOL& handled) {
  // Ends the message with the size limits untouched, so those the system filled in stay in force.
  handled = TRUE;
  return 0;
}

LRESULT CMainWnd::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL& handled) {
  // This and the next two handlers leave the mouse message unhandled, so it can still reach the
  // controls.
  handled = FALSE;
  return 0;
}

LRESULT CMainWnd::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL& handled) {
  handled = FALSE;
  return 0;
}

LRESULT CMainWnd::OnMouseMove(UINT, WPARAM, LPARAM, BOOL& handled) {
  handled = FALSE;
  return 0;
}
