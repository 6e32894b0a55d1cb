#pragma once
// Declarations of the kernel layer's types, for headers that only pass them along.

struct DRIVER_OBJECT;
struct DEVICE_OBJECT;
struct IRP;
struct IO_STACK_LOCATION;
struct KEVENT;
struct MOUSE_INPUT_DATA;
struct CONNECT_DATA;
struct IO_REMOVE_LOCK;

namespace corvane::kernel {
class DriverHost;
class IoManager;
class IrpTracker;
class KernelMachine;
class MouseStack;
class ObjectManager;
class PoolTracker;
class SecurityDescriptor;
class SimulatedBus;
class SimulatedMouseClass;
class SimulatedMousePort;
class UserBridge;
struct DevicePrivate;
struct IrpPrivate;
struct Token;
}  // namespace corvane::kernel
