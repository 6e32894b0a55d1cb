#pragma once
// Remove locks: a count of the uses of a device in flight, so that removal waits for them to end
// before the device goes away.

#include "platform/kernel/NtTypes.h"

struct IO_REMOVE_LOCK {
  LONG IoCount;   // 1 while the device is live, plus one per use
  LONG Removed;   // set once removal began
};
using PIO_REMOVE_LOCK = IO_REMOVE_LOCK*;

void IoInitializeRemoveLock(PIO_REMOVE_LOCK lock, ULONG tag, ULONG maxLockedMinutes, ULONG highWatermark);
// STATUS_DELETE_PENDING once removal began.
NTSTATUS IoAcquireRemoveLock(PIO_REMOVE_LOCK lock, PVOID tag);
void IoReleaseRemoveLock(PIO_REMOVE_LOCK lock, PVOID tag);
// Ends new uses and waits for those in flight (PASSIVE_LEVEL).
void IoReleaseRemoveLockAndWait(PIO_REMOVE_LOCK lock, PVOID tag);
