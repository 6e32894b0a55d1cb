// Device discovery: the capture thread polls the HID interfaces, keeps the working rows and
// sends every change to the main window, whose handlers connect the device objects. The rows are
// changed under m_interfaceRowsLock before their message is sent, never during the send.

#include "shell/CMainWnd.h"

#include "device/DebugOutput.h"
#include "device/DeviceKind.h"
#include "editors/CDeviceOptionUI.h"
#include "platform/os/Event.h"
#include "platform/os/FileObject.h"
#include "platform/os/HandleTable.h"
#include "platform/os/MessagePump.h"
#include "platform/os/SentMessage.h"
#include "platform/os/Thread.h"
#include "platform/os/WaitableObject.h"
#include "shell/DeviceTables.h"
#include "shell/WinMain.h"

#include <string>

namespace {

// Both waits are on the stop event, so a stop cuts them short. A full round waits about 101 ms (1
// + 100) on top of the time its enumeration and probing take.
constexpr DWORD kStopPollMs = 1;
constexpr DWORD kPollPeriodMs = 100;
// Values of a row's subkind. A command row connects the device object itself and an event row is
// attached to it separately; AddDevice and RemoveDevice ignore rows with any other value.
constexpr std::uint16_t kCommandInterface = 0;
constexpr std::uint16_t kEventInterface = 0xFF;

// Both fields must agree. A row with present 0 but a leftover path would be neither claimed again
// nor probed, so present and path have to be changed together.
bool IsFree(const HidInterfaceRecord& row) { return row.present == 0 && row.path.empty(); }

// The numbers an enumerated path carries.
bool SamePathNumbers(const HidInterfaceRecord& a, const HidInterfaceRecord& b) {
  // Usable before the interface is opened, when its usage page and usage are still unknown.
  // Several rows can share these four numbers and differ only in usage.
  return a.vendorId == b.vendorId && a.productId == b.productId && a.collectionNumber == b.collectionNumber &&
         a.interfaceNumber == b.interfaceNumber;
}

// The path numbers plus what the opened interface reports of its top-level collection.
bool SameClaimNumbers(const HidInterfaceRecord& a, const HidInterfaceRecord& b) {
  return SamePathNumbers(a, b) && a.usagePage == b.usagePage && a.usage == b.usage;
}

// A zero timeout makes this a test, not a wait. Anything but a timeout counts as a stop, so a
// failed wait also ends the work instead of letting it run on.
bool StopRequested(HANDLE stopEvent) { return WaitForSingleObject(stopEvent, 0) != WAIT_TIMEOUT; }

// Sends and posts of this thread give up when its stop event is set, so a send the UI thread
// never takes cannot hold the thread past its stop.
void AdoptStopEvent(HANDLE stopEvent) {
  // SetStopEvent takes the event object, not the handle, hence the lookup. This has to run on the
  // worker itself, since Thread::Current() is the calling thread.
  auto event = corvane::os::HandleTable::Instance().LookupAs<corvane::os::Event>(stopEvent,
                                                                                 corvane::os::ObjectType::Event);
  corvane::os::Thread::Current()->SetStopEvent(event);
}

// Fills in only what the path tells. Usage page and usage are added once the interface is open,
// and kind and subkind when ClaimSupportedDevice finds the table row.
HidInterfaceRecord CandidateFromPath(const wchar_t* path) {
  HidInterfaceRecord candidate;
  candidate.vendorId = GetVidFromPath(path);
  candidate.productId = GetPidFromPath(path);
  candidate.collectionNumber = GetColFromPath(path);
  candidate.interfaceNumber = GetMiFromPath(path);
  candidate.path = path;
  return candidate;
}

}  // namespace

unsigned DeviceCaptureThread(void* param) {
  auto* worker = static_cast<WorkerThreadParam*>(param);
  if (worker == nullptr || worker->owner == nullptr || worker->stopEvent == nullptr) return 0;
  static_cast<CMainWnd*>(worker->owner)->RunDeviceCapture(worker->stopEvent);
  return 0;
}

