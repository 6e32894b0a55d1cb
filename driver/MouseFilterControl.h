#pragma once
// The control device's requests from user mode (PASSIVE_LEVEL, in the caller's thread): button
// maps, speed and rate, device selection, arrival events and packet injection.

#include "driver/MouseFilterState.h"

NTSTATUS MouseFilterControlIoctl(PDEVICE_OBJECT device, PIRP irp);
// Installs a table of `count` entries for the current selection; the entries' event handles are
// referenced with the caller's mode.
NTSTATUS SetButtonMapTable(ULONG count, const BUTTON_MAP_ENTRY* entries, KPROCESSOR_MODE mode);
