#pragma once
// Mou_Vantor3's driver-wide state, the device extension of its filter devices and its identity
// nodes. One instance of the state lives for the time the driver is loaded.

#include "driver/MouFiltrControl.h"
#include "platform/kernel/KernelEvent.h"
#include "platform/kernel/MouseContracts.h"
#include "platform/kernel/NtTypes.h"
#include "platform/kernel/Pool.h"
#include "platform/kernel/RemoveLock.h"
#include "platform/kernel/SpinLock.h"
#include "platform/kernel/WdmTypes.h"

inline constexpr ULONG kMouseFilterPoolTag = PoolTag("MFlt");

struct MOUSE_FILTER_EXTENSION {
  PDEVICE_OBJECT SelfDevice;
  PDEVICE_OBJECT PhysicalDevice;
  PDEVICE_OBJECT LowerDevice;
  CONNECT_DATA ClassConnection;  // written under IdentityLock
  PVOID ChainedIsrContext;
  PI8042_MOUSE_ISR ChainedIsrHook;
  DEVICE_IDENTITY Identity;
  // The driver's own list of attached filter devices (under IdentityLock); injection and node
  // counting walk it instead of the driver object's device list, which changes under them.
  LIST_ENTRY AttachedLinks;
  BOOLEAN InAttachedList;
  // Held across an injected packet so removal waits until the class callback returned.
  IO_REMOVE_LOCK RemoveLock;
};

struct IDENTITY_NODE {
  LIST_ENTRY Links;
  DEVICE_IDENTITY Pattern;
  BUTTON_MAP_ENTRY* MapTable;
  ULONG MapCount;
  ULONG DeviceCount;
  PKEVENT Event1;
  PKEVENT Event2;
};

struct MOUSE_FILTER_GLOBALS {
  PDRIVER_OBJECT DriverObject;

  BUTTON_MAP_ENTRY* GlobalMapTable;
  ULONG GlobalMapCount;
  KSPIN_LOCK GlobalMapLock;

  PDEVICE_OBJECT ControlDevice;
  BOOLEAN LinkCreated;
  LONG AttachedDeviceCount;

  // Under IdentityLock.
  KSPIN_LOCK IdentityLock;
  PKEVENT GlobalEvent1;
  PKEVENT GlobalEvent2;
  LIST_ENTRY IdentityList;
  ULONG IdentityNodeCount;
  DEVICE_IDENTITY Selection;
  LIST_ENTRY AttachedList;

  // The motion group, under MotionLock.
  KSPIN_LOCK MotionLock;
  double SpeedScale;
  double CarryX;
  double CarryY;
  double ReportRate;
  double RateAccumulator;
  LONG HeldBackX;
  LONG HeldBackY;
  MOUSE_INPUT_DATA PreviousPacket;
  // Counts every change of the group, so a packet the class refused is undone only when
  // nothing changed the group after it.
  ULONG64 MotionGeneration;
};

extern MOUSE_FILTER_GLOBALS g_MouseFilter;

inline MOUSE_FILTER_EXTENSION* FilterExtension(PDEVICE_OBJECT device) {
  return static_cast<MOUSE_FILTER_EXTENSION*>(device->DeviceExtension);
}

inline bool IsControlDevice(PDEVICE_OBJECT device) { return device == g_MouseFilter.ControlDevice; }

// An entry holds an event when it asked for one and the reference succeeded.
inline bool EntryHoldsEvent(const BUTTON_MAP_ENTRY& entry) { return entry.HasEvent != 0 && entry.EventStatus >= 0; }

inline PKEVENT EntryEvent(const BUTTON_MAP_ENTRY& entry) {
  return reinterpret_cast<PKEVENT>(static_cast<ULONG_PTR>(entry.Event));
}

// Drops the event references of a table and frees it (any IRQL up to DISPATCH_LEVEL).
void ReleaseButtonMapTable(BUTTON_MAP_ENTRY* table, ULONG count);
