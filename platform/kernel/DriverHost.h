#pragma once
// Loads and unloads hosted drivers: creates the driver object, runs DriverEntry, calls AddDevice
// for the PnP manager, and calls the unload routine once nothing uses the driver any more. Each
// entry point is checked to return at the IRQL it was called at, with no spin lock held.

#include "platform/kernel/WdmTypes.h"

#include "platform/os/Result.h"

namespace corvane::kernel {

class DriverHost {
public:
  // Null when DriverEntry failed (its status in *status); the driver object is gone then.
  static PDRIVER_OBJECT Load(const wchar_t* name, PDRIVER_INITIALIZE entry, NTSTATUS* status);
  static NTSTATUS AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT physicalDevice);
  // Refused while a device of the driver is in a stack or a file is open on one. Afterwards the
  // driver object is freed; a device, pool block or object reference the driver left behind
  // stops the machine.
  static Status Unload(PDRIVER_OBJECT driver);
  // Open files on the driver's devices (kept by the user-mode bridge).
  static void NoteFileOpened(PDRIVER_OBJECT driver);
  static void NoteFileClosed(PDRIVER_OBJECT driver);
};

}  // namespace corvane::kernel
