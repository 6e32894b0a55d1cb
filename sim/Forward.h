#pragma once
// Declarations of the simulated hardware's types, for headers that only pass them around.

namespace corvane::sim {

class DeviceMemory;
class FaultInjector;
class ReportScheduler;
class SimHeadset;
class SimHidDevice;
class SimKeyboard;
class SimMouse;
class SimMousePad;
class SimulatedMachine;
class SimVirtualHidDevice;
class VendorProtocolEngine;
struct Fault;
struct SimInterfaceSpec;

}  // namespace corvane::sim
