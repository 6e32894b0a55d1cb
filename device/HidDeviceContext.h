#pragma once
// Plain access functions over one HID interface: enumerate the paths of the present HID
// interfaces, open one with chosen access, lay out item tables for its reports, read and write
// reports with a time-out another thread can cut short, unpack input reports, close and free.
// A context has one reader and one writer at a time (their owners serialise them); the cancel
// event and the pending flags are the only state that crosses threads.

#include "platform/hid/HidClass.h"
#include "platform/os/Win32Types.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr std::size_t kHidPathChars = 260;
// A descriptor whose caps expand to more report items than this is refused at open.
inline constexpr std::size_t kMaxHidReportItems = 1u << 16;
// Enumeration gives up after this many member indices (the interfaces of a machine are far fewer).
inline constexpr DWORD kMaxHidEnumerationIndex = 4096;

// The driver installer's build: share nothing on an exclusive open, read only "&col", as decimal.
enum class HidAccessVariant : std::uint8_t { Program, Installer };

struct HidReportItem {
  std::uint8_t isButton = 0;
  std::uint8_t reserved = 0;
  std::uint16_t usagePage = 0;
  std::uint32_t status = 0;
  std::uint32_t reportId = 0;
  std::uint8_t isSet = 0;
  // Button items.
  std::uint32_t usageMin = 0;
  std::uint32_t usageMax = 0;
  std::uint32_t maxUsageCount = 0;
  std::vector<USAGE> usages;  // maxUsageCount entries
  // Value items.
  std::uint16_t usage = 0;
  std::uint16_t reservedValue = 0;
  std::uint32_t value = 0;
  std::int32_t scaledValue = 0;
};

// The report buffer, item table and capabilities of one report type.
struct HidReportTables {
  std::vector<std::uint8_t> reportBuffer;
  std::vector<HidReportItem> items;
  std::uint32_t itemCount = 0;
  std::vector<HIDP_BUTTON_CAPS> buttonCaps;
  std::vector<HIDP_VALUE_CAPS> valueCaps;
};

struct HidDeviceContext {
  std::optional<std::vector<std::wstring>> pathList;  // empty optional: no list held
  std::uint32_t pathCount = 0;
  std::uint32_t pathIndex = 0;
  std::uint32_t pathRoom = 0;  // slots the list has grown to (8, 16, 32, ...)
  BOOL openForRead = FALSE;
  BOOL openForWrite = FALSE;
  BOOL openOverlapped = FALSE;
  BOOL openExclusive = FALSE;
  HANDLE handle = nullptr;
  wchar_t path[kHidPathChars] = {};
  PHIDP_PREPARSED_DATA preparsedData = nullptr;
  HIDP_CAPS caps{};
  HIDD_ATTRIBUTES attributes{};
  HidReportTables input;
  HidReportTables output;
  HidReportTables feature;
  std::uint32_t interfaceNumber = 0;
  std::uint32_t collectionNumber = 0;
  HANDLE readEvent = nullptr;
  HANDLE writeEvent = nullptr;
  HANDLE cancelEvent = nullptr;
  // Written by the reading or writing thread, read by the closing thread.
  std::atomic<BOOL> readPending{FALSE};
  std::atomic<BOOL> writePending{FALSE};
  HidAccessVariant variant = HidAccessVariant::Program;
};

HidDeviceContext* InitHidContext(HidDeviceContext* context, HidAccessVariant variant = HidAccessVariant::Program);
void FreeHidContext(HidDeviceContext* context);

BOOL ScanHidPaths(HidDeviceContext* context);
BOOL EnumerateHidPaths(HidDeviceContext* context, std::uint32_t* count);
const wchar_t* NextHidPath(HidDeviceContext* context);
void FreeHidPathList(HidDeviceContext* context);

BOOL OpenHidDevice(HidDeviceContext* context, const wchar_t* path, BOOL read, BOOL write, BOOL overlapped,
                   BOOL exclusive);
BOOL ReopenHidDevice(HidDeviceContext* context);
BOOL FillHidDeviceInfo(HidDeviceContext* context);
void FreeHidCaps(HidDeviceContext* context);
void CloseHidDevice(HidDeviceContext* context);

BOOL ReadHidReport(HidDeviceContext* context, void* buffer, DWORD length, DWORD* bytesRead, DWORD timeoutMs);
BOOL WriteHidReport(HidDeviceContext* context, const void* buffer, DWORD length, DWORD* bytesWritten,
                    DWORD timeoutMs);
// Tests: called on the transferring thread when a read's or write's wait ended without its
// request completing (time-out or cancel), just before the request is cancelled, so a report
// can complete at exactly that instant. Null (the default) in the program.
using HidTransferWaitEndHook = void (*)(HidDeviceContext* context, bool read);
void SetHidTransferWaitEndHookForTesting(HidTransferWaitEndHook hook);

bool UnpackHidReport(const std::uint8_t* report, std::uint16_t reportLength, HIDP_REPORT_TYPE reportType,
                     HidReportItem* items, std::uint32_t itemCount, PHIDP_PREPARSED_DATA preparsedData);
