#pragma once
// Declarations of the shell's types, so headers need not include one another.

class CMainWnd;
class CPrivateFont;
struct DeviceOptionRow;
struct DevicePageRow;
struct UpdateDeviceInfo;
