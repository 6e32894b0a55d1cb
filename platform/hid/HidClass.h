/*
 * Declares the types, status codes and functions through which the program reads HID devices. The
 * usual path is to open an interface, fetch its preparsed data, read HIDP_CAPS for report lengths
 * and array sizes, fetch the button and value caps, and then decode each input report with the
 * HidP_ calls. Preparsed data is released by the caller when decoding is over. The record layouts
 * follow the Windows ones, so the order and width of fields and the reserved gaps must stay as
 * they are.
 */
#pragma once
// The HID class functions the program calls (HidD_ on an open interface handle, HidP_ on the
// parsed descriptor), with the original platform's records and status codes.

#include "platform/os/Win32Types.h"

#include <cstdint>

using USAGE = std::uint16_t;
using PUSAGE = USAGE*;
using USHORT = std::uint16_t;
using UCHAR = std::uint8_t;
using BOOLEAN = std::uint8_t;
using NTSTATUS = std::int32_t;
using CHAR = char;
using PCHAR = char*;

namespace corvane::hid {
// Only declared, so code that includes just this header can pass the pointer around but not look
// inside or delete it.
class PreparsedData;
}
// Opaque to the program; released with HidD_FreePreparsedData.
using PHIDP_PREPARSED_DATA = corvane::hid::PreparsedData*;

#ifndef CORVANE_GUID_DEFINED
#define CORVANE_GUID_DEFINED
// 16 bytes without padding. In text form the first three groups are Data1 to Data3 as numbers and
// the rest is Data4 byte by byte: "88cb-0011..." is stored as 0x88, 0xCB, 0x00, 0x11.
struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
using LPGUID = GUID*;
inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i]) return false;
  }
  return true;
}
#endif

enum HIDP_REPORT_TYPE { HidP_Input = 0, HidP_Output = 1, HidP_Feature = 2 };

// Failure codes do not fit a signed 32-bit value, so the cast wraps them to negatives: 0xC0110001
// becomes -1072627711.
inline constexpr NTSTATUS MakeHidpStatus(std::uint32_t code) { return static_cast<NTSTATUS>(code); }
// Not zero, unlike ERROR_SUCCESS. Compare with this constant; a test such as "status == 0" fails
// on every success.
inline constexpr NTSTATUS HIDP_STATUS_SUCCESS = MakeHidpStatus(0x00110000u);
inline constexpr NTSTATUS HIDP_STATUS_NULL = MakeHidpStatus(0x80110001u);
// Given for a null pointer, one already freed, and one that HidD_GetPreparsedData never returned.
inline constexpr NTSTATUS HIDP_STATUS_INVALID_PREPARSED_DATA = MakeHidpStatus(0xC0110001u);
inline constexpr NTSTATUS HIDP_STATUS_INVALID_REPORT_TYPE = MakeHidpStatus(0xC0110002u);
inline constexpr NTSTATUS HIDP_STATUS_INVALID_REPORT_LENGTH = MakeHidpStatus(0xC0110003u);
// Also the answer of the caps calls when no entry passes the filters.
inline constexpr NTSTATUS HIDP_STATUS_USAGE_NOT_FOUND = MakeHidpStatus(0xC0110004u);
inline constexpr NTSTATUS HIDP_STATUS_VALUE_OUT_OF_RANGE = MakeHidpStatus(0xC0110005u);
inline constexpr NTSTATUS HIDP_STATUS_BAD_LOG_PHY_VALUES = MakeHidpStatus(0xC0110006u);
inline constexpr NTSTATUS HIDP_STATUS_BUFFER_TOO_SMALL = MakeHidpStatus(0xC0110007u);
// Covers missing pointer arguments, such as a null caps or length pointer.
inline constexpr NTSTATUS HIDP_STATUS_INTERNAL_ERROR = MakeHidpStatus(0xC0110008u);
inline constexpr NTSTATUS HIDP_STATUS_INCOMPATIBLE_REPORT_ID = MakeHidpStatus(0xC011000Au);
inline constexpr NTSTATUS HIDP_STATUS_REPORT_DOES_NOT_EXIST = MakeHidpStatus(0xC0110010u);

