#pragma once
// What a real kernel would stop the machine for: the layer's checks end the process with a
// bugcheck line naming the code and the fault, so a test that breaks a kernel rule fails loudly.

#include "platform/kernel/NtTypes.h"

inline constexpr ULONG IRQL_NOT_LESS_OR_EQUAL = 0x0A;
inline constexpr ULONG SPIN_LOCK_ALREADY_OWNED = 0x0F;
inline constexpr ULONG SPIN_LOCK_NOT_OWNED = 0x10;
inline constexpr ULONG NO_MORE_IRP_STACK_LOCATIONS = 0x35;
inline constexpr ULONG MULTIPLE_IRP_COMPLETE_REQUESTS = 0x44;
inline constexpr ULONG BAD_POOL_CALLER = 0xC2;
inline constexpr ULONG DRIVER_VERIFIER_DETECTED_VIOLATION = 0xC4;
inline constexpr ULONG DRIVER_UNLOADED_WITHOUT_CANCELLING_PENDING_OPERATIONS = 0xCE;
inline constexpr ULONG DRIVER_IRQL_NOT_LESS_OR_EQUAL = 0xD1;

[[noreturn]] void KeBugCheckEx(ULONG code, ULONG_PTR p1, ULONG_PTR p2, ULONG_PTR p3, ULONG_PTR p4);

namespace corvane::kernel {

// Prints "*** STOP 0x000000C4 (DRIVER_VERIFIER_DETECTED_VIOLATION): <what>" and aborts.
[[noreturn]] void Bugcheck(ULONG code, const char* what);
[[noreturn]] void AssertionFailed(const char* expression, const char* file, int line);

}  // namespace corvane::kernel

// A driver's own invariant; a false one stops the machine as a checked kernel does.
#define NT_ASSERT(expression) \
  ((expression) ? static_cast<void>(0) : ::corvane::kernel::AssertionFailed(#expression, __FILE__, __LINE__))
