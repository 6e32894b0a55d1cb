#pragma once
// A bus driver that enumerates physical device objects with hardware ids. Its PDOs complete
// the PnP, power and open requests that reach the bottom of their stacks.

#include "platform/kernel/WdmTypes.h"

#include <string>
#include <vector>

namespace corvane::kernel {

class SimulatedBus {
public:
  static PDRIVER_OBJECT Driver();
  static NTSTATUS Dispatch(PDEVICE_OBJECT device, PIRP irp);

  // Null when the I/O manager refused the device.
  static PDEVICE_OBJECT CreatePdo(const std::vector<std::wstring>& hardwareIds);
  static void DeletePdo(PDEVICE_OBJECT pdo);
};

}  // namespace corvane::kernel
