/*
 * Builds the fixed tables that tie a device's USB identifiers to its device-bar row, its page and
 * its update product. Small helpers fill in the columns that are equal in all rows, so each table
 * lists just what differs. A lookup goes from identifiers to a row of DeviceTypeOptionTable, and
 * that row number then indexes DevicePageTable, so the two must keep the same order.
 */
#include "shell/DeviceTables.h"

#include "device/DeviceKind.h"
#include "shell/ProgramVersion.h"

#include <string>

namespace {

// The usage is 1 in all rows; interfaces are told apart by the other columns.
HidInterfaceRecord Interface(std::uint16_t vid, std::uint16_t pid, std::uint16_t mi, std::uint16_t col,
                             std::uint16_t kind, std::uint16_t subkind, std::uint16_t usagePage) {
  HidInterfaceRecord record;
  record.vendorId = vid;
  record.productId = pid;
  record.interfaceNumber = mi;
  record.collectionNumber = col;
  record.kind = kind;
  record.subkind = subkind;
  record.usagePage = usagePage;
  record.usage = 1;
  return record;
}

// The closing 0 is the subkind, so a lookup with another subkind finds no row.
DeviceOptionRow Option(const wchar_t* typeName, std::int32_t profileIndex, std::int32_t vid, std::int32_t pid,
                       std::int32_t kind) {
  return DeviceOptionRow{L"XML\\CustomControlXML\\DeviceOption.xml",
                         L"tab_header_device",
                         L"device_power_switch",
                         typeName,
                         profileIndex,
                         vid,
                         pid,
                         kind,
                         0};
}

// Sets the power value to 0 and the preview LED index to -1 for all pages.
DevicePageRow Page(std::int32_t ledCount, std::int32_t keyCount, const wchar_t* pageXml) {
  return DevicePageRow{ledCount, keyCount, 0, -1, pageXml, L"qorix_light"};
}

// Device rows pass an empty version; the application's row calls ProgramVersion() while the table
// is built, before main.
UpdateDeviceInfo Product(std::int32_t type, const wchar_t* project, const wchar_t* model, const wchar_t* model2,
                         std::wstring version) {
  return UpdateDeviceInfo{type, 1, 0, L"QORIX", project, model, model2, version};
}

}  // namespace

// The array bound is fixed in the header. Too many rows do not compile, but too few do and leave
// blank ones at the end, so change the count together with the rows.
const HidInterfaceRecord HidInterfaceTable[kHidInterfaceTableCount] = {
    Interface(0x3938, 0x1174, 1, 1, DeviceKind::kKeyboard, 0, 0xFF00),     // keyboard, command interface
    Interface(0x3938, 0x1174, 1, 3, DeviceKind::kKeyboard, 0xFF, 0x000C),  // keyboard, event interface
    Interface(0x320F, 0x2003, 1, 1, DeviceKind::kMouse, 0, 0xFF00),     // mouse, command interface
    Interface(0x320F, 0x2003, 1, 3, DeviceKind::kMouse, 0xFF, 0x000C),  // mouse, event interface
    Interface(0x0000, 0x0000, 1, 1, DeviceKind::kMousePad, 0, 0xFF00),     // mouse pad, command interface
    Interface(0x0000, 0x0000, 1, 3, DeviceKind::kMousePad, 0xFF, 0x000C),  // mouse pad, event interface
    Interface(0x0D8C, 0x01DA, 3, 0, DeviceKind::kHeadset, 0, 0x000C),     // headset, command interface
};
const int HidInterfaceTableCount = kHidInterfaceTableCount;

// The number after the type name is the profile index, not the row: the mouse is row 0 with index
// 1, the keyboard row 1 with index 0. Identifiers must agree with HidInterfaceTable.
const DeviceOptionRow DeviceTypeOptionTable[kDeviceTypeOptionTableCount] = {
    Option(L"mouse", 1, 0x320F, 0x2003, DeviceKind::kMouse),
    Option(L"keyboard", 0, 0x3938, 0x1174, DeviceKind::kKeyboard),
    Option(L"MousePad", 2, 0x0000, 0x0000, DeviceKind::kMousePad),
    Option(L"HD", 3, 0x0D8C, 0x01DA, DeviceKind::kHeadset),
};
const int DeviceTypeOptionTableCount = kDeviceTypeOptionTableCount;

// The first two numbers are LEDs and keys; the mouse pad and headset have no keys.
const DevicePageRow DevicePageTable[kDeviceTypeOptionTableCount] = {
    Page(6, 16, L"XML\\DeviceXml\\mousedevice.xml"),
    Page(126, 126, L"XML\\DeviceXml\\keyboarddevice.xml"),
    Page(15, 0, L"XML\\DeviceXml\\mousepaddevice.xml"),
    Page(13, 0, L"XML\\DeviceXml\\hs6533device.xml"),
};

// Row k belongs to device-bar item k; the last row is the application itself.
const UpdateDeviceInfo FirmwareCatalogTable[kFirmwareCatalogTableCount] = {
    Product(1, L"Fenwold", L"Q204-1", L"Q204-1", L""),
    Product(1, L"Garroway", L"Tessel", L"Tessel", L""),
    Product(2, L"Hollinmere", L"Corrib", L"Corrib", L""),
    Product(0, L"ALL", L"Corrib_Vardo_Tessel", L"AP", L"V" + std::wstring(ProgramVersion())),
};
const int FirmwareCatalogTableCount = kFirmwareCatalogTableCount;

// Identifiers 0x3938, 0x1174, the keyboard kind and subkind 0 give row 1, whose page is the
// keyboard's; subkind 0xFF gives -1. Callers must test for -1 before indexing.
int FindDeviceTypeOptionRow(std::int32_t vid, std::int32_t pid, std::int32_t kind, std::int32_t subkind) {
  for (int row = 0; row < DeviceTypeOptionTableCount; ++row) {
    const DeviceOptionRow& option = DeviceTypeOptionTable[row];
    if (option.vid == vid && option.pid == pid && option.kind == kind && option.subkind == subkind) {
      return row;
    }
  }
  return -1;
}
