/*
 * Counts the present HID interfaces that match the virtual device, and runs two device-console
 * commands that install the device and its mouse filter. Counting uses one HID context, which is
 * initialised, scanned, walked path by path and then freed. Installing needs the program's folder
 * first, then runs the commands one after the other, each with a bounded wait. It returns no
 * result, so a caller learns the outcome by counting again.
 */
#include "installer/VirtualHidInstall.h"

#include "device/DebugOutput.h"
#include "platform/os/Clock.h"
#include "platform/os/HandleTable.h"
#include "platform/os/LastError.h"
#include "platform/os/ProgramPath.h"
#include "platform/os/ShellExecute.h"
#include "platform/os/WaitableObject.h"
#include "platform/os/WinUserTypes.h"

#include <algorithm>
#include <optional>

const wchar_t kInstallVirtualHidParameters[] =
    L"/c devcon.exe install ZQTHid.inf \"{C3BF46B7-AECF-4628-B748-25B93E654F32}\\HID_DEVICE\"";
const wchar_t kUpdateMouseFilterParameters[] = L"/c devcon.exe update ZQTHidMouFiltr.inf \"HID\\Vid_1CBE&Pid_0114&Col03\"";

namespace {

bool IsVirtualHidControl(const HidDeviceContext& context) {
  // The ids alone would also match the device's other collections, such as the Col03 that the
  // mouse filter is installed on, so the usage page and usage must match too.
  return context.attributes.VendorID == kVirtualHidVendorId && context.attributes.ProductID == kVirtualHidProductId &&
         context.caps.UsagePage == kVirtualHidUsagePage && context.caps.Usage == kVirtualHidUsage;
}

// The drive and folder of the program's file, with its separator. Nothing when the path does not
// fit: a cut path could name another folder, with another tool in it.
std::optional<std::wstring> ProgramFolder() {
  wchar_t path[kMaxProgramPathChars];
  const DWORD length = GetModuleFileNameW(nullptr, path, kMaxProgramPathChars);
  // A cut path makes the call return the full buffer size, so 520 is refused and 519 characters is
  // the longest path accepted.
  if (length == 0 || length >= kMaxProgramPathChars) {
    DebugOutput(L"Kestrun: the program's path is too long or unknown; nothing is installed");
    return std::nullopt;
  }
  std::wstring file(path, length);
  const std::size_t separator = file.find_last_of(L"/\\");
  if (separator == std::wstring::npos) return std::nullopt;
  return file.substr(0, separator + 1);
}

// Waits in bounded slices until the command ends or its time is up.
void WaitForCommand(HANDLE process) {
  const ULONGLONG deadline = GetTickCount64() + kCommandTimeLimitMs;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) {
      DebugOutput(L"Kestrun: a device-console command still runs after 10 minutes; going on without it");
      return;
    }
    // With 400 ms left the wait is 400 and not 1000, so the last slice does not run past the
    // deadline.
    const DWORD slice = static_cast<DWORD>(std::min<ULONGLONG>(kCommandWaitSliceMs, deadline - now));
    const DWORD result = WaitForSingleObject(process, slice);
    if (result == WAIT_OBJECT_0) return;
    if (result != WAIT_TIMEOUT) return;  // a failed wait has nothing to wait for
  }
}

void RunDeviceConsoleCommand(const std::wstring& folder, const wchar_t* parameters) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  // Without this flag no process handle comes back, and there would be nothing to wait for.
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = L"open";
  info.lpFile = L"cmd";
  info.lpParameters = parameters;
  info.lpDirectory = folder.c_str();
  info.nShow = SW_HIDE;
  if (!ShellExecuteExW(&info)) {
    DebugOutput(L"Kestrun: the device-console command did not start (error " + std::to_wstring(GetLastError()) + L")");
    return;
  }
  if (info.hProcess == nullptr) return;
  WaitForCommand(info.hProcess);
  // Closing the handle does not end the process, so a command that ran out of time keeps running.
  CloseHandle(info.hProcess);
}

}  // namespace

int CountListedVirtualHidControl(HidDeviceContext* context) {
  int count = 0;
  while (const wchar_t* listed = NextHidPath(context)) {
    const std::wstring path(listed);
    if (!OpenHidDevice(context, path.c_str(), FALSE, FALSE, FALSE, FALSE)) continue;
    if (IsVirtualHidControl(*context)) ++count;
    CloseHidDevice(context);
  }
  return count;
}

int CountVirtualHidControl() {
  HidDeviceContext context;
  InitHidContext(&context, HidAccessVariant::Installer);
  int count = 0;
  // A failed scan gives 0, the same answer as no matching interface.
  if (ScanHidPaths(&context)) count = CountListedVirtualHidControl(&context);
  FreeHidPathList(&context);
  FreeHidContext(&context);
  return count;
}

void InstallVirtualHidDriver() {
  std::optional<std::wstring> folder = ProgramFolder();
  if (!folder) return;
  RunDeviceConsoleCommand(*folder, kInstallVirtualHidParameters);
  // This runs even when the first command failed to start or ran out of time.
  RunDeviceConsoleCommand(*folder, kUpdateMouseFilterParameters);
}
