#include "driver/MouseFilterPackets.h"

#include "driver/MouseFilterDriver.h"
#include "driver/MouseFilterIdentity.h"
#include "platform/kernel/Irp.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

constexpr double kLongMin = static_cast<double>(std::numeric_limits<LONG>::min());
constexpr double kLongMax = static_cast<double>(std::numeric_limits<LONG>::max());

// Motion sums saturate: a device can report any 32-bit value and held-back motion adds up.
LONG SaturatingAdd(LONG a, LONG b) {
  const std::int64_t sum = static_cast<std::int64_t>(a) + b;
  if (sum > std::numeric_limits<LONG>::max()) return std::numeric_limits<LONG>::max();
  if (sum < std::numeric_limits<LONG>::min()) return std::numeric_limits<LONG>::min();
  return static_cast<LONG>(sum);
}

// Truncates toward zero; out of range the value is clamped and the carry dropped.
LONG ScaleAxis(LONG value, double scale, double* carry) {
  const double exact = value * scale + *carry;
  if (!(exact >= kLongMin && exact <= kLongMax)) {
    *carry = 0.0;
    return exact > 0 ? std::numeric_limits<LONG>::max() : std::numeric_limits<LONG>::min();
  }
  const LONG whole = static_cast<LONG>(exact);
  *carry = exact - whole;
  return whole;
}

// The motion group as a packet found it, to put back when the class refuses that packet.
struct MotionUndo {
  double carryX;
  double carryY;
  double rateAccumulator;
  LONG heldBackX;
  LONG heldBackY;
  MOUSE_INPUT_DATA previousPacket;
  ULONG64 generation;  // the group's generation right after this packet
};

// Thinning, the previous-packet update and scaling of one packet; false when it is dropped.
bool ThinAndScale(PMOUSE_INPUT_DATA p, MotionUndo* undo) {
  MOUSE_FILTER_GLOBALS& g = g_MouseFilter;
  bool dropped = false;
  KIRQL irql;
  KeAcquireSpinLock(&g.MotionLock, &irql);
  *undo = MotionUndo{g.CarryX, g.CarryY, g.RateAccumulator, g.HeldBackX, g.HeldBackY, g.PreviousPacket, ++g.MotionGeneration};
  const bool relative = (p->Flags & MOUSE_MOVE_ABSOLUTE) == 0;
  if (relative && p->UnitId == g.PreviousPacket.UnitId && p->Buttons == g.PreviousPacket.Buttons &&
      g.ReportRate > 0.0 && g.ReportRate < 1.0) {
    g.RateAccumulator += g.ReportRate;
    if (g.RateAccumulator < 1.0) {
      g.HeldBackX = SaturatingAdd(g.HeldBackX, p->LastX);
      g.HeldBackY = SaturatingAdd(g.HeldBackY, p->LastY);
      dropped = true;
    } else {
      g.RateAccumulator -= 1.0;
      if (g.HeldBackX != 0 || g.HeldBackY != 0) {
        p->LastX = SaturatingAdd(p->LastX, g.HeldBackX);
        p->LastY = SaturatingAdd(p->LastY, g.HeldBackY);
        g.HeldBackX = 0;
        g.HeldBackY = 0;
      }
    }
  }
  g.PreviousPacket = *p;
  if (!dropped && relative && !(g.SpeedScale == 1.0)) {
    p->LastX = ScaleAxis(p->LastX, g.SpeedScale, &g.CarryX);
    p->LastY = ScaleAxis(p->LastY, g.SpeedScale, &g.CarryY);
  }
  KeReleaseSpinLock(&g.MotionLock, irql);
  return !dropped;
}

// The port offers a refused packet again: its motion must count once, so the group goes back
// to where it was, unless another packet or a set request changed it since.
void UndoMotion(const MotionUndo& undo) {
  MOUSE_FILTER_GLOBALS& g = g_MouseFilter;
  KIRQL irql;
  KeAcquireSpinLock(&g.MotionLock, &irql);
  if (g.MotionGeneration == undo.generation) {
    g.CarryX = undo.carryX;
    g.CarryY = undo.carryY;
    g.RateAccumulator = undo.rateAccumulator;
    g.HeldBackX = undo.heldBackX;
    g.HeldBackY = undo.heldBackY;
    g.PreviousPacket = undo.previousPacket;
    ++g.MotionGeneration;
  }
  KeReleaseSpinLock(&g.MotionLock, irql);
}

}  // namespace

