/*
 * Turns a broken kernel rule into one line on stderr and an abort. AssertionFailed and
 * KeBugCheckEx only format their text and hand it to Bugcheck, where the process ends.
 */
#include "platform/kernel/Bugcheck.h"

#include <cstdio>
#include <cstdlib>

namespace corvane::kernel {
namespace {

const char* CodeName(ULONG code) {
  switch (code) {
    case IRQL_NOT_LESS_OR_EQUAL: return "IRQL_NOT_LESS_OR_EQUAL";
    case SPIN_LOCK_ALREADY_OWNED: return "SPIN_LOCK_ALREADY_OWNED";
    case SPIN_LOCK_NOT_OWNED: return "SPIN_LOCK_NOT_OWNED";
    case NO_MORE_IRP_STACK_LOCATIONS: return "NO_MORE_IRP_STACK_LOCATIONS";
    case MULTIPLE_IRP_COMPLETE_REQUESTS: return "MULTIPLE_IRP_COMPLETE_REQUESTS";
    case BAD_POOL_CALLER: return "BAD_POOL_CALLER";
    case DRIVER_VERIFIER_DETECTED_VIOLATION: return "DRIVER_VERIFIER_DETECTED_VIOLATION";
    case DRIVER_UNLOADED_WITHOUT_CANCELLING_PENDING_OPERATIONS:
      return "DRIVER_UNLOADED_WITHOUT_CANCELLING_PENDING_OPERATIONS";
    case DRIVER_IRQL_NOT_LESS_OR_EQUAL: return "DRIVER_IRQL_NOT_LESS_OR_EQUAL";
    // A code not listed still stops the process, under this general name.
    default: return "BUGCHECK";
  }
}

}  // namespace

void Bugcheck(ULONG code, const char* what) {
  std::fprintf(stderr, "*** STOP 0x%08X (%s): %s\n", code, CodeName(code), what);
  // Flushed explicitly because abort need not flush open streams.
  std::fflush(stderr);
  std::abort();
}

void AssertionFailed(const char* expression, const char* file, int line) {
  char text[256];
  // snprintf cuts the text to 255 characters and a terminator, so a long expression or path cannot
  // overrun the buffer.
  std::snprintf(text, sizeof text, "assertion failed: %s (%s:%d)", expression, file, line);
  Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION, text);
}

}  // namespace corvane::kernel

void KeBugCheckEx(ULONG code, ULONG_PTR p1, ULONG_PTR p2, ULONG_PTR p3, ULONG_PTR p4) {
  char text[160];
  // Parameters print in hex, with zero as a bare 0: 0x10, 0, 0, 0 gives "KeBugCheckEx(0x10, 0, 0,
  // 0)".
  std::snprintf(text, sizeof text, "KeBugCheckEx(%#lx, %#lx, %#lx, %#lx)", static_cast<unsigned long>(p1),
                static_cast<unsigned long>(p2), static_cast<unsigned long>(p3), static_cast<unsigned long>(p4));
  corvane::kernel::Bugcheck(code, text);
}