// With a 4-byte ULONG the fields take 4 + 3 * 2 = 10 bytes and alignment pads the record to 12,
// which is the Size reported.
struct HIDD_ATTRIBUTES {
  ULONG Size;
  USHORT VendorID;
  USHORT ProductID;
  USHORT VersionNumber;
};
using PHIDD_ATTRIBUTES = HIDD_ATTRIBUTES*;

// The report byte lengths count the report id in byte 0, also for a collection without report ids,
// so a report with 8 data bytes has length 9. A length of 0 means the collection has no report of
// that type.
struct HIDP_CAPS {
  USAGE Usage;
  USAGE UsagePage;
  USHORT InputReportByteLength;
  USHORT OutputReportByteLength;
  USHORT FeatureReportByteLength;
  USHORT Reserved[17];
  USHORT NumberLinkCollectionNodes;
  // The Number...ButtonCaps and Number...ValueCaps counts are the array lengths to allocate for
  // HidP_GetButtonCaps and HidP_GetValueCaps of the same report type.
  USHORT NumberInputButtonCaps;
  USHORT NumberInputValueCaps;
  USHORT NumberInputDataIndices;
  USHORT NumberOutputButtonCaps;
  USHORT NumberOutputValueCaps;
  USHORT NumberOutputDataIndices;
  USHORT NumberFeatureButtonCaps;
  USHORT NumberFeatureValueCaps;
  USHORT NumberFeatureDataIndices;
};
using PHIDP_CAPS = HIDP_CAPS*;

struct HIDP_USAGE_RANGE_CAPS {
  USAGE UsageMin, UsageMax;
  USHORT StringMin, StringMax;
  USHORT DesignatorMin, DesignatorMax;
  USHORT DataIndexMin, DataIndexMax;
};
// Overlays HIDP_USAGE_RANGE_CAPS field by field: Usage lies where UsageMin does and DataIndex
// where DataIndexMin does, with reserved fields in place of the maxima.
struct HIDP_USAGE_SINGLE_CAPS {
  USAGE Usage, Reserved1;
  USHORT StringIndex, Reserved2;
  USHORT DesignatorIndex, Reserved3;
  USHORT DataIndex, Reserved4;
};

struct HIDP_BUTTON_CAPS {
  USAGE UsagePage;
  UCHAR ReportID;
  BOOLEAN IsAlias;
  USHORT BitField;
  USHORT LinkCollection;
  USAGE LinkUsage;
  USAGE LinkUsagePage;
  // Selects the union member below: Range when set, otherwise NotRange. Reading NotRange.Usage of
  // a range entry would show only its first usage.
  BOOLEAN IsRange;
  BOOLEAN IsStringRange;
  BOOLEAN IsDesignatorRange;
  BOOLEAN IsAbsolute;
  USHORT ReportCount;
  USHORT Reserved2;
  ULONG Reserved[9];
  union {
    HIDP_USAGE_RANGE_CAPS Range;
    HIDP_USAGE_SINGLE_CAPS NotRange;
  };
};
using PHIDP_BUTTON_CAPS = HIDP_BUTTON_CAPS*;

struct HIDP_VALUE_CAPS {
  USAGE UsagePage;
  UCHAR ReportID;
  BOOLEAN IsAlias;
  USHORT BitField;
  USHORT LinkCollection;
  USAGE LinkUsage;
  USAGE LinkUsagePage;
  BOOLEAN IsRange;
  BOOLEAN IsStringRange;
  BOOLEAN IsDesignatorRange;
  BOOLEAN IsAbsolute;
  BOOLEAN HasNull;
  UCHAR Reserved;
  USHORT BitSize;
  // BitSize is the width of one value and ReportCount the number of values. A count above 1
  // without a range means several values share one usage.
  USHORT ReportCount;
  USHORT Reserved2[5];
  ULONG UnitsExp;
  ULONG Units;
  // The logical limits bound the raw value in the report; the physical ones are the scale it is
  // mapped to. All four are signed.
  LONG LogicalMin, LogicalMax;
  LONG PhysicalMin, PhysicalMax;
  union {
    HIDP_USAGE_RANGE_CAPS Range;
    HIDP_USAGE_SINGLE_CAPS NotRange;
  };
};
using PHIDP_VALUE_CAPS = HIDP_VALUE_CAPS*;

