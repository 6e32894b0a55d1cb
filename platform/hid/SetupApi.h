#pragma once
// SetupAPI device-interface enumeration of present HID interfaces. A device information set is a
// snapshot of the bus taken at SetupDiGetClassDevsW, in the bus's stable order.

#include "platform/hid/HidClass.h"
#include "platform/os/Win32Handles.h"

#include <cstddef>

using HDEVINFO = void*;

inline constexpr DWORD DIGCF_DEFAULT = 0x01;
inline constexpr DWORD DIGCF_PRESENT = 0x02;
inline constexpr DWORD DIGCF_ALLCLASSES = 0x04;
inline constexpr DWORD DIGCF_PROFILE = 0x08;
inline constexpr DWORD DIGCF_DEVICEINTERFACE = 0x10;
inline constexpr DWORD SPINT_ACTIVE = 0x1;

struct SP_DEVINFO_DATA {
  DWORD cbSize;
  GUID ClassGuid;
  DWORD DevInst;
  ULONG_PTR Reserved;
};
using PSP_DEVINFO_DATA = SP_DEVINFO_DATA*;

struct SP_DEVICE_INTERFACE_DATA {
  DWORD cbSize;
  GUID InterfaceClassGuid;
  DWORD Flags;
  ULONG_PTR Reserved;
};
using PSP_DEVICE_INTERFACE_DATA = SP_DEVICE_INTERFACE_DATA*;

// Allocated by the caller at the size the query gives; DevicePath runs past the declared array.
struct SP_DEVICE_INTERFACE_DETAIL_DATA_W {
  DWORD cbSize;  // set to sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) by the caller
  WCHAR DevicePath[1];
};
using PSP_DEVICE_INTERFACE_DETAIL_DATA_W = SP_DEVICE_INTERFACE_DETAIL_DATA_W*;

HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, LPCWSTR enumerator, HWND parent, DWORD flags);
BOOL SetupDiEnumDeviceInterfaces(HDEVINFO deviceInfoSet, PSP_DEVINFO_DATA deviceInfoData, const GUID* interfaceClassGuid,
                                 DWORD memberIndex, PSP_DEVICE_INTERFACE_DATA deviceInterfaceData);
BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO deviceInfoSet, PSP_DEVICE_INTERFACE_DATA deviceInterfaceData,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_W deviceInterfaceDetailData,
                                      DWORD deviceInterfaceDetailDataSize, DWORD* requiredSize,
                                      PSP_DEVINFO_DATA deviceInfoData);
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO deviceInfoSet);

namespace corvane::hid {
// Tests of enumeration callers: SetupDiEnumDeviceInterfaces fails with error for that member
// index of every set (until cleared), as a device that vanishes mid-enumeration does.
void InjectEnumerationError(DWORD memberIndex, DWORD error);
void ClearEnumerationErrors();
}  // namespace corvane::hid
