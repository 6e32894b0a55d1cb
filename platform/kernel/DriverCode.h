#pragma once
// Which hosted driver's code runs on this thread: the layer marks every call into a driver
// (DriverEntry, AddDevice, dispatch and completion routines, the class service callback,
// unload), so pool blocks and object references can be charged to the driver that took them.

#include "platform/kernel/NtTypes.h"

struct DRIVER_OBJECT;

namespace corvane::kernel {

class ScopedDriverCode {
public:
  explicit ScopedDriverCode(DRIVER_OBJECT* driver);
  ~ScopedDriverCode();
  ScopedDriverCode(const ScopedDriverCode&) = delete;
  ScopedDriverCode& operator=(const ScopedDriverCode&) = delete;

private:
  DRIVER_OBJECT* m_previous;
};

// Null outside any driver (the test itself, the simulated machine's own set-up).
DRIVER_OBJECT* CurrentDriver();

}  // namespace corvane::kernel
