/*
 * Answers the control requests of the mouse filter: it injects packets, sets button maps and
 * events, selects which mice these apply to, and sets speed and report rate.
 * MouseFilterControlIoctl unpacks the IRP, Dispatch checks its lengths against a table and calls
 * one handler, and the reply completes the IRP. A selection persists in g_MouseFilter, so a client
 * selects a device before it sets events or a map. IdentityLock guards the selection, identity
 * nodes and device list, GlobalMapLock the global map, and MotionLock the speed and rate values.
 */
#include "driver/MouseFilterControl.h"

#include "driver/MouseFilterDriver.h"
#include "driver/MouseFilterIdentity.h"
#include "platform/kernel/Irp.h"
#include "platform/kernel/Irql.h"
#include "platform/kernel/ObjectManager.h"

#include <cmath>
#include <cstring>

namespace {

// Input and output share one buffer, so a handler must read its input before it writes a result.
struct Request {
  ULONG code;
  ULONG inLength;
  ULONG outLength;
  unsigned char* buffer;  // the system buffer: input in, output out
  KPROCESSOR_MODE mode;
};

struct Reply {
  NTSTATUS status;
  ULONG_PTR information;
};

// On success the caller owns one reference and must give it back with ObDereferenceObject. The
// type argument refuses handles to anything but events, and mode decides whether access is checked
// as for a user caller.
PKEVENT ReferenceEvent(std::uint64_t handle, KPROCESSOR_MODE mode, NTSTATUS* status) {
  PVOID object = nullptr;
  *status = ObReferenceObjectByHandle(reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(handle)), EVENT_ALL_ACCESS,
                                      *ExEventObjectType, mode, &object, nullptr);
  return NT_SUCCESS(*status) ? static_cast<PKEVENT>(object) : nullptr;
}

// Copies the identity under the lock so that its fields belong together. Must not be called with
// IdentityLock held: spin locks are not recursive, and it would deadlock.
DEVICE_IDENTITY ReadSelection() {
  KIRQL irql;
  KeAcquireSpinLock(&g_MouseFilter.IdentityLock, &irql);
  const DEVICE_IDENTITY selection = g_MouseFilter.Selection;
  KeReleaseSpinLock(&g_MouseFilter.IdentityLock, irql);
  return selection;
}

// Copies bytes because the buffer may not be aligned for a double. Dispatch has already checked
// the length.
double ReadDouble(const Request& r) {
  double value;
  std::memcpy(&value, r.buffer, sizeof value);
  return value;
}

Reply Inject(const Request& r) {
  INJECT_PACKET in;
  std::memcpy(&in, r.buffer, sizeof in);
  MOUSE_INPUT_DATA packet{};
  packet.UnitId = 0xFB;
  packet.Flags = in.Flags;
  packet.ButtonFlags = in.ButtonFlags;
  packet.ButtonData = in.ButtonData;
  packet.LastX = in.LastX;
  packet.LastY = in.LastY;

  // Pick the newest connected device under the lock and keep it from going away while its class
  // callback runs.
  MOUSE_FILTER_EXTENSION* target = nullptr;
  CONNECT_DATA connection{};
  KIRQL irql;
  KeAcquireSpinLock(&g_MouseFilter.IdentityLock, &irql);
  for (PLIST_ENTRY link = g_MouseFilter.AttachedList.Flink; link != &g_MouseFilter.AttachedList; link = link->Flink) {
    auto* ext = CONTAINING_RECORD(link, MOUSE_FILTER_EXTENSION, AttachedLinks);
    // Passes over a device that has no class driver connected yet.
    if (ext->ClassConnection.ClassService == nullptr) continue;
    // Fails once removal of the device has begun. The packet's address serves as the tag, and the
    // release below must use the same one.
    if (!NT_SUCCESS(IoAcquireRemoveLock(&ext->RemoveLock, &packet))) continue;
    target = ext;
    // Copied under the lock because the callback is called after the lock is released.
    connection = ext->ClassConnection;
    break;
  }
  KeReleaseSpinLock(&g_MouseFilter.IdentityLock, irql);
  if (target == nullptr) return {STATUS_UNSUCCESSFUL, 0};

  KIRQL old;
  // Class service callbacks expect to run at DISPATCH_LEVEL, as they do when a port driver calls
  // them from its DPC.
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  ULONG consumed = 0;
  // The end pointer lies one past the last packet, so this passes exactly one.
  reinterpret_cast<PSERVICE_CALLBACK_ROUTINE>(connection.ClassService)(connection.ClassDeviceObject, &packet,
                                                                       &packet + 1, &consumed);
  KeLowerIrql(old);
  // From here on the device may be removed, so target must not be used again.
  IoReleaseRemoveLock(&target->RemoveLock, &packet);
  return {STATUS_SUCCESS, 0};
}

