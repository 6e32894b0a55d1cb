#pragma once
// STATUS_PENDING as kernel code spells it. Not for files that also include platform/os/FileObject.h,
// which names the same value for user mode; those use STATUS_PENDING_NT.

#include "platform/kernel/NtTypes.h"

inline constexpr NTSTATUS STATUS_PENDING = STATUS_PENDING_NT;
