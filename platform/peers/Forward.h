#pragma once
// Declarations of the peer stand-ins' types, for headers that only pass them around.

namespace corvane::peers {
class AudioConfigLibrary;
class DeviceConsole;
class FilterControlDevice;
class HidFilterDriver;
class HookLibrary;
class InputSimulationLibrary;
class KeyboardFilterDriver;
struct ConfLibDeviceInfo;
struct InputEvent;
struct UsbSetupPacket;
}  // namespace corvane::peers