// Puts an event into slot 1 or 2 of the current selection and returns how many devices that
// selection covers. The handle is referenced before the spin lock is taken, because that call
// needs PASSIVE_LEVEL. The slot owns its reference until a later call replaces it.
Reply SetEvent(const Request& r, int slot) {
  std::uint64_t handle;
  std::memcpy(&handle, r.buffer, sizeof handle);
  NTSTATUS referenceStatus;
  // A handle that cannot be referenced empties the slot; that is not an error.
  PKEVENT event = ReferenceEvent(handle, r.mode, &referenceStatus);
  KIRQL irql;
  KeAcquireSpinLock(&g_MouseFilter.IdentityLock, &irql);
  PKEVENT* target = nullptr;
  ULONG count = 0;
  if (g_MouseFilter.Selection.Bus == kBusGlobal) {
    target = slot == 1 ? &g_MouseFilter.GlobalEvent1 : &g_MouseFilter.GlobalEvent2;
    // Exchanging 0 for 0 changes nothing; it is an atomic read of the count.
    count = static_cast<ULONG>(InterlockedCompareExchange(&g_MouseFilter.AttachedDeviceCount, 0, 0));
  } else if (IDENTITY_NODE* node = FindIdentityNodeLocked(g_MouseFilter.Selection)) {
    target = slot == 1 ? &node->Event1 : &node->Event2;
    count = node->DeviceCount;
  }
  // No node matches the selection, so no slot can own the new reference and it is given back.
  if (target == nullptr) {
    KeReleaseSpinLock(&g_MouseFilter.IdentityLock, irql);
    if (event != nullptr) ObDereferenceObject(event);
    return {STATUS_UNSUCCESSFUL, 0};
  }
  if (*target != nullptr) ObDereferenceObject(*target);
  *target = event;
  KeReleaseSpinLock(&g_MouseFilter.IdentityLock, irql);
  // Overwrites the first four bytes of the handle, which has been read by now.
  std::memcpy(r.buffer, &count, sizeof count);
  return {STATUS_SUCCESS, sizeof count};
}

// Makes an identity the target of later event and map requests. One that already has a node reuses
// it, with its events and map intact; a new one gets an empty node, up to kMaxIdentityNodes.
Reply SelectDevice(const Request& r) {
  DEVICE_IDENTITY selection;
  std::memcpy(&selection, r.buffer, sizeof selection);
  NTSTATUS status = STATUS_SUCCESS;
  KIRQL irql;
  KeAcquireSpinLock(&g_MouseFilter.IdentityLock, &irql);
  if (FindIdentityNodeLocked(selection) != nullptr) {
    g_MouseFilter.Selection = selection;
  } else if (g_MouseFilter.IdentityNodeCount >= kMaxIdentityNodes) {
    // Refused before it takes effect: the earlier selection still addresses what it did.
    status = STATUS_INSUFFICIENT_RESOURCES;
  } else {
    g_MouseFilter.Selection = selection;
    // Nonpaged because nodes are used while a spin lock is held, where a page fault is not
    // allowed.
    auto* node = static_cast<IDENTITY_NODE*>(ExAllocatePoolWithTag(NonPagedPoolNx, sizeof(IDENTITY_NODE), kMouseFilterPoolTag));
    if (node == nullptr) {
      status = STATUS_UNSUCCESSFUL;
    } else {
      *node = IDENTITY_NODE{};
      node->Pattern = selection;
      // Counted under the same lock that adds the node, so the attached list cannot change between
      // the two steps.
      node->DeviceCount = CountDevicesForNewNodeLocked(*node);
      InsertTailList(&g_MouseFilter.IdentityList, &node->Links);
      ++g_MouseFilter.IdentityNodeCount;
    }
  }
  KeReleaseSpinLock(&g_MouseFilter.IdentityLock, irql);
  return {status, 0};
}

Reply SetSpeed(const Request& r) {
  const double scale = ReadDouble(r);
  // A scale has a meaning for every finite positive value; NaN, infinities, zero and below none.
  if (!std::isfinite(scale) || !(scale > 0.0)) return {STATUS_INVALID_PARAMETER, 0};
  KIRQL irql;
  KeAcquireSpinLock(&g_MouseFilter.MotionLock, &irql);
  g_MouseFilter.SpeedScale = scale;
  // Carries gathered under the old scale are dropped, so they do not mix with motion under the new
  // one.
  g_MouseFilter.CarryX = 0.0;
  g_MouseFilter.CarryY = 0.0;
  ++g_MouseFilter.MotionGeneration;
  KeReleaseSpinLock(&g_MouseFilter.MotionLock, irql);
  return {STATUS_SUCCESS, 0};
}