// Each round enumerates if a row is free, then probes the occupied rows, then waits. The HID
// context belongs to this thread alone: it is set up here, reused by each pass and released after
// the loop, which is why the loop is left by break.
void CMainWnd::RunDeviceCapture(HANDLE stopEvent) {
  AdoptStopEvent(stopEvent);
  // Taken once: set in InitWindow, before this thread started.
  const HWND target = MainWindowHandle;
  HidDeviceContext context;
  InitHidContext(&context);
  bool firstPass = true;
  bool scanFailing = false;
  for (;;) {
    if (WaitForSingleObject(stopEvent, kStopPollMs) != WAIT_TIMEOUT) break;
    // Listing the interfaces is skipped while each row is occupied. Probing goes on, and the first
    // row it frees brings enumeration back in the next round.
    if (!AllSupportedDevicesPresent()) {
      RunEnumerationPass(context, target, stopEvent, &scanFailing);
      if (firstPass) {
        // Also after a pass that could not list the interfaces: the window shows itself.
        firstPass = false;
        // Posted, so the worker does not wait for the window. The arrivals of the first pass were
        // sent and come before it.
        PostMessageW(target, InstanceActivateMsg, 0, 0);
      }
    }
    // Runs after the enumeration, so a row freed here is offered again only in the next round,
    // after the poll wait.
    ProbePresentRows(target, stopEvent);
    if (WaitForSingleObject(stopEvent, kPollPeriodMs) != WAIT_TIMEOUT) break;
  }
  DebugOutput(L"抓取设备线程设定退出");
  FreeHidContext(&context);
}

// Takes each path through a cheap number check, an open, a claim and a message. A path that drops
// out on the way has changed no row, so it is simply met again in the next pass.
void CMainWnd::RunEnumerationPass(HidDeviceContext& context, HWND target, HANDLE stopEvent, bool* scanFailing) {
  if (!ScanHidPaths(&context)) {
    // Logged once per run of failures; every poll tries again.
    if (!*scanFailing) DebugOutput(L"device capture: the HID interfaces could not be listed; trying again at the next poll");
    *scanFailing = true;
    FreeHidPathList(&context);
    return;
  }
  *scanFailing = false;
  while (const wchar_t* path = NextHidPath(&context)) {
    HidInterfaceRecord candidate = CandidateFromPath(path);
    // Rejects foreign interfaces and those whose rows are all taken before anything is opened, so
    // a device already in use is not reopened at each poll.
    if (!MatchSupportedDevice(candidate)) continue;
    if (!OpenHidDevice(&context, path, TRUE, FALSE, TRUE, FALSE)) continue;
    // From here the device's own report replaces the ids read from the path. The collection and
    // interface numbers still come from the path.
    candidate.vendorId = context.attributes.VendorID;
    candidate.productId = context.attributes.ProductID;
    candidate.usagePage = context.caps.UsagePage;
    candidate.usage = context.caps.Usage;
    int row = -1;
    const bool claimed = ClaimSupportedDevice(candidate, &row);
    // Closed before the message goes out, because AddDevice opens the same path on the UI thread
    // with a context of its own.
    CloseHidDevice(&context);
    if (!claimed) continue;
    // The claim's lock is already released. The handler takes that lock on the UI thread while
    // this thread waits for the send, so holding it here would deadlock both.
    SendMessageW(target, WM_DEVICE_ADD_MSG, static_cast<WPARAM>(row), 0);
    // Leaves by break so that the path list is still freed below.
    if (StopRequested(stopEvent)) break;
  }
  FreeHidPathList(&context);
}

