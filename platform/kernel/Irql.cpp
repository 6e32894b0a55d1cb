/*
 * Keeps a simulated IRQL per thread and bugchecks on moves or calls that break its rules. Raising
 * and lowering change one thread-local level, which CheckIrqlAtMost compares with a routine's
 * ceiling.
 */
#include "platform/kernel/Irql.h"

#include "platform/kernel/Bugcheck.h"
#include "platform/kernel/SpinLock.h"

#include <cstdio>

namespace {
thread_local KIRQL t_irql = PASSIVE_LEVEL;
}

KIRQL KeGetCurrentIrql() { return t_irql; }

void KeRaiseIrql(KIRQL newIrql, PKIRQL oldIrql) {
  // An equal level passes: raising from DISPATCH_LEVEL to DISPATCH_LEVEL hands back
  // DISPATCH_LEVEL, so nested raise and lower pairs work.
  if (newIrql < t_irql) corvane::kernel::Bugcheck(IRQL_NOT_LESS_OR_EQUAL, "KeRaiseIrql to a lower level");
  *oldIrql = t_irql;
  t_irql = newIrql;
}

void KeLowerIrql(KIRQL newIrql) {
  if (newIrql > t_irql) corvane::kernel::Bugcheck(IRQL_NOT_LESS_OR_EQUAL, "KeLowerIrql to a higher level");
  // A spin lock holder that drops below DISPATCH_LEVEL can be preempted while others spin.
  if (newIrql < DISPATCH_LEVEL && corvane::kernel::SpinLocksHeldByThisThread() > 0) {
    corvane::kernel::Bugcheck(IRQL_NOT_LESS_OR_EQUAL, "IRQL lowered below DISPATCH_LEVEL with a spin lock held");
  }
  t_irql = newIrql;
}

KIRQL KeRaiseIrqlToDpcLevel() {
  KIRQL old;
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  return old;
}

namespace corvane::kernel {

void CheckIrqlAtMost(KIRQL maxIrql, const char* routine) {
  // The ceiling itself is allowed: with maxIrql APC_LEVEL (1), level 1 returns here and level 2
  // bugchecks.
  if (t_irql <= maxIrql) return;
  char text[160];
  std::snprintf(text, sizeof text, "%s called at IRQL %d (at most %d)", routine, t_irql, maxIrql);
  Bugcheck(DRIVER_IRQL_NOT_LESS_OR_EQUAL, text);
}

}  // namespace corvane::kernel