Reply SetRate(const Request& r) {
  const double rate = ReadDouble(r);
  // Every finite rate means something: at or below 0, or from 1 up, nothing is thinned.
  if (!std::isfinite(rate)) return {STATUS_INVALID_PARAMETER, 0};
  KIRQL irql;
  KeAcquireSpinLock(&g_MouseFilter.MotionLock, &irql);
  g_MouseFilter.ReportRate = rate;
  // The accumulator restarts at the new rate, and motion held back under the old one is discarded.
  g_MouseFilter.RateAccumulator = rate;
  g_MouseFilter.HeldBackX = 0;
  g_MouseFilter.HeldBackY = 0;
  // Moves on with each accepted speed or rate, under the same lock as the values themselves.
  ++g_MouseFilter.MotionGeneration;
  KeReleaseSpinLock(&g_MouseFilter.MotionLock, irql);
  return {STATUS_SUCCESS, 0};
}

// field must point at a value guarded by MotionLock. It is copied under the lock, and the reply
// buffer is written after the release.
Reply GetMotionValue(const Request& r, const double* field) {
  KIRQL irql;
  KeAcquireSpinLock(&g_MouseFilter.MotionLock, &irql);
  const double value = *field;
  KeReleaseSpinLock(&g_MouseFilter.MotionLock, irql);
  std::memcpy(r.buffer, &value, sizeof value);
  return {STATUS_SUCCESS, sizeof value};
}

// The least input and output lengths of a request. Handlers rely on them and do not check lengths
// again.
struct CodeRule {
  ULONG code;
  ULONG minIn;
  ULONG minOut;
};

// A new request needs a row here as well as a case in Dispatch; without the row it is refused as
// an invalid device request. The button map row asks for no input because an empty map is valid.
constexpr CodeRule kRules[] = {
    {IOCTL_MOUFILTR_NOP, 0, 0},
    {IOCTL_MOUFILTR_INJECT, kInjectPacketSize, 0},
    {IOCTL_MOUFILTR_SET_EVENT1, kEventHandleInputSize, kDeviceCountOutputSize},
    {IOCTL_MOUFILTR_SET_BUTTON_MAP, 0, 0},
    {IOCTL_MOUFILTR_SET_EVENT2, kEventHandleInputSize, kDeviceCountOutputSize},
    {IOCTL_MOUFILTR_SELECT_DEVICE, kDeviceIdentitySize, 0},
    {IOCTL_MOUFILTR_SET_SPEED, kDoubleValueSize, 0},
    {IOCTL_MOUFILTR_GET_SPEED, 0, kDoubleValueSize},
    {IOCTL_MOUFILTR_SET_RATE, kDoubleValueSize, 0},
    {IOCTL_MOUFILTR_GET_RATE, 0, kDoubleValueSize},
};

Reply Dispatch(const Request& r) {
  const CodeRule* rule = nullptr;
  for (const CodeRule& candidate : kRules) {
    if (candidate.code == r.code) rule = &candidate;
  }
  if (rule == nullptr) return {STATUS_INVALID_DEVICE_REQUEST, 0};
  // Longer buffers are accepted; only shorter ones are refused.
  if (r.inLength < rule->minIn || r.outLength < rule->minOut) return {STATUS_INVALID_PARAMETER, 0};
  // A request with no data may arrive without a buffer, so null is refused only where the rule
  // asks for bytes.
  if ((rule->minIn > 0 || rule->minOut > 0) && r.buffer == nullptr) return {STATUS_INVALID_PARAMETER, 0};
  switch (r.code) {
    case IOCTL_MOUFILTR_NOP: return {STATUS_SUCCESS, 0};
    case IOCTL_MOUFILTR_INJECT: return Inject(r);
    case IOCTL_MOUFILTR_SET_EVENT1: return SetEvent(r, 1);
    case IOCTL_MOUFILTR_SET_EVENT2: return SetEvent(r, 2);
    case IOCTL_MOUFILTR_SET_BUTTON_MAP: {
      // A partial entry at the end is ignored: 50 bytes give 2 entries, and fewer than 24 give
      // none, which clears the map.
      const ULONG count = r.inLength / kButtonMapEntrySize;
      if (count > kMaxButtonMapEntries) return {STATUS_INVALID_PARAMETER, 0};
      // Copy the entries out first: the system buffer is not promised to be aligned.
      BUTTON_MAP_ENTRY entries[kMaxButtonMapEntries];
      // With no entries the buffer may be null, so it is not touched.
      if (count > 0) std::memcpy(entries, r.buffer, count * kButtonMapEntrySize);
      return {SetButtonMapTable(count, entries, r.mode), 0};
    }
    case IOCTL_MOUFILTR_SELECT_DEVICE: return SelectDevice(r);
    case IOCTL_MOUFILTR_SET_SPEED: return SetSpeed(r);
    case IOCTL_MOUFILTR_GET_SPEED: return GetMotionValue(r, &g_MouseFilter.SpeedScale);
    case IOCTL_MOUFILTR_SET_RATE: return SetRate(r);
    case IOCTL_MOUFILTR_GET_RATE: return GetMotionValue(r, &g_MouseFilter.ReportRate);
    default: return {STATUS_INVALID_DEVICE_REQUEST, 0};
  }
}

}  // namespace

