/*
 * Turns the text of a hardware id into a bus, vendor, product and release, and matches that
 * identity against the patterns of the identity nodes. A device belongs to the first node in list
 * order that matches, and both counting paths use this rule, so node counts agree whether the
 * device or the node came first. The lists, counts and events are shared under IdentityLock.
 */
#include "driver/MouseFilterIdentity.h"

#include "platform/kernel/Bugcheck.h"

namespace {

// Any other character counts as 0, so malformed ids still give a number.
ULONG HexValue(WCHAR c) {
  if (c >= L'0' && c <= L'9') return static_cast<ULONG>(c - L'0');
  if (c >= L'A' && c <= L'F') return static_cast<ULONG>(c - L'A' + 10);
  if (c >= L'a' && c <= L'f') return static_cast<ULONG>(c - L'a' + 10);
  return 0;
}

// Compares just the first three characters, ignoring case; `upper` must hold capital letters for
// the lower-case conversion to work.
bool LettersAre(PCWSTR text, std::size_t length, const char* upper) {
  if (length < 3) return false;
  for (int i = 0; i < 3; ++i) {
    const WCHAR c = text[i];
    const WCHAR u = static_cast<WCHAR>(upper[i]);
    if (c != u && c != static_cast<WCHAR>(u - L'A' + L'a')) return false;
  }
  return true;
}

void SignalIfSet(PKEVENT event) {
  if (event != nullptr) KeSetEvent(event, IO_NO_INCREMENT, FALSE);
}

}  // namespace

// A bad digit keeps its place: "1G2F" gives 4096 + 0 + 32 + 15 = 0x102F. The result never exceeds
// 0xFFFF.
ULONG ParseHexWord(PCWSTR text, std::size_t length, std::size_t position) {
  static constexpr ULONG kWeights[4] = {4096, 256, 16, 1};
  ULONG value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    // Past the end of the text counts as a non-digit.
    const std::size_t at = position + i;
    if (at < length) value += HexValue(text[at]) * kWeights[i];
  }
  return value;
}

void ParseHardwareIdentity(PCWSTR text, std::size_t length, DEVICE_IDENTITY* identity) {
  *identity = DEVICE_IDENTITY{};
  if (LettersAre(text, length, "HID")) {
    identity->Bus = kBusHid;
  } else if (LettersAre(text, length, "USB")) {
    identity->Bus = kBusUsb;
  } else {
    // The numbers stay zero, so all devices on other buses share one identity.
    identity->Bus = kBusOther;
    return;
  }
  // The offsets are fixed: in HID\VID_1234&PID_00AB&REV_0100 the digits start at 8, 17 and 26,
  // giving 0x1234, 0x00AB and 0x0100.
  identity->VendorId = ParseHexWord(text, length, 8);
  identity->ProductId = ParseHexWord(text, length, 17);
  identity->ReleaseNumber = static_cast<std::uint16_t>(ParseHexWord(text, length, 26));
  identity->ReleaseRange = 0;
}

// Both ends are included: release 0x0100 with range 0x10 accepts 0x0100 to 0x0110. The probe's own
// range is ignored.
bool IdentityInRange(const DEVICE_IDENTITY& probe, const DEVICE_IDENTITY& pattern) {
  if (probe.Bus != pattern.Bus || probe.VendorId != pattern.VendorId || probe.ProductId != pattern.ProductId) {
    return false;
  }
  const std::uint32_t low = pattern.ReleaseNumber;
  const std::uint32_t high = low + pattern.ReleaseRange;  // 32-bit sum: a range may reach past 0xFFFF
  return low <= probe.ReleaseNumber && probe.ReleaseNumber <= high;
}

IDENTITY_NODE* FindIdentityNodeLocked(const DEVICE_IDENTITY& probe) {
  for (PLIST_ENTRY link = g_MouseFilter.IdentityList.Flink; link != &g_MouseFilter.IdentityList; link = link->Flink) {
    IDENTITY_NODE* node = CONTAINING_RECORD(link, IDENTITY_NODE, Links);
    if (IdentityInRange(probe, node->Pattern)) return node;
  }
  return nullptr;
}

void CountIdentityDevice(MOUSE_FILTER_EXTENSION* extension, bool arrived) {
  KIRQL irql;
  KeAcquireSpinLock(&g_MouseFilter.IdentityLock, &irql);
  if (arrived) {
    // Newest first, as the driver object's own device list.
    InsertHeadList(&g_MouseFilter.AttachedList, &extension->AttachedLinks);
    extension->InAttachedList = TRUE;
  } else if (extension->InAttachedList) {
    // The flag guards against unlinking an entry that is not in the list.
    RemoveEntryList(&extension->AttachedLinks);
    extension->InAttachedList = FALSE;
  }
  SignalIfSet(g_MouseFilter.GlobalEvent1);
  SignalIfSet(g_MouseFilter.GlobalEvent2);
  if (IDENTITY_NODE* node = FindIdentityNodeLocked(extension->Identity)) {
    if (arrived) {
      ++node->DeviceCount;
    } else {
      // A leaving device was counted on this very node when it arrived or when the node was made.
      NT_ASSERT(node->DeviceCount > 0);
      --node->DeviceCount;
    }
    SignalIfSet(node->Event1);
    SignalIfSet(node->Event2);
  }
  KeReleaseSpinLock(&g_MouseFilter.IdentityLock, irql);
}

// If the node were already listed, the lookup would find it and its devices would go uncounted.
ULONG CountDevicesForNewNodeLocked(const IDENTITY_NODE& node) {
  ULONG count = 0;
  for (PLIST_ENTRY link = g_MouseFilter.AttachedList.Flink; link != &g_MouseFilter.AttachedList; link = link->Flink) {
    const MOUSE_FILTER_EXTENSION* ext = CONTAINING_RECORD(link, MOUSE_FILTER_EXTENSION, AttachedLinks);
    // A device that already has an earlier node is counted there, not here.
    if (IdentityInRange(ext->Identity, node.Pattern) && FindIdentityNodeLocked(ext->Identity) == nullptr) ++count;
  }
  return count;
}