// Detects removal by trying to open each occupied row's path. A failed open, whatever its cause,
// counts as a removal; if the interface is still there, the next enumeration can claim it again.
void CMainWnd::ProbePresentRows(HWND target, HANDLE stopEvent) {
  const int count = InterfaceRowCount();
  for (int row = 0; row < count; ++row) {
    HidInterfaceRecord record;
    // Works on a copy, so the lock is not held while CreateFileW runs.
    if (!CopyInterfaceRow(row, &record) || record.present == 0) continue;
    // No access rights: neither disturbs nor waits for the device's own handles.
    HANDLE probe = CreateFileW(record.path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
    if (probe != INVALID_HANDLE_VALUE && probe != nullptr) {
      CloseHandle(probe);
      continue;
    }
    // Freed before the send, so the handler already sees the row as absent. Its ids, kind and
    // subkind remain and tell the handler which device to remove.
    SetRowAbsent(row);
    SendMessageW(target, WM_DEVICE_REMOVE_MSG, static_cast<WPARAM>(row), 0);
    if (StopRequested(stopEvent)) return;
  }
}

// Needs no lock: the number of rows is fixed before the worker starts, and only the present and
// path fields change later.
int CMainWnd::InterfaceRowCount() const { return static_cast<int>(m_interfaceRows.size()); }

bool CMainWnd::CopyInterfaceRow(int row, HidInterfaceRecord* out) const {
  if (row < 0 || row >= InterfaceRowCount() || out == nullptr) return false;
  // The path is a string that another thread may be replacing, so the whole record is copied under
  // the lock.
  CSingleLock lock(&m_interfaceRowsLock, TRUE);
  *out = m_interfaceRows[static_cast<std::size_t>(row)];
  return true;
}

// Asks whether opening the interface is worthwhile: the numbers must be in the table and a working
// row with them must be free. Nothing is reserved. If two rows share the numbers and one is taken,
// the answer is still true, and ClaimSupportedDevice then settles by usage whether the free one
// fits.
bool CMainWnd::MatchSupportedDevice(const HidInterfaceRecord& candidate) {
  bool supported = false;
  for (int i = 0; i < HidInterfaceTableCount && !supported; ++i) {
    supported = SamePathNumbers(HidInterfaceTable[i], candidate);
  }
  if (!supported) return false;
  CSingleLock lock(&m_interfaceRowsLock, TRUE);
  for (const HidInterfaceRecord& row : m_interfaceRows) {
    if (SamePathNumbers(row, candidate) && IsFree(row)) return true;
  }
  return false;
}

// One free row is enough for false. An empty row list gives true, so nothing is enumerated then.
bool CMainWnd::AllSupportedDevicesPresent() {
  CSingleLock lock(&m_interfaceRowsLock, TRUE);
  for (const HidInterfaceRecord& row : m_interfaceRows) {
    if (IsFree(row)) return false;
  }
  return true;
}

// Finds the table entry, copies its kind and subkind to the candidate and takes the first free
// working row that fits. With two equal rows 3 and 4, the first interface gets 3, the second 4 and
// a third is refused.
bool CMainWnd::ClaimSupportedDevice(HidInterfaceRecord& candidate, int* row) {
  const HidInterfaceRecord* supported = nullptr;
  for (int i = 0; i < HidInterfaceTableCount && supported == nullptr; ++i) {
    if (SameClaimNumbers(HidInterfaceTable[i], candidate)) supported = &HidInterfaceTable[i];
  }
  if (supported == nullptr) return false;
  candidate.kind = supported->kind;
  candidate.subkind = supported->subkind;
  // Held from the free test to the write, so no other thread can change the row in between.
  CSingleLock lock(&m_interfaceRowsLock, TRUE);
  for (std::size_t i = 0; i < m_interfaceRows.size(); ++i) {
    HidInterfaceRecord& working = m_interfaceRows[i];
    if (!SameClaimNumbers(working, candidate) || !IsFree(working)) continue;
    // Only these two fields need setting, since the row's identifying numbers were just found
    // equal to the candidate's.
    working.present = 1;
    working.path = candidate.path;
    if (row != nullptr) *row = static_cast<int>(i);
    return true;
  }
  return false;
}

void CMainWnd::SetRowPresent(int row, const std::wstring& path) {
  if (row < 0 || row >= InterfaceRowCount()) return;
  CSingleLock lock(&m_interfaceRowsLock, TRUE);
  m_interfaceRows[static_cast<std::size_t>(row)].present = 1;
  m_interfaceRows[static_cast<std::size_t>(row)].path = path;
}

// Clears present and path together, which is what IsFree asks for, and leaves the identifying
// numbers so the same interface can claim the row again.
void CMainWnd::SetRowAbsent(int row) {
  if (row < 0 || row >= InterfaceRowCount()) return;
  CSingleLock lock(&m_interfaceRowsLock, TRUE);
  m_interfaceRows[static_cast<std::size_t>(row)].present = 0;
  m_interfaceRows[static_cast<std::size_t>(row)].path.clear();
}

// Picks the add routine by the row's kind and raises the window afterwards, unless the routine
// gave the row back.
void CMainWnd::OnDeviceArrived(WPARAM row, LPARAM) {
  // Compared as unsigned before the cast to int, so an oversized value cannot shrink into a valid
  // index.
  if (row >= static_cast<WPARAM>(InterfaceRowCount())) return;
  const int index = static_cast<int>(row);
  HidInterfaceRecord before;
  if (!CopyInterfaceRow(index, &before)) return;
  switch (before.kind) {
    case DeviceKind::kKeyboard:
      DebugOutput(L"添加一个键盘设备");
      AddKeyboardDevice(index);
      break;
    // Both mouse kinds share one list and one routine; AddDevice later tells them apart for the
    // channel's timeout setting.
    case DeviceKind::kMouse:
    case DeviceKind::kLongTimeoutMouse:
      DebugOutput(L"添加一个鼠标设备");
      AddMouseDevice(index);
      break;
    case DeviceKind::kMousePad:
      DebugOutput(L"添加一个鼠标垫设备");
      AddMousePadDevice(index);
      break;
    case DeviceKind::kHeadset:
      AddHeadsetDevice(index);
      break;
    default:
      break;
  }
  // A row freed again by its handler (its channel could not be opened) did not arrive: the
  // window is not raised for every retry.
  HidInterfaceRecord after;
  // Example: before has present 1 and a path, AddDevice fails to open the channel and calls
  // SetRowAbsent, after has present 0 and no path, so the window stays as it is.
  if (CopyInterfaceRow(index, &after) && !IsFree(before) && IsFree(after)) return;
  ShowAndActivate();
}

// The row is normally already free here, so only its kind and subkind can be relied on, not its
// path.
void CMainWnd::OnDeviceRemoved(WPARAM row, LPARAM) {
  if (row >= static_cast<WPARAM>(InterfaceRowCount())) return;
  const int index = static_cast<int>(row);
  HidInterfaceRecord record;
  if (!CopyInterfaceRow(index, &record)) return;
  switch (record.kind) {
    case DeviceKind::kKeyboard:
      DebugOutput(L"删除一个键盘设备");
      RemoveKeyboardDevice(index);
      break;
    case DeviceKind::kMouse:
    case DeviceKind::kLongTimeoutMouse:
      DebugOutput(L"删除一个鼠标设备");
      RemoveMouseDevice(index);
      break;
    case DeviceKind::kMousePad:
      DebugOutput(L"删除一个鼠标垫设备");
      RemoveMousePadDevice(index);
      break;
    case DeviceKind::kHeadset:
      RemoveHeadsetDevice(index);
      break;
    default:
      break;
  }
}

// The flag turns on the handling of paired mouse interfaces, which the other kinds do not have.
void CMainWnd::AddMouseDevice(int row) { AddDevice(row, m_mice, true); }
void CMainWnd::AddKeyboardDevice(int row) { AddDevice(row, m_keyboards, false); }
void CMainWnd::AddMousePadDevice(int row) { AddDevice(row, m_mousePads, false); }
void CMainWnd::AddHeadsetDevice(int row) { AddDevice(row, m_headsets, false); }
void CMainWnd::RemoveMouseDevice(int row) { RemoveDevice(row, m_mice, true); }
void CMainWnd::RemoveKeyboardDevice(int row) { RemoveDevice(row, m_keyboards, false); }
void CMainWnd::RemoveMousePadDevice(int row) { RemoveDevice(row, m_mousePads, false); }
void CMainWnd::RemoveHeadsetDevice(int row) { RemoveDevice(row, m_headsets, false); }

// Connects a command row to its listed device: opens the channel, shows the item in the device bar
// and starts its timer. Each early return before the open leaves the device object as it was.
void CMainWnd::AddDevice(int row, std::vector<CLumoraUSBDevice*>& list, bool mouse) {
  HidInterfaceRecord record;
  if (!CopyInterfaceRow(row, &record)) return;
  if (record.subkind == kEventInterface) {
    AttachEventInterface(row, record.kind);
    return;
  }
  if (record.subkind != kCommandInterface) return;
  // With the paired interface present the mouse is not added a second time. A kMouse row goes to
  // SwitchMouseInterface; a kLongTimeoutMouse row changes nothing here.
  if (mouse && IsPairedInterfacePresent(row)) {
    if (record.kind == DeviceKind::kMouse) SwitchMouseInterface(row);
    return;
  }
  int first = -1;
  int shown = 0;
  // Asked before this device is shown, or it could count itself. The new device is selected only
  // if no other was connected, so an arrival does not take the user away from the current page.
  const bool select = !FindFirstConnectedDevice(&first, &shown);
  CLumoraUSBDevice* device = FindListedDevice(list, record);
  if (device == nullptr) return;
  CHidCommandChannel& channel = device->GetCommandChannel();
  // A repeated arrival for a connected device leaves its open channel and its item alone.
  if (channel.open.load()) return;
  bool opened = false;
  {
    // The open, the flag and the device info change under one ioLock, so a thread holding it never
    // meets a half-connected channel. The flag is set only after the open succeeded.
    CSingleLock lock(&channel.ioLock, TRUE);
    opened = OpenHidDevice(&channel.context, record.path.c_str(), TRUE, TRUE, TRUE, FALSE) != FALSE;
    if (opened) {
      channel.open.store(TRUE);
      if (mouse) channel.longTimeout.store(record.kind == DeviceKind::kLongTimeoutMouse ? TRUE : FALSE);
      device->SetDeviceInfo(record);
    }
  }
  if (!opened) {
    // Not shown as connected: the row is freed so the next poll claims the interface again.
    DebugOutput(L"device capture: the command interface " + record.path +
                L" could not be opened; it is tried again at the next poll");
    // Makes IsFree true again, so MatchSupportedDevice accepts the path in the next pass, and
    // OnDeviceArrived sees the freed row and returns early.
    SetRowAbsent(row);
    return;
  }
  const int position = ItemPositionOf(device);
  if (position < 0) return;
  SelectDevice(position, true, select);
  if (CDeviceOptionUI* item = DeviceItem(position)) item->StartDeviceTimer();
}

// Undoes AddDevice for a row that has gone. The device object stays in its list, with its channel
// closed, and serves the next arrival.
void CMainWnd::RemoveDevice(int row, std::vector<CLumoraUSBDevice*>& list, bool mouse) {
  HidInterfaceRecord record;
  if (!CopyInterfaceRow(row, &record)) return;
  if (record.subkind == kEventInterface) {
    DetachEventInterface(row, record.kind);
    return;
  }
  if (record.subkind != kCommandInterface) return;
  // The mouse is still reachable through its other interface, so its item stays in the bar. Losing
  // the kMouse row calls for a switch; losing the kLongTimeoutMouse row does not.
  if (mouse && IsPairedInterfacePresent(row)) {
    if (record.kind == DeviceKind::kMouse) SwitchMouseInterface(row);
    return;
  }
  CLumoraUSBDevice* device = FindListedDevice(list, record);
  if (device == nullptr) return;
  CDeviceOptionUI* item = device->GetDeviceOptionItem();
  const int tabIndex = item != nullptr ? item->GetBindTabIndex() : -1;
  CHidCommandChannel& channel = device->GetCommandChannel();
  {
    CSingleLock lock(&channel.ioLock, TRUE);
    // The flag falls before the handle is closed, so code that tests it without the lock does not
    // see an open channel whose handle is already gone.
    channel.open.store(FALSE);
    CloseHidDevice(&channel.context);
  }
  // Gone within the open delay of its arrival: the item's open timer must not open it now.
  if (item != nullptr) m_PaintManager.KillTimer(item, kTimerDeviceOpen);
  RemoveDeviceItem(tabIndex);
}
