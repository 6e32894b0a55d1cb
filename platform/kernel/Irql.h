#pragma once
// The interrupt request level of the calling thread, with the ceilings kernel routines enforce.
// Each thread starts at PASSIVE_LEVEL.

#include "platform/kernel/NtTypes.h"

KIRQL KeGetCurrentIrql();
void KeRaiseIrql(KIRQL newIrql, PKIRQL oldIrql);
void KeLowerIrql(KIRQL newIrql);
KIRQL KeRaiseIrqlToDpcLevel();

namespace corvane::kernel {

// Bugchecks when the caller runs above maxIrql; routine names the kernel routine for the message.
void CheckIrqlAtMost(KIRQL maxIrql, const char* routine);

// Raises for one scope (simulators: packet sources at DISPATCH_LEVEL, the ISR at DEVICE_LEVEL).
class ScopedIrql {
public:
  explicit ScopedIrql(KIRQL level) { KeRaiseIrql(level, &m_old); }
  ~ScopedIrql() { KeLowerIrql(m_old); }
  ScopedIrql(const ScopedIrql&) = delete;
  ScopedIrql& operator=(const ScopedIrql&) = delete;

private:
  KIRQL m_old = PASSIVE_LEVEL;
};

}  // namespace corvane::kernel
