/*
 * Finds HID interfaces, opens one by its path and moves reports with time-outs, with a
 * HidDeviceContext holding the state the functions share. The usual path runs from InitHidContext
 * through ScanHidPaths and NextHidPath to OpenHidDevice, which relies on ReopenHidDevice and
 * FillHidDeviceInfo to open the handle and build the report tables. Reads and writes go through
 * TransferReport; its pending flags and cancelEvent let a closing or reopening thread cut them
 * short before the handle goes. UnpackHidReport decodes a raw report into table items, and
 * FreeHidContext ends the context's use.
 */
#include "device/HidDeviceContext.h"

#include "device/DebugOutput.h"
#include "device/HidInterfaceRecord.h"
#include "platform/hid/SetupApi.h"
#include "platform/os/Event.h"
#include "platform/os/FileObject.h"
#include "platform/os/HandleTable.h"
#include "platform/os/LastError.h"
#include "platform/os/Thread.h"
#include "platform/os/WaitableObject.h"

#include <algorithm>
#include <chrono>
#include <cwchar>
#include <new>
#include <thread>

namespace {

constexpr std::uint32_t kInitialPathRoom = 8;
// A detail record beyond this is no device path.
constexpr DWORD kMaxDetailBytes = 1u << 16;
// How long a closing thread waits for a cut-short read or write to let go of its request. The
// call cancels and awaits its request at once, so this only guards against a stuck layer.
constexpr auto kReleaseWait = std::chrono::seconds(5);
// Signals are repeated because one cancelEvent signal ends one wait, and two set close together
// can merge into one.
constexpr auto kResignalEvery = std::chrono::milliseconds(20);

// Called between the end of a wait and the cancel, so a test can let the request complete in that
// gap. Atomic because transfers may load it on other threads.
std::atomic<HidTransferWaitEndHook> s_waitEndHook{nullptr};

// Both values mean closed: CreateFileW fails with INVALID_HANDLE_VALUE, while a closed context
// holds null.
bool IsOpenHandle(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// Cuts short a read or write that waits on this context and waits until it has let go of its
// request. Each signal releases one waiting call; a second pending call gets its own.
bool ReleasePendingCalls(HidDeviceContext* context) {
  auto pending = [context] { return context->readPending.load() || context->writePending.load(); };
  if (!pending()) return true;
  const auto start = std::chrono::steady_clock::now();
  // Set back by one interval so that the first pass signals at once.
  auto lastSignal = start - kResignalEvery;
  while (pending()) {
    const auto now = std::chrono::steady_clock::now();
    if (now - start > kReleaseWait) return false;
    if (now - lastSignal >= kResignalEvery) {
      SetEvent(context->cancelEvent);
      lastSignal = now;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

// Nulling the handle makes a second call harmless.
void CloseHandleOf(HidDeviceContext* context) {
  if (IsOpenHandle(context->handle)) CloseHandle(context->handle);
  context->handle = nullptr;
}

// Frees the report tables, unless a call that could not be released may still write into them:
// then they are given up rather than freed under it.
void ReleaseAndFreeCaps(HidDeviceContext* context) {
  if (!ReleasePendingCalls(context)) {
    DebugOutput(L"HID: a report call did not let go of its request; its buffers are kept");
    // Deliberately not freed. Moving a vector hands over its heap block without changing the
    // address, so a late write still lands in live memory.
    new HidReportTables(std::move(context->input));
    context->input = {};
  }
  FreeHidCaps(context);
}

// Has to agree with the expansion in FillReportTables, which sizes its items by this count. A
// range of usages 0x30 to 0x35 counts as 6; a single usage, or a range whose ends are reversed,
// counts as 1.
std::uint32_t CountValueItems(const std::vector<HIDP_VALUE_CAPS>& valueCaps) {
  std::uint32_t count = 0;
  for (const HIDP_VALUE_CAPS& cap : valueCaps) {
    count += (cap.IsRange && cap.Range.UsageMax >= cap.Range.UsageMin)
                 ? static_cast<std::uint32_t>(cap.Range.UsageMax - cap.Range.UsageMin + 1)
                 : 1;
  }
  return count;
}

bool FillButtonItem(const HIDP_BUTTON_CAPS& cap, HIDP_REPORT_TYPE type, PHIDP_PREPARSED_DATA preparsed,
                    HidReportItem* item) {
  item->isButton = 1;
  item->status = static_cast<std::uint32_t>(HIDP_STATUS_SUCCESS);
  item->usagePage = cap.UsagePage;
  // A single usage becomes a range of one, so UnpackHidReport can filter both kinds with the same
  // comparison.
  item->usageMin = cap.IsRange ? cap.Range.UsageMin : cap.NotRange.Usage;
  item->usageMax = cap.IsRange ? cap.Range.UsageMax : cap.NotRange.Usage;
  // The longest list HidP_GetUsages can return for this usage page, so the buffer sized from it is
  // large enough when reports are unpacked.
  item->maxUsageCount = HidP_MaxUsageListLength(type, cap.UsagePage, preparsed);
  if (item->maxUsageCount > kMaxHidReportItems) return false;
  item->usages.assign(item->maxUsageCount, 0);
  item->reportId = cap.ReportID;
  return true;
}

// Builds one report type's buffer, capabilities and items: one item for a button capability, one
// for each usage of a value capability. On false the tables may be half filled; FillHidDeviceInfo
// passes the failure on and ReopenHidDevice clears them.
bool FillReportTables(HIDP_REPORT_TYPE type, USHORT byteLength, USHORT buttonCount, USHORT valueCount,
                      PHIDP_PREPARSED_DATA preparsed, HidReportTables* tables) {
  tables->reportBuffer.assign(byteLength, 0);
  tables->buttonCaps.assign(buttonCount, HIDP_BUTTON_CAPS{});
  tables->valueCaps.assign(valueCount, HIDP_VALUE_CAPS{});
  if (buttonCount > 0) {
    USHORT length = buttonCount;
    // The zeros for usage page, link collection and usage mean no filter, so the capabilities of
    // the whole report type come back.
    if (HidP_GetSpecificButtonCaps(type, 0, 0, 0, tables->buttonCaps.data(), &length, preparsed) !=
        HIDP_STATUS_SUCCESS) {
      return false;
    }
    // length now holds the number of entries written; the unused tail is cut so that it does not
    // become items.
    tables->buttonCaps.resize(std::min(length, buttonCount));
  }
  if (valueCount > 0) {
    USHORT length = valueCount;
    if (HidP_GetSpecificValueCaps(type, 0, 0, 0, tables->valueCaps.data(), &length, preparsed) !=
        HIDP_STATUS_SUCCESS) {
      return false;
    }
    tables->valueCaps.resize(std::min(length, valueCount));
  }

  const std::size_t total = tables->buttonCaps.size() + CountValueItems(tables->valueCaps);
  if (total > kMaxHidReportItems) return false;
  tables->items.assign(total, HidReportItem{});
  std::size_t next = 0;
  for (const HIDP_BUTTON_CAPS& cap : tables->buttonCaps) {
    if (!FillButtonItem(cap, type, preparsed, &tables->items[next++])) return false;
  }
  for (const HIDP_VALUE_CAPS& cap : tables->valueCaps) {
    const bool range = cap.IsRange && cap.Range.UsageMax >= cap.Range.UsageMin;
    const std::uint32_t first = range ? cap.Range.UsageMin : cap.NotRange.Usage;
    const std::uint32_t last = range ? cap.Range.UsageMax : cap.NotRange.Usage;
    // The counter is wider than a USAGE, so a range ending at 0xFFFF still ends the loop; a 16-bit
    // counter would wrap to 0.
    for (std::uint32_t usage = first; usage <= last && next < total; ++usage) {
      HidReportItem& item = tables->items[next++];
      item.isButton = 0;
      item.status = static_cast<std::uint32_t>(HIDP_STATUS_SUCCESS);
      item.usagePage = cap.UsagePage;
      item.usage = static_cast<std::uint16_t>(usage);
      item.reportId = cap.ReportID;
    }
  }
  tables->itemCount = static_cast<std::uint32_t>(total);
  return true;
}

void ClearTables(HidReportTables* tables) { *tables = HidReportTables{}; }

// The member loop of the enumeration. The list holds only real paths, so a failed member
// leaves no hole for NextHidPath to stop at.
BOOL CollectPaths(HDEVINFO set, GUID& hidGuid, std::vector<std::wstring>* paths, std::uint32_t* room) {
  // Errors other than the end of the list skip to the next index, so this bound is what ends the
  // loop if they persist.
  for (DWORD index = 0; index < kMaxHidEnumerationIndex; ++index) {
    // room is a tally for pathRoom and reserves nothing; the vector grows by itself. With 8 paths
    // held it goes from 8 to 16.
    if (paths->size() == *room) *room *= 2;
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof(data);
    if (!SetupDiEnumDeviceInterfaces(set, nullptr, &hidGuid, index, &data)) {
      if (GetLastError() == ERROR_NO_MORE_ITEMS) return TRUE;
      continue;
    }
    DWORD required = 0;
    (void)SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &required, nullptr);
    // The size query is expected to fail for want of a buffer, so its result is ignored and the
    // size judged instead. A bad size ends the whole enumeration with FALSE, unlike a member that
    // could not be enumerated.
    if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) || required > kMaxDetailBytes) return FALSE;
    std::vector<std::uint8_t> storage(required + sizeof(WCHAR), 0);
    auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(storage.data());
    // SetupAPI wants the size of the fixed structure here, not that of the whole buffer.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required, nullptr, nullptr)) return FALSE;
    // Bounds the search for the terminator to the bytes the call was given: 204 bytes less the 4
    // before DevicePath leave 100 characters.
    const std::size_t maxChars = (required - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / sizeof(WCHAR);
    paths->emplace_back(detail->DevicePath, wcsnlen(detail->DevicePath, maxChars));
  }
  return TRUE;
}

// True when the calling worker has been told to stop: a read it begins now would find no one to
// cut it short, since the stopper signals the cancel event only while a read is pending.
bool StopAlreadyRequested() {
  corvane::os::RefPtr<corvane::os::Event> stop = corvane::os::Thread::Current()->StopEvent();
  return stop && stop->IsSet();
}

// One overlapped read or write with a time-out that cancelEvent can cut short. No request
// outlives the call, however it is left: one that did not complete is cancelled and awaited,
// even when the thread unwinds in the wait, before the OVERLAPPED on this stack goes.
BOOL TransferReport(HidDeviceContext* context, bool read, void* buffer, DWORD length, DWORD* transferredOut,
                    DWORD timeoutMs) {
  // Cleared first so that the early returns report 0 bytes.
  if (transferredOut != nullptr) *transferredOut = 0;
  // Reads and writes have their own flag and event, so one of each can run at once. Two reads at
  // once would share both, and the first to finish would clear the flag for the other.
  std::atomic<BOOL>& pending = read ? context->readPending : context->writePending;
  HANDLE done = read ? context->readEvent : context->writeEvent;
  OVERLAPPED overlapped{};
  overlapped.hEvent = done;
  // Declared after overlapped and so destroyed before it: the request is finished while its
  // OVERLAPPED still exists. The pending flag drops last, which tells ReleasePendingCalls that
  // handle and buffer are no longer in use.
  struct Request {
    HidDeviceContext* context;
    OVERLAPPED* overlapped;
    std::atomic<BOOL>* pending;
    bool outstanding = false;
    ~Request() {
      if (outstanding) {
        CancelIoEx(context->handle, overlapped);
        DWORD ignored = 0;
        (void)GetOverlappedResult(context->handle, overlapped, &ignored, TRUE);
      }
      pending->store(FALSE);
    }
  } request{context, &overlapped, &pending};
  // Set before the stop check. A stopper that sets its stop event and then looks at the flag
  // either sees the pending read and signals it, or the read sees the stop here; the other order
  // would leave a gap.
  pending.store(TRUE);
  if (read && StopAlreadyRequested()) return FALSE;

  // A signal left from an earlier request would end the wait before this one is done.
  ResetEvent(done);
  const BOOL issued = read ? ReadFile(context->handle, buffer, length, nullptr, &overlapped)
                           : WriteFile(context->handle, buffer, length, nullptr, &overlapped);
  // Failing outright means no request was queued, so there is nothing to cancel or await.
  if (!issued && GetLastError() != ERROR_IO_PENDING) return FALSE;
  // Holds for a call that succeeded at once too: its completion also sets the event, so both cases
  // take the same wait.
  request.outstanding = true;
  // When both events are set the lower index is reported, so the cancel wins. The result is still
  // collected below, and a finished report is not lost.
  HANDLE waits[2] = {context->cancelEvent, done};
  const DWORD wait = WaitForMultipleObjects(2, waits, FALSE, timeoutMs);
  // A request that completed between the time-out and the cancel was already taken off the
  // handle's queue: its result is the transfer's, so a report there is returned, not dropped.
  if (wait != WAIT_OBJECT_0 + 1) {
    if (HidTransferWaitEndHook hook = s_waitEndHook.load()) hook(context, read);
    CancelIoEx(context->handle, &overlapped);
  }
  DWORD transferred = 0;
  // TRUE waits until the request has ended, cancelled or not. One that was really cancelled gives
  // FALSE, and 0 bytes.
  const BOOL result = GetOverlappedResult(context->handle, &overlapped, &transferred, TRUE);
  // From here the destructor has just the pending flag to clear.
  request.outstanding = false;
  if (transferredOut != nullptr) *transferredOut = result ? transferred : 0;
  return result ? TRUE : FALSE;
}

}  // namespace

void SetHidTransferWaitEndHookForTesting(HidTransferWaitEndHook hook) { s_waitEndHook.store(hook); }

// Overwrites handles, events and preparsed data without releasing them, so it is meant for a new
// context or one that FreeHidContext has emptied.
HidDeviceContext* InitHidContext(HidDeviceContext* context, HidAccessVariant variant) {
  context->pathList.reset();
  context->pathCount = 0;
  context->pathIndex = 0;
  context->pathRoom = 0;
  context->openForRead = context->openForWrite = context->openOverlapped = context->openExclusive = FALSE;
  context->handle = nullptr;
  context->path[0] = L'\0';
  context->preparsedData = nullptr;
  context->caps = HIDP_CAPS{};
  context->attributes = HIDD_ATTRIBUTES{};
  ClearTables(&context->input);
  ClearTables(&context->output);
  ClearTables(&context->feature);
  context->interfaceNumber = 0;
  context->collectionNumber = 0;
  context->readPending.store(FALSE);
  context->writePending.store(FALSE);
  context->variant = variant;
  // The two FALSE arguments make the events auto-reset and initially unset: a wait that an event
  // ends also consumes its signal.
  context->readEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  context->writeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  context->cancelEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  return context;
}

// Pending calls are released first, since they still use the handle and events closed after them.
void FreeHidContext(HidDeviceContext* context) {
  ReleaseAndFreeCaps(context);
  CloseHandleOf(context);
  FreeHidPathList(context);
  for (HANDLE* event : {&context->readEvent, &context->writeEvent, &context->cancelEvent}) {
    if (*event != nullptr) CloseHandle(*event);
    *event = nullptr;
  }
}

// Rewinds the cursor so that NextHidPath starts at the first path of the new list.
BOOL ScanHidPaths(HidDeviceContext* context) {
  context->pathIndex = 0;
  return EnumerateHidPaths(context, &context->pathCount);
}

// Collects into a local list and stores it on success. After a failure the old list is gone, the
// count is 0 and NextHidPath returns null.
BOOL EnumerateHidPaths(HidDeviceContext* context, std::uint32_t* count) {
  FreeHidPathList(context);
  *count = 0;
  GUID hidGuid{};
  HidD_GetHidGuid(&hidGuid);
  HDEVINFO set = SetupDiGetClassDevsW(&hidGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == nullptr || set == INVALID_HANDLE_VALUE) return FALSE;

  std::vector<std::wstring> paths;
  std::uint32_t room = kInitialPathRoom;
  BOOL result = TRUE;
  // Caught here so that the device information set is destroyed when memory runs out as well.
  try {
    result = CollectPaths(set, hidGuid, &paths, &room);
  } catch (const std::bad_alloc&) {
    result = FALSE;
  }
  SetupDiDestroyDeviceInfoList(set);
  if (!result) return FALSE;
  *count = static_cast<std::uint32_t>(paths.size());
  context->pathRoom = room;
  context->pathList = std::move(paths);
  return TRUE;
}

// The pointer refers into pathList, so it is good until the list is freed or scanned again. The
// size is checked besides pathCount because FreeHidPathList leaves pathCount alone.
const wchar_t* NextHidPath(HidDeviceContext* context) {
  if (!context->pathList || context->pathIndex >= context->pathCount ||
      context->pathIndex >= context->pathList->size()) {
    return nullptr;
  }
  return (*context->pathList)[context->pathIndex++].c_str();
}

void FreeHidPathList(HidDeviceContext* context) {
  context->pathList.reset();
  context->pathRoom = 0;
}

// Stores the access choices and path in the context, where ReopenHidDevice finds them for this
// open and later ones.
BOOL OpenHidDevice(HidDeviceContext* context, const wchar_t* path, BOOL read, BOOL write, BOOL overlapped,
                   BOOL exclusive) {
  context->openForRead = read;
  context->openForWrite = write;
  context->openOverlapped = overlapped;
  context->openExclusive = exclusive;
  // A null path gets the length of one that is too long and is refused the same way. The longest
  // path accepted has kHidPathChars - 1 characters, leaving room for the terminator.
  const std::size_t length = path == nullptr ? kHidPathChars : wcsnlen(path, kHidPathChars);
  if (length >= kHidPathChars) {
    // A path that does not fit is refused whole; a cut path could name another interface.
    CloseHidDevice(context);
    context->path[0] = L'\0';
    return FALSE;
  }
  std::wmemmove(context->path, path, length);  // the caller may pass context->path itself
  context->path[length] = L'\0';
  return ReopenHidDevice(context);
}

// Tears down the old handle and tables before opening, so a failed reopen leaves the device closed
// rather than on its former handle.
BOOL ReopenHidDevice(HidDeviceContext* context) {
  ReleaseAndFreeCaps(context);
  CloseHandleOf(context);
  if (context->path[0] == L'\0') return FALSE;

  // With neither flag set the access is 0, which still lets Windows answer queries about the
  // device but not transfer reports.
  DWORD access = (context->openForRead ? GENERIC_READ : 0) | (context->openForWrite ? GENERIC_WRITE : 0);
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  // Exclusive means no sharing at all for the installer; the other case still lets programs open
  // the device for reading.
  if (context->openExclusive) share = context->variant == HidAccessVariant::Installer ? 0 : FILE_SHARE_READ;
  DWORD flags = context->openOverlapped ? FILE_FLAG_OVERLAPPED : 0;
  HANDLE handle = CreateFileW(context->path, access, share, nullptr, OPEN_EXISTING, flags, nullptr);
  if (!IsOpenHandle(handle)) {
    context->handle = nullptr;
    return FALSE;
  }
  context->handle = handle;
  // A cancel signalled for a call on the handle before is not meant for the first call on this one.
  if (context->cancelEvent != nullptr) ResetEvent(context->cancelEvent);
  if (!FillHidDeviceInfo(context)) {
    FreeHidCaps(context);
    CloseHandleOf(context);
    return FALSE;
  }
  return TRUE;
}

// May stop half way with preparsed data and some tables in place; ReopenHidDevice then frees them
// and closes the handle.
BOOL FillHidDeviceInfo(HidDeviceContext* context) {
  if (!IsOpenHandle(context->handle)) return FALSE;
  if (!HidD_GetPreparsedData(context->handle, &context->preparsedData)) {
    context->preparsedData = nullptr;
    return FALSE;
  }
  // HidD_GetAttributes expects the size to be filled in by the caller.
  context->attributes.Size = sizeof(HIDD_ATTRIBUTES);
  if (!HidD_GetAttributes(context->handle, &context->attributes)) return FALSE;
  if (HidP_GetCaps(context->preparsedData, &context->caps) != HIDP_STATUS_SUCCESS) return FALSE;

  const HIDP_CAPS& caps = context->caps;
  try {
    if (!FillReportTables(HidP_Input, caps.InputReportByteLength, caps.NumberInputButtonCaps,
                          caps.NumberInputValueCaps, context->preparsedData, &context->input) ||
        !FillReportTables(HidP_Output, caps.OutputReportByteLength, caps.NumberOutputButtonCaps,
                          caps.NumberOutputValueCaps, context->preparsedData, &context->output) ||
        !FillReportTables(HidP_Feature, caps.FeatureReportByteLength, caps.NumberFeatureButtonCaps,
                          caps.NumberFeatureValueCaps, context->preparsedData, &context->feature)) {
      return FALSE;
    }
  } catch (const std::bad_alloc&) {
    return FALSE;
  }

  // The number base matters from two digits on: "&col10" is 10 read as decimal and 16 read as
  // hexadecimal.
  if (context->variant == HidAccessVariant::Installer) {
    context->interfaceNumber = 0;
    context->collectionNumber = ParsePathNumber(context->path, L"&col", PathNumberBase::Decimal);
  } else {
    context->interfaceNumber = ParsePathNumber(context->path, L"&mi_", PathNumberBase::Hexadecimal);
    context->collectionNumber = ParsePathNumber(context->path, L"&col", PathNumberBase::Hexadecimal);
  }
  return TRUE;
}

// Does not wait for pending calls; ReleaseAndFreeCaps does that first. Nulling the preparsed data
// lets it run repeatedly without a double free.
void FreeHidCaps(HidDeviceContext* context) {
  ClearTables(&context->input);
  ClearTables(&context->output);
  ClearTables(&context->feature);
  if (context->preparsedData != nullptr) HidD_FreePreparsedData(context->preparsedData);
  context->preparsedData = nullptr;
  context->caps = HIDP_CAPS{};
}

// Path and access choices stay in the context, so ReopenHidDevice can open the same device again.
void CloseHidDevice(HidDeviceContext* context) {
  ReleaseAndFreeCaps(context);
  CloseHandleOf(context);
}

BOOL ReadHidReport(HidDeviceContext* context, void* buffer, DWORD length, DWORD* bytesRead, DWORD timeoutMs) {
  return TransferReport(context, true, buffer, length, bytesRead, timeoutMs);
}

BOOL WriteHidReport(HidDeviceContext* context, const void* buffer, DWORD length, DWORD* bytesWritten,
                    DWORD timeoutMs) {
  // Casting const away is sound because the write branch hands the buffer to WriteFile, which just
  // reads it.
  return TransferReport(context, false, const_cast<void*>(buffer), length, bytesWritten, timeoutMs);
}

// Updates the items that belong to the report's ID and leaves the others with their former values.
// A missing report or item table counts as nothing to do and gives true.
bool UnpackHidReport(const std::uint8_t* report, std::uint16_t reportLength, HIDP_REPORT_TYPE reportType,
                     HidReportItem* items, std::uint32_t itemCount, PHIDP_PREPARSED_DATA preparsedData) {
  if (report == nullptr || reportLength == 0 || items == nullptr) return true;
  PCHAR bytes = reinterpret_cast<PCHAR>(const_cast<std::uint8_t*>(report));
  for (std::uint32_t i = 0; i < itemCount; ++i) {
    HidReportItem& item = items[i];
    // The first byte of a report is its ID, 0 when the device uses none.
    if (item.reportId != report[0]) continue;
    if (item.isButton) {
      ULONG count = static_cast<ULONG>(item.usages.size());
      NTSTATUS status = HidP_GetUsages(reportType, item.usagePage, 0, item.usages.data(), &count, preparsedData,
                                       bytes, reportLength);
      item.status = static_cast<std::uint32_t>(status);
      // A failed button query leaves an empty list and the loop goes on, whereas a failed value
      // query below ends the unpacking.
      if (status != HIDP_STATUS_SUCCESS) count = 0;
      std::size_t kept = 0;
      for (ULONG u = 0; u < count && u < item.usages.size(); ++u) {
        USAGE usage = item.usages[u];
        // HidP_GetUsages answers for the whole usage page, so usages of other items are squeezed
        // out in place: for the range 1 to 3, {2, 5, 3} becomes {2, 3}.
        if (usage >= item.usageMin && usage <= item.usageMax) item.usages[kept++] = usage;
      }
      // A 0 ends the list, but a full list has no room for one, so readers must also stop at
      // usages.size().
      if (kept < item.usages.size()) item.usages[kept] = 0;
    } else {
      ULONG value = 0;
      NTSTATUS status = HidP_GetUsageValue(reportType, item.usagePage, 0, item.usage, &value, preparsedData, bytes,
                                           reportLength);
      item.status = static_cast<std::uint32_t>(status);
      // Items handled before this one keep their new values, so a false result can leave the table
      // partly updated.
      if (status != HIDP_STATUS_SUCCESS) return false;
      item.value = value;
      LONG scaled = 0;
      status = HidP_GetScaledUsageValue(reportType, item.usagePage, 0, item.usage, &scaled, preparsedData, bytes,
                                        reportLength);
      item.status = static_cast<std::uint32_t>(status);
      // A value that cannot be scaled is no failure: the raw value is stored, status tells of the
      // scaling error and scaledValue keeps its former content.
      if (status == HIDP_STATUS_SUCCESS) item.scaledValue = scaled;
    }
    item.isSet = 1;
  }
  return true;
}
