#pragma once
// A mouse's identity from its first hardware id, and the identity nodes that select requests
// make. Callers of the ...Locked functions hold IdentityLock.

#include "driver/MouseFilterState.h"

#include <cstddef>

ULONG ParseHexWord(PCWSTR text, std::size_t length, std::size_t position);
void ParseHardwareIdentity(PCWSTR text, std::size_t length, DEVICE_IDENTITY* identity);
bool IdentityInRange(const DEVICE_IDENTITY& probe, const DEVICE_IDENTITY& pattern);

// The first node in list order whose pattern the probe matches, or null.
IDENTITY_NODE* FindIdentityNodeLocked(const DEVICE_IDENTITY& probe);

// A filter device arrives or leaves: links it into (or out of) the attached list, counts it on
// its first matching node and signals the node's and the global events, all under one hold of
// IdentityLock so a select request never sees a half-counted device.
void CountIdentityDevice(MOUSE_FILTER_EXTENSION* extension, bool arrived);

// Attached filter devices whose first matching node would be `node` (which is not yet in the list).
ULONG CountDevicesForNewNodeLocked(const IDENTITY_NODE& node);
