/*
 * Checks how handles become referenced kernel objects, and at which IRQL or on which path
 * referencing and waiting are allowed. A table runs ObReferenceObjectByHandle over kinds of
 * handle, access rights and modes; a second test shows that a reference is the program's own event
 * and keeps it alive. The misuse helpers run in a death-test child. The fixture's teardown check
 * follows each test, so references must be dropped and the IRQL lowered before a test returns.
 */
#include "KernelDeathTest.h"
#include "KernelLayerTest.h"

#include "platform/kernel/Irql.h"
#include "platform/kernel/ObjectManager.h"
#include "platform/kernel/PacketPath.h"
#include "platform/os/Event.h"
#include "platform/os/HandleTable.h"
#include "platform/os/Mutex.h"

namespace {

using ObjectManagerTest = corvane::test::KernelLayerTest;
using KernelWaitsDeathTest = corvane::test::KernelLayerTest;
using KernelEventTest = corvane::test::KernelLayerTest;

using corvane::kernel::ObjectManager;

HANDLE Kernel(std::uintptr_t value) { return reinterpret_cast<HANDLE>(value); }

// The wanted access and the object type are fixed in the loop, so a row varies just the handle and
// the mode.
struct RefRow {
  const char* name;
  HANDLE handle;
  KPROCESSOR_MODE mode;
  NTSTATUS status;
};

TEST_F(ObjectManagerTest, ChecksHandleTypeAccessAndMode) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE limited = nullptr;
  // SYNCHRONIZE is less than EVENT_ALL_ACCESS, so this second handle to the same event is denied
  // for UserMode but accepted for KernelMode, which skips the access check.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &limited, SYNCHRONIZE, FALSE, 0));
  HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
  // Created and closed after the other handles, so that no later creation in this test can be
  // given the same value again.
  HANDLE closed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  CloseHandle(closed);
  const RefRow rows[] = {
      {"null handle", nullptr, UserMode, STATUS_INVALID_HANDLE},
      {"closed handle", closed, UserMode, STATUS_INVALID_HANDLE},
      {"current process pseudo handle", GetCurrentProcess(), UserMode, STATUS_OBJECT_TYPE_MISMATCH},
      {"current thread pseudo handle", Kernel(static_cast<std::uintptr_t>(-2)), UserMode, STATUS_OBJECT_TYPE_MISMATCH},
      {"kernel handle from user mode", Kernel(0xFFFFFFFF80000004ull), UserMode, STATUS_INVALID_HANDLE},
      {"a mutex", mutex, UserMode, STATUS_OBJECT_TYPE_MISMATCH},
      {"event without all access", limited, UserMode, STATUS_ACCESS_DENIED},
      {"same handle for kernel mode", limited, KernelMode, STATUS_SUCCESS},
      {"event", event, UserMode, STATUS_SUCCESS},
  };
  for (const RefRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The non-null start value proves that a failed call writes null instead of leaving the
    // caller's pointer alone.
    PVOID object = reinterpret_cast<PVOID>(1);
    EXPECT_EQ(ObReferenceObjectByHandle(row.handle, EVENT_ALL_ACCESS, *ExEventObjectType, row.mode, &object, nullptr),
              row.status);
    if (NT_SUCCESS(row.status)) {
      ObDereferenceObject(object);
    } else {
      EXPECT_EQ(object, nullptr);
    }
  }
  EXPECT_EQ(ObjectManager::OutstandingReferences(), 0u);
  for (HANDLE h : {event, limited, mutex}) CloseHandle(h);
}

TEST_F(ObjectManagerTest, ReferenceIsTheProgramsEventAndOutlivesItsHandle) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  PVOID object = nullptr;
  ASSERT_EQ(ObReferenceObjectByHandle(event, EVENT_ALL_ACCESS, *ExEventObjectType, UserMode, &object, nullptr),
            STATUS_SUCCESS);
  // KeSetEvent returns the previous state: 0 here because the event starts unsignalled, and 1
  // below because a manual-reset event stays signalled after the wait.
  EXPECT_EQ(KeSetEvent(static_cast<PKEVENT>(object), IO_NO_INCREMENT, FALSE), 0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  CloseHandle(event);
  EXPECT_EQ(KeSetEvent(static_cast<PKEVENT>(object), IO_NO_INCREMENT, FALSE), 1);  // still alive
  EXPECT_EQ(ObjectManager::OutstandingReferences(), 1u);
  ObDereferenceObject(object);
  EXPECT_EQ(ObjectManager::OutstandingReferences(), 0u);
}

// A null handle alone would just return an error, so the bugcheck shows that the level is checked
// before the handle.
void ReferenceAtDispatch() {
  KIRQL old;
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  PVOID object;
  ObReferenceObjectByHandle(nullptr, EVENT_ALL_ACCESS, *ExEventObjectType, UserMode, &object, nullptr);
}

void WaitOnPacketPath() {
  KEVENT event;
  KeInitializeEvent(&event, NotificationEvent, FALSE);
  corvane::kernel::ScopedPacketPath path;
  LARGE_INTEGER timeout;
  // Negative means relative, in units of 100 nanoseconds: 10000 of them make 1 ms, so this wait
  // could block.
  timeout.QuadPart = -10000;
  KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &timeout);
}

// A null timeout waits without limit, which may block and is refused at DISPATCH_LEVEL, unlike the
// zero timeout of the polling test below.
void WaitAtDispatch() {
  KEVENT event;
  KeInitializeEvent(&event, NotificationEvent, FALSE);
  KIRQL old;
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, nullptr);
}

TEST_F(KernelWaitsDeathTest, WrongLevelOrPathBugchecks) {
  EXPECT_BUGCHECK(ReferenceAtDispatch(), "ObReferenceObjectByHandle called at IRQL 2");
  EXPECT_BUGCHECK(WaitOnPacketPath(), "KeWaitForSingleObject on the packet path");
  EXPECT_BUGCHECK(WaitAtDispatch(), "KeWaitForSingleObject with a time-out called at IRQL 2");
}

TEST_F(KernelEventTest, PollIsAllowedAtDispatchAndSynchronizationEventsReset) {
  KEVENT event;
  KeInitializeEvent(&event, SynchronizationEvent, TRUE);
  KIRQL old;
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  // The first poll takes the initial signal and resets the event, so the same call on the next
  // line times out.
  EXPECT_EQ(KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &zero), STATUS_SUCCESS);
  EXPECT_EQ(KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &zero), STATUS_TIMEOUT);
  KeLowerIrql(old);
}

}  // namespace