void ApplyButtonMap(const BUTTON_MAP_ENTRY* table, ULONG count, PMOUSE_INPUT_DATA packet) {
  if (count == 0 || packet->ButtonFlags == 0) return;
  const USHORT source = packet->ButtonFlags;
  USHORT flags = 0;
  USHORT data = 0;
  bool fired = false;
  for (ULONG i = 0; i < count; ++i) {
    const BUTTON_MAP_ENTRY& e = table[i];
    if ((e.SourceFlags & source) == 0) continue;
    fired = true;
    switch (e.Action) {
      case kButtonActionReplace:
        flags |= e.TargetFlags;
        data = e.TargetData;
        break;
      case kButtonActionDrop: data = 0; break;
      default:
        flags |= e.SourceFlags;
        data = e.KeepData;
        break;
    }
    if (EntryHoldsEvent(e)) KeSetEvent(EntryEvent(e), IO_NO_INCREMENT, FALSE);
  }
  if (fired) {
    packet->ButtonFlags = flags;
    packet->ButtonData = data;
  }
}

void ApplyGlobalButtonMap(PMOUSE_INPUT_DATA packet) {
  KIRQL irql;
  KeAcquireSpinLock(&g_MouseFilter.GlobalMapLock, &irql);
  ApplyButtonMap(g_MouseFilter.GlobalMapTable, g_MouseFilter.GlobalMapCount, packet);
  KeReleaseSpinLock(&g_MouseFilter.GlobalMapLock, irql);
}

void ApplyDeviceButtonMap(PDEVICE_OBJECT device, PMOUSE_INPUT_DATA packet) {
  KIRQL irql;
  KeAcquireSpinLock(&g_MouseFilter.IdentityLock, &irql);
  if (IDENTITY_NODE* node = FindIdentityNodeLocked(FilterExtension(device)->Identity)) {
    ApplyButtonMap(node->MapTable, node->MapCount, packet);
  }
  KeReleaseSpinLock(&g_MouseFilter.IdentityLock, irql);
}

void MouseFilterServiceCallback(PDEVICE_OBJECT device, PMOUSE_INPUT_DATA start, PMOUSE_INPUT_DATA end, PULONG consumed) {
  MOUSE_FILTER_EXTENSION* ext = FilterExtension(device);
  const auto classService = reinterpret_cast<PSERVICE_CALLBACK_ROUTINE>(ext->ClassConnection.ClassService);
  // The count handed back is the leading run really used up: the port offers everything after
  // it again, so a packet past one the class refused must not go up now.
  *consumed = 0;
  for (PMOUSE_INPUT_DATA p = start; p < end; ++p) {
    MOUSE_INPUT_DATA packet = *p;
    MotionUndo undo;
    if (!ThinAndScale(&packet, &undo)) {
      // A dropped packet is used up: counting it keeps a port that re-offers unconsumed
      // packets from sending it (and its motion) again.
      ++*consumed;
      continue;
    }
    ApplyGlobalButtonMap(&packet);
    ApplyDeviceButtonMap(device, &packet);
    ULONG classConsumed = 0;
    classService(ext->ClassConnection.ClassDeviceObject, &packet, &packet + 1, &classConsumed);
    if (classConsumed == 0) {
      UndoMotion(undo);
      return;
    }
    ++*consumed;
  }
}

NTSTATUS MouseFilterRead(PDEVICE_OBJECT device, PIRP irp) {
  if (IsControlDevice(device)) return MouseFilterCompleteRequest(irp, STATUS_SUCCESS, 0);
  if (irp->CurrentLocation == 1) return MouseFilterCompleteRequest(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  IoCopyCurrentIrpStackLocationToNext(irp);
  IoSetCompletionRoutine(irp, MouseFilterReadCompletion, device, TRUE, TRUE, TRUE);
  return IoCallDriver(FilterExtension(device)->LowerDevice, irp);
}

NTSTATUS MouseFilterReadCompletion(PDEVICE_OBJECT device, PIRP irp, PVOID) {
  if (NT_SUCCESS(irp->IoStatus.Status) && irp->AssociatedIrp.SystemBuffer != nullptr) {
    auto* bytes = static_cast<unsigned char*>(irp->AssociatedIrp.SystemBuffer);
    const ULONG_PTR count = irp->IoStatus.Information / sizeof(MOUSE_INPUT_DATA);
    for (ULONG_PTR i = 0; i < count; ++i) {
      // The buffer carries no alignment promise: copy each packet out and back.
      MOUSE_INPUT_DATA packet;
      std::memcpy(&packet, bytes + i * sizeof packet, sizeof packet);
      ApplyGlobalButtonMap(&packet);
      ApplyDeviceButtonMap(device, &packet);
      std::memcpy(bytes + i * sizeof packet, &packet, sizeof packet);
    }
  }
  if (irp->PendingReturned) IoMarkIrpPending(irp);
  return STATUS_SUCCESS;
}
