/*
 * Runs the setup as a single instance: the main thread takes a named mutex, creates the window and
 * pumps messages while a worker does the installing. The worker normally ends the whole process
 * itself, so the clean-up after the loop runs only when the loop quits first or the window or
 * worker could not be created. The simulated flag has to be set before the worker starts, which
 * reads it once.
 */
#include "installer/InstallerWinMain.h"

#include "device/DebugOutput.h"
#include "installer/KestrunResources.h"
#include "installer/KestrunWindow.h"
#include "installer/UdevRuleInstaller.h"
#include "installer/VirtualHidInstall.h"
#include "platform/os/ExitProcess.h"
#include "platform/os/HandleTable.h"
#include "platform/os/LastError.h"
#include "platform/os/MessagePump.h"
#include "platform/os/Mutex.h"
#include "platform/os/ProgramPath.h"
#include "platform/os/ProgramResources.h"
#include "platform/os/WindowClass.h"
#include "platform/os/WindowFunctions.h"

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<bool> g_simulatedMachine{false};

}  // namespace

void SetSimulatedMachine(bool simulated) { g_simulatedMachine.store(simulated); }

int RunMessageLoop(HWND hwnd, HACCEL accelerators) {
  MSG msg{};
  // GetMessageW returns 0 for the quit message and -1 on an error; both end the loop.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // A translated accelerator has already been delivered as a command and must not be dispatched
    // again as a key.
    if (TranslateAcceleratorW(hwnd, accelerators, &msg) != 0) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

DWORD WINAPI InstallWorkerThread(LPVOID) {
  const RuleStep step = PlanRuleStep(std::getenv(kRootVariable), std::getenv(kRemoveVariable),
                                     g_simulatedMachine.load(), corvane::os::ProgramPath::Folder());
  // A removal run leaves the driver alone, and a device that is already present is not installed
  // twice.
  if (!step.request.remove && CountVirtualHidControl() < 1) InstallVirtualHidDriver();
  (void)RunRuleStep(step);
  // This also ends the main thread's loop, with code 0 whatever the steps returned.
  ExitProcess(0);
  return 0;
}

int InstallerWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  // Created owned in one step: opening first and creating after would let two starts both
  // install, each adding a device node.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, kKestrunMutexName);
  if (mutex == nullptr) return 0;
  // CreateMutexW returns a valid handle for an existing name too; only the last error tells, so it
  // is read before any other call.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return 0;
  }
  wchar_t title[kMaxLoadString];
  wchar_t windowClass[kMaxLoadString];
  LoadStringW(instance, IDS_APP_TITLE, title, kMaxLoadString);
  LoadStringW(instance, IDC_KESTRUN, windowClass, kMaxLoadString);
  RegisterMainWindowClass(instance, windowClass);
  HWND hwnd = CreateMainWindow(instance, title, windowClass);
  int exitCode = 0;
  if (hwnd != nullptr) {
    HANDLE worker = CreateThread(nullptr, 0, &InstallWorkerThread, nullptr, 0, nullptr);
    if (worker != nullptr) {
      // Closing the handle does not stop the thread; nothing here waits for it.
      CloseHandle(worker);
      exitCode = RunMessageLoop(hwnd, LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDC_KESTRUN)));
    } else {
      DebugOutput(L"Kestrun: the worker thread could not be started");
    }
  }
  UnregisterClassW(windowClass, instance);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  return exitCode;
}
