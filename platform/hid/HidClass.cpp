/*
 * Implements the HidD_ calls on open device handles and the HidP_ calls on parsed descriptors.
 * HidD_GetPreparsedData puts a copy of the interface's layout into a registry that owns it, and
 * the program holds only the raw pointer as a key. Each HidP_ call goes through WithPreparsed,
 * which looks that key up and keeps the registry locked shared while PreparsedData does the
 * decoding; HidD_FreePreparsedData needs the lock exclusively, so it waits for running decodes.
 * HidD_ calls other than HidD_GetHidGuid report failure as FALSE plus the last error, while HidP_
 * calls leave the last error alone and, except HidP_MaxUsageListLength, return a status.
 */
#include "platform/hid/HidClass.h"

#include "platform/hid/HidFileObject.h"
#include "platform/hid/InterfaceState.h"
#include "platform/hid/PreparsedData.h"
#include "platform/os/LastError.h"

#include <memory>
#include <shared_mutex>
#include <unordered_map>

using corvane::hid::HidFileObject;
using corvane::hid::PreparsedData;
using corvane::hid::ReportType;

namespace {

// Every PHIDP_PREPARSED_DATA handed out and not yet freed, so a stale or foreign pointer gives a
// status instead of a crash. HidP_ calls hold the lock shared while they decode.
struct PreparsedRegistry {
  std::shared_mutex lock;
  // The key is the address of the object its value owns, so a lookup compares addresses and never
  // reads through the caller's pointer.
  std::unordered_map<PreparsedData*, std::unique_ptr<PreparsedData>> live;
};

PreparsedRegistry& Registry() {
  static PreparsedRegistry registry;
  return registry;
}

// Resolves a handle to a HID file. An unknown handle and a handle to another kind of file both
// give null here, because dynamic_cast turns either into a null pointer, and both set
// ERROR_INVALID_HANDLE; callers need only return FALSE.
corvane::os::RefPtr<HidFileObject> LookupHidFile(HANDLE device) {
  corvane::os::RefPtr<corvane::os::FileObject> file = corvane::os::LookupFile(device);
  auto* hid = dynamic_cast<HidFileObject*>(file.Get());
  if (hid == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return corvane::os::RefPtr<HidFileObject>::Retain(hid);
}

// Runs fn with the live preparsed data, or returns HIDP_STATUS_INVALID_PREPARSED_DATA.
template <typename Fn>
NTSTATUS WithPreparsed(PHIDP_PREPARSED_DATA preparsedData, Fn fn) {
  PreparsedRegistry& registry = Registry();
  // Held until fn returns, so the data cannot be freed under it. fn must therefore not call
  // HidD_GetPreparsedData or HidD_FreePreparsedData, which take this lock exclusively.
  std::shared_lock lock(registry.lock);
  if (preparsedData == nullptr || !registry.live.contains(preparsedData)) return HIDP_STATUS_INVALID_PREPARSED_DATA;
  return fn(*preparsedData);
}

// Returns false and leaves *out unset for a number outside the three report types, which a caller
// can pass by a cast; callers must not read *out then.
bool ToReportType(HIDP_REPORT_TYPE type, ReportType* out) {
  switch (type) {
    case HidP_Input: *out = ReportType::Input; return true;
    case HidP_Output: *out = ReportType::Output; return true;
    case HidP_Feature: *out = ReportType::Feature; return true;
  }
  return false;
}

template <typename Caps>
NTSTATUS CopyCaps(std::span<const Caps> all, USAGE usagePage, USHORT linkCollection, USAGE usage, Caps* out,
                  USHORT* length) {
  // Shared filter and copy for button and value caps. A filter of 0 matches everything, and the
  // filters that are set must all match. *length is the room in out on entry and the number of
  // entries filled on success.
  if (length == nullptr) return HIDP_STATUS_INTERNAL_ERROR;
  USHORT found = 0;
  for (const Caps& caps : all) {
    if (usagePage != 0 && caps.UsagePage != usagePage) continue;
    if (linkCollection != 0 && caps.LinkCollection != linkCollection) continue;
    if (usage != 0) {
      // A range entry matches any usage from UsageMin to UsageMax, both included: for 1..5, usage
      // 5 hits and 6 does not. IsRange also decides which union member may be read.
      const bool hit = caps.IsRange ? (usage >= caps.Range.UsageMin && usage <= caps.Range.UsageMax)
                                    : usage == caps.NotRange.Usage;
      if (!hit) continue;
    }
    // Counting goes on past the end of out, so that an array that is too small can be told from
    // one that fits exactly.
    if (found < *length && out != nullptr) out[found] = caps;
    ++found;
  }
  // With three matches and room for two, two entries are copied, *length stays 2 and the result is
  // HIDP_STATUS_BUFFER_TOO_SMALL. With room for five, *length becomes 3. With no match *length
  // becomes 0, even though the call then fails.
  const bool fits = found <= *length;
  *length = fits ? found : *length;
  if (found == 0) return HIDP_STATUS_USAGE_NOT_FOUND;
  return fits ? HIDP_STATUS_SUCCESS : HIDP_STATUS_BUFFER_TOO_SMALL;
}

// A null report becomes an empty span whatever length came with it, so the decoder never gets a
// null pointer paired with a non-zero size.
std::span<const std::uint8_t> ReportBytes(PCHAR report, ULONG length) {
  if (report == nullptr) return {};
  return {reinterpret_cast<const std::uint8_t*>(report), length};
}

}  // namespace

// Gives the same GUID that MakeInterfacePath puts at the end of every path. A null pointer is
// ignored.
void HidD_GetHidGuid(LPGUID hidGuid) {
  if (hidGuid == nullptr) return;
  *hidGuid = GUID{0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
}

// Checks run in a fixed order that decides the last error: handle, then output pointer, then
// connection. The ids come from the interface's description, not from a request to the device.
BOOLEAN HidD_GetAttributes(HANDLE device, PHIDD_ATTRIBUTES attributes) {
  auto file = LookupHidFile(device);
  if (!file) return FALSE;
  if (attributes == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!file->IsConnected()) {
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return FALSE;
  }
  const auto& description = file->State()->Interface()->Description();
  // Size is filled in here; what the caller put there is not looked at.
  attributes->Size = sizeof(HIDD_ATTRIBUTES);
  attributes->VendorID = description.vendorId;
  attributes->ProductID = description.productId;
  attributes->VersionNumber = description.versionNumber;
  return TRUE;
}

BOOLEAN HidD_GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA* preparsedData) {
  auto file = LookupHidFile(device);
  if (!file) return FALSE;
  if (preparsedData == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!file->IsConnected()) {
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return FALSE;
  }
  // Each caller gets its own copy, freed on its own, as the original platform allocates one per call.
  auto copy = std::make_unique<PreparsedData>(*file->State()->Layout());
  // Read before the move below, which leaves copy null. The copy is made before the lock is taken,
  // so decodes on other threads wait only for the insertion.
  PreparsedData* raw = copy.get();
  PreparsedRegistry& registry = Registry();
  std::unique_lock lock(registry.lock);
  // From here the registry owns the copy until HidD_FreePreparsedData, even if the device handle
  // is closed first.
  registry.live.emplace(raw, std::move(copy));
  *preparsedData = raw;
  return TRUE;
}

// Null, an unknown pointer and a second free of the same pointer are not in the registry, so they
// fail with ERROR_INVALID_PARAMETER and nothing is deleted.
BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA preparsedData) {
  PreparsedRegistry& registry = Registry();
  std::unique_ptr<PreparsedData> freed;
  {
    std::unique_lock lock(registry.lock);
    auto it = registry.live.find(preparsedData);
    if (it == registry.live.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // Moved out of the map so that the destructor runs at the end of the function, after the lock
    // is released.
    freed = std::move(it->second);
    registry.live.erase(it);
  }
  return TRUE;
}

BOOLEAN HidD_SetOutputReport(HANDLE device, PVOID report, ULONG reportLength) {
  auto file = LookupHidFile(device);
  if (!file) return FALSE;
  if (report == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!file->CanWrite()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  const DWORD error = file->SendOutputReport({static_cast<const std::uint8_t*>(report), reportLength});
  // Set on success too, so the last error becomes ERROR_SUCCESS; the other HidD_ calls leave it
  // untouched when they succeed.
  SetLastError(error);
  return error == ERROR_SUCCESS ? TRUE : FALSE;
}

// The preparsed pointer is checked first, so a stale one gives HIDP_STATUS_INVALID_PREPARSED_DATA
// even when caps is null as well.
NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA preparsedData, PHIDP_CAPS caps) {
  return WithPreparsed(preparsedData, [&](const PreparsedData& data) {
    if (caps == nullptr) return HIDP_STATUS_INTERNAL_ERROR;
    *caps = data.Caps();
    return HIDP_STATUS_SUCCESS;
  });
}

NTSTATUS HidP_GetSpecificButtonCaps(HIDP_REPORT_TYPE reportType, USAGE usagePage, USHORT linkCollection, USAGE usage,
                                    PHIDP_BUTTON_CAPS buttonCaps, USHORT* buttonCapsLength,
                                    PHIDP_PREPARSED_DATA preparsedData) {
  return WithPreparsed(preparsedData, [&](const PreparsedData& data) {
    ReportType type;
    if (!ToReportType(reportType, &type)) return HIDP_STATUS_INVALID_REPORT_TYPE;
    // The caps lists are kept per report type, so a usage that exists only in output reports is
    // not found when asked for as input.
    return CopyCaps(data.ButtonCaps(type), usagePage, linkCollection, usage, buttonCaps, buttonCapsLength);
  });
}

NTSTATUS HidP_GetSpecificValueCaps(HIDP_REPORT_TYPE reportType, USAGE usagePage, USHORT linkCollection, USAGE usage,
                                   PHIDP_VALUE_CAPS valueCaps, USHORT* valueCapsLength,
                                   PHIDP_PREPARSED_DATA preparsedData) {
  return WithPreparsed(preparsedData, [&](const PreparsedData& data) {
    ReportType type;
    if (!ToReportType(reportType, &type)) return HIDP_STATUS_INVALID_REPORT_TYPE;
    return CopyCaps(data.ValueCaps(type), usagePage, linkCollection, usage, valueCaps, valueCapsLength);
  });
}

NTSTATUS HidP_GetButtonCaps(HIDP_REPORT_TYPE reportType, PHIDP_BUTTON_CAPS buttonCaps, USHORT* buttonCapsLength,
                            PHIDP_PREPARSED_DATA preparsedData) {
  // Three zero filters select every button entry. A collection without buttons of this type
  // therefore gives HIDP_STATUS_USAGE_NOT_FOUND and a length of 0, not success.
  return HidP_GetSpecificButtonCaps(reportType, 0, 0, 0, buttonCaps, buttonCapsLength, preparsedData);
}

NTSTATUS HidP_GetValueCaps(HIDP_REPORT_TYPE reportType, PHIDP_VALUE_CAPS valueCaps, USHORT* valueCapsLength,
                           PHIDP_PREPARSED_DATA preparsedData) {
  return HidP_GetSpecificValueCaps(reportType, 0, 0, 0, valueCaps, valueCapsLength, preparsedData);
}

// Returns a count where its neighbours return a status. Dead preparsed data and an unknown report
// type both come back as 0, which a caller cannot tell from a collection without buttons.
ULONG HidP_MaxUsageListLength(HIDP_REPORT_TYPE reportType, USAGE usagePage, PHIDP_PREPARSED_DATA preparsedData) {
  ULONG length = 0;
  WithPreparsed(preparsedData, [&](const PreparsedData& data) {
    ReportType type;
    if (ToReportType(reportType, &type)) length = data.MaxUsageListLength(type, usagePage);
    return HIDP_STATUS_SUCCESS;
  });
  return length;
}

NTSTATUS HidP_GetUsages(HIDP_REPORT_TYPE reportType, USAGE usagePage, USHORT linkCollection, PUSAGE usageList,
                        ULONG* usageLength, PHIDP_PREPARSED_DATA preparsedData, PCHAR report, ULONG reportLength) {
  return WithPreparsed(preparsedData, [&](const PreparsedData& data) {
    ReportType type;
    if (!ToReportType(reportType, &type)) return HIDP_STATUS_INVALID_REPORT_TYPE;
    // A null list is accepted only with a capacity of 0, which makes an empty span below.
    if (usageLength == nullptr || (usageList == nullptr && *usageLength != 0)) return HIDP_STATUS_INTERNAL_ERROR;
    // The capacity is copied into the span before the call, so writing the result through the same
    // usageLength cannot change the bounds of the list.
    return data.GetUsages(type, usagePage, linkCollection, {usageList, *usageLength}, usageLength,
                          ReportBytes(report, reportLength));
  });
}

NTSTATUS HidP_GetUsageValue(HIDP_REPORT_TYPE reportType, USAGE usagePage, USHORT linkCollection, USAGE usage,
                            ULONG* usageValue, PHIDP_PREPARSED_DATA preparsedData, PCHAR report, ULONG reportLength) {
  return WithPreparsed(preparsedData, [&](const PreparsedData& data) {
    ReportType type;
    if (!ToReportType(reportType, &type)) return HIDP_STATUS_INVALID_REPORT_TYPE;
    return data.GetUsageValue(type, usagePage, linkCollection, usage, usageValue, ReportBytes(report, reportLength));
  });
}

// Differs from HidP_GetUsageValue in its signed result, since a value scaled to physical units can
// be below zero.
NTSTATUS HidP_GetScaledUsageValue(HIDP_REPORT_TYPE reportType, USAGE usagePage, USHORT linkCollection, USAGE usage,
                                  LONG* usageValue, PHIDP_PREPARSED_DATA preparsedData, PCHAR report,
                                  ULONG reportLength) {
  return WithPreparsed(preparsedData, [&](const PreparsedData& data) {
    ReportType type;
    if (!ToReportType(reportType, &type)) return HIDP_STATUS_INVALID_REPORT_TYPE;
    return data.GetScaledUsageValue(type, usagePage, linkCollection, usage, usageValue,
                                    ReportBytes(report, reportLength));
  });
}
