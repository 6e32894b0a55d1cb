#pragma once
// The packet path: the service callback that stands in the class connection (DISPATCH_LEVEL,
// several processors at once), the two button maps, and the mapping of completed reads.

#include "driver/MouseFilterState.h"

void MouseFilterServiceCallback(PDEVICE_OBJECT device, PMOUSE_INPUT_DATA start, PMOUSE_INPUT_DATA end, PULONG consumed);
void ApplyGlobalButtonMap(PMOUSE_INPUT_DATA packet);
void ApplyDeviceButtonMap(PDEVICE_OBJECT device, PMOUSE_INPUT_DATA packet);
NTSTATUS MouseFilterRead(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS MouseFilterReadCompletion(PDEVICE_OBJECT device, PIRP irp, PVOID context);

// One map over one packet; the caller holds the map's lock.
void ApplyButtonMap(const BUTTON_MAP_ENTRY* table, ULONG count, PMOUSE_INPUT_DATA packet);
