#pragma once
// Declarations of the peer stand-ins' types, for headers that only pass them around.

namespace corvane::peers {
class AudioConfigLibrary;
class AudioMixer;
class DeviceConsole;
class FilterControlDevice;
class HidFilterDriver;
class HookLibrary;
class InMemoryMixer;
class InputSimulationLibrary;
class KeyboardFilterDriver;
class MixerConfLibrary;
struct ConfLibDeviceInfo;
struct InputEvent;
struct UsbSetupPacket;
}  // namespace corvane::peers