// Link collection 0 in the HidP_ calls below means "any link collection".
inline constexpr USHORT HIDP_LINK_COLLECTION_UNSPECIFIED = 0;

void HidD_GetHidGuid(LPGUID hidGuid);
BOOLEAN HidD_GetAttributes(HANDLE device, PHIDD_ATTRIBUTES attributes);
// On success the caller owns one reference to release: each call gives a separate pointer, and
// each needs its own HidD_FreePreparsedData.
BOOLEAN HidD_GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA* preparsedData);
BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA preparsedData);
// Sends one output report synchronously; the buffer starts with the report id.
BOOLEAN HidD_SetOutputReport(HANDLE device, PVOID report, ULONG reportLength);

NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA preparsedData, PHIDP_CAPS caps);
// A zero usagePage, linkCollection or usage leaves that filter out. buttonCapsLength counts
// entries, not bytes, and must be set to the array's size before every call, because the call
// overwrites it.
NTSTATUS HidP_GetSpecificButtonCaps(HIDP_REPORT_TYPE reportType, USAGE usagePage, USHORT linkCollection, USAGE usage,
                                    PHIDP_BUTTON_CAPS buttonCaps, USHORT* buttonCapsLength,
                                    PHIDP_PREPARSED_DATA preparsedData);
NTSTATUS HidP_GetSpecificValueCaps(HIDP_REPORT_TYPE reportType, USAGE usagePage, USHORT linkCollection, USAGE usage,
                                   PHIDP_VALUE_CAPS valueCaps, USHORT* valueCapsLength,
                                   PHIDP_PREPARSED_DATA preparsedData);
NTSTATUS HidP_GetButtonCaps(HIDP_REPORT_TYPE reportType, PHIDP_BUTTON_CAPS buttonCaps, USHORT* buttonCapsLength,
                            PHIDP_PREPARSED_DATA preparsedData);
NTSTATUS HidP_GetValueCaps(HIDP_REPORT_TYPE reportType, PHIDP_VALUE_CAPS valueCaps, USHORT* valueCapsLength,
                           PHIDP_PREPARSED_DATA preparsedData);
// Usage page 0 counts the buttons of every page.
ULONG HidP_MaxUsageListLength(HIDP_REPORT_TYPE reportType, USAGE usagePage, PHIDP_PREPARSED_DATA preparsedData);
// usageLength must hold the capacity of usageList on entry. HidP_MaxUsageListLength for the same
// type and page gives a capacity that is enough.
NTSTATUS HidP_GetUsages(HIDP_REPORT_TYPE reportType, USAGE usagePage, USHORT linkCollection, PUSAGE usageList,
                        ULONG* usageLength, PHIDP_PREPARSED_DATA preparsedData, PCHAR report, ULONG reportLength);
NTSTATUS HidP_GetUsageValue(HIDP_REPORT_TYPE reportType, USAGE usagePage, USHORT linkCollection, USAGE usage,
                            ULONG* usageValue, PHIDP_PREPARSED_DATA preparsedData, PCHAR report, ULONG reportLength);
// The report passed to the decoding calls starts with its report id, just as it was read from the
// device.
NTSTATUS HidP_GetScaledUsageValue(HIDP_REPORT_TYPE reportType, USAGE usagePage, USHORT linkCollection, USAGE usage,
                                  LONG* usageValue, PHIDP_PREPARSED_DATA preparsedData, PCHAR report,
                                  ULONG reportLength);