// Builds the whole new table before taking a lock, since referencing handles needs PASSIVE_LEVEL,
// then swaps it for the old one. The global map or the node owns the table afterwards. A count of
// 0 installs a null table and so clears the map.
NTSTATUS SetButtonMapTable(ULONG count, const BUTTON_MAP_ENTRY* entries, KPROCESSOR_MODE mode) {
  BUTTON_MAP_ENTRY* table = nullptr;
  if (count > 0) {
    table = static_cast<BUTTON_MAP_ENTRY*>(
        ExAllocatePoolWithTag(NonPagedPoolNx, count * sizeof(BUTTON_MAP_ENTRY), kMouseFilterPoolTag));
    if (table == nullptr) return STATUS_UNSUCCESSFUL;
    std::memcpy(table, entries, count * sizeof(BUTTON_MAP_ENTRY));
    for (ULONG i = 0; i < count; ++i) {
      BUTTON_MAP_ENTRY& e = table[i];
      if (e.HasEvent == 1) {
        NTSTATUS status;
        PKEVENT event = ReferenceEvent(e.Event, mode, &status);
        // A handle that cannot be referenced does not fail the request; the entry just records the
        // status.
        e.EventStatus = status;
        // Event now holds an object pointer instead of a handle. After a failure it keeps the
        // handle value, and EventStatus tells the two apart.
        if (event != nullptr) e.Event = reinterpret_cast<ULONG_PTR>(event);
      } else {
        // Marks the entry as having no referenced object, whatever value the sender left in Event.
        e.EventStatus = STATUS_UNSUCCESSFUL;
      }
    }
  }
  KIRQL irql;
  if (ReadSelection().Bus == kBusGlobal) {
    KeAcquireSpinLock(&g_MouseFilter.GlobalMapLock, &irql);
    ReleaseButtonMapTable(g_MouseFilter.GlobalMapTable, g_MouseFilter.GlobalMapCount);
    g_MouseFilter.GlobalMapTable = table;
    g_MouseFilter.GlobalMapCount = count;
    KeReleaseSpinLock(&g_MouseFilter.GlobalMapLock, irql);
    return STATUS_SUCCESS;
  }
  KeAcquireSpinLock(&g_MouseFilter.IdentityLock, &irql);
  IDENTITY_NODE* node = FindIdentityNodeLocked(g_MouseFilter.Selection);
  if (node == nullptr) {
    KeReleaseSpinLock(&g_MouseFilter.IdentityLock, irql);
    // The table was never installed, so it is released here together with its event references.
    ReleaseButtonMapTable(table, count);
    return STATUS_UNSUCCESSFUL;
  }
  ReleaseButtonMapTable(node->MapTable, node->MapCount);
  node->MapTable = table;
  node->MapCount = count;
  KeReleaseSpinLock(&g_MouseFilter.IdentityLock, irql);
  return STATUS_SUCCESS;
}

NTSTATUS MouseFilterControlIoctl(PDEVICE_OBJECT device, PIRP irp) {
  // Requests to the filtered mice are not for this code. They go to the next lower driver with the
  // stack location unchanged, and that driver completes them.
  if (!IsControlDevice(device)) {
    IoSkipCurrentIrpStackLocation(irp);
    return IoCallDriver(FilterExtension(device)->LowerDevice, irp);
  }
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  const Request request{stack->Parameters.DeviceIoControl.IoControlCode,
                        stack->Parameters.DeviceIoControl.InputBufferLength,
                        stack->Parameters.DeviceIoControl.OutputBufferLength,
                        static_cast<unsigned char*>(irp->AssociatedIrp.SystemBuffer), irp->RequestorMode};
  // Control requests finish within this call; none is left pending.
  const Reply reply = Dispatch(request);
  // For buffered transfer, information is the number of bytes copied back to the caller, so it
  // stays 0 for requests without output.
  return MouseFilterCompleteRequest(irp, reply.status, reply.information);
}
