#pragma once
// Kernel events. A KEVENT is the kernel's view of one of the layer's event objects: the body is
// the very corvane::os::Event a user-mode program waits on, so a KeSetEvent wakes its waiters.

#include "platform/kernel/NtTypes.h"

namespace corvane::os {
class Event;
}

enum EVENT_TYPE { NotificationEvent = 0, SynchronizationEvent = 1 };
enum KWAIT_REASON { Executive = 0, UserRequest = 6 };
using KPRIORITY = LONG;

struct DISPATCHER_HEADER {
  UCHAR Type;        // kEventObjectType for every event
  UCHAR Referenced;  // 1: a reference taken by ObReferenceObjectByHandle, freed by the last dereference
  USHORT Reserved;
  LONG ReferenceCount;
};

inline constexpr UCHAR kEventObjectType = 0x20;

struct KEVENT {
  KEVENT() = default;
  ~KEVENT();
  KEVENT(const KEVENT&) = delete;
  KEVENT& operator=(const KEVENT&) = delete;

  DISPATCHER_HEADER Header{};
  corvane::os::Event* Body = nullptr;  // holds one reference
};
using PKEVENT = KEVENT*;
using PRKEVENT = KEVENT*;

void KeInitializeEvent(PRKEVENT event, EVENT_TYPE type, BOOLEAN state);
LONG KeSetEvent(PRKEVENT event, KPRIORITY increment, BOOLEAN wait);
void KeClearEvent(PRKEVENT event);
LONG KeResetEvent(PRKEVENT event);
LONG KeReadStateEvent(PRKEVENT event);
// Waits on a KEVENT. A null timeout waits until signalled; a zero timeout only polls and is the
// one form allowed at DISPATCH_LEVEL. Negative timeouts are relative, in 100 ns units.
NTSTATUS KeWaitForSingleObject(PVOID object, KWAIT_REASON reason, KPROCESSOR_MODE mode, BOOLEAN alertable,
                               PLARGE_INTEGER timeout);
