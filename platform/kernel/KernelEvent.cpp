/*
 * Implements kernel event calls on top of the layer's own event objects. Each call checks the
 * caller's IRQL where a ceiling applies, has BodyOf validate the KEVENT, then acts on the event
 * behind it. Waits turn kernel time-outs into a millisecond deadline on the layer's clock.
 */
#include "platform/kernel/KernelEvent.h"

#include "platform/kernel/Bugcheck.h"
#include "platform/kernel/Irql.h"
#include "platform/kernel/PacketPath.h"
#include "platform/os/Clock.h"
#include "platform/os/Event.h"

#include <optional>

namespace {

// Rejects a null pointer, a wrong header type and an event that was never initialised; routine is
// the bugcheck text.
corvane::os::Event& BodyOf(PRKEVENT event, const char* routine) {
  if (event == nullptr || event->Header.Type != kEventObjectType || event->Body == nullptr) {
    corvane::kernel::Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION, routine);
  }
  return *event->Body;
}

// A wait without a time-out still ends: past this much clock time the layer calls it a hang.
constexpr std::uint64_t kUnboundedWaitLimitMs = 10 * 60 * 1000;

}  // namespace

KEVENT::~KEVENT() {
  if (Body != nullptr) Body->Release();
}

void KeInitializeEvent(PRKEVENT event, EVENT_TYPE type, BOOLEAN state) {
  using corvane::os::Event;
  // A repeated initialisation drops the old body's reference first, so Body must be null or a live
  // event on entry; uninitialised memory would be released as if it were one.
  if (event->Body != nullptr) event->Body->Release();
  event->Header = DISPATCHER_HEADER{kEventObjectType, 0, 0, 1};
  event->Body = new Event(type == NotificationEvent ? Event::ResetMode::Manual : Event::ResetMode::Auto, state != 0);
}

LONG KeSetEvent(PRKEVENT event, KPRIORITY, BOOLEAN wait) {
  corvane::kernel::CheckIrqlAtMost(DISPATCH_LEVEL, "KeSetEvent");
  if (wait) corvane::kernel::CheckNotOnPacketPath("KeSetEvent with Wait TRUE");
  return BodyOf(event, "KeSetEvent on an object that is not an event").Set() ? 1 : 0;
}

void KeClearEvent(PRKEVENT event) {
  corvane::kernel::CheckIrqlAtMost(DISPATCH_LEVEL, "KeClearEvent");
  BodyOf(event, "KeClearEvent on an object that is not an event").Reset();
}

LONG KeResetEvent(PRKEVENT event) {
  corvane::kernel::CheckIrqlAtMost(DISPATCH_LEVEL, "KeResetEvent");
  return BodyOf(event, "KeResetEvent on an object that is not an event").Reset() ? 1 : 0;
}

LONG KeReadStateEvent(PRKEVENT event) {
  return BodyOf(event, "KeReadStateEvent on an object that is not an event").IsSet() ? 1 : 0;
}

NTSTATUS KeWaitForSingleObject(PVOID object, KWAIT_REASON, KPROCESSOR_MODE, BOOLEAN, PLARGE_INTEGER timeout) {
  // Only an explicit zero counts as a poll. It may run at DISPATCH_LEVEL and on the packet path;
  // every other form can block.
  const bool poll = timeout != nullptr && timeout->QuadPart == 0;
  if (!poll) {
    corvane::kernel::CheckIrqlAtMost(APC_LEVEL, "KeWaitForSingleObject with a time-out");
    corvane::kernel::CheckNotOnPacketPath("KeWaitForSingleObject");
  } else {
    corvane::kernel::CheckIrqlAtMost(DISPATCH_LEVEL, "KeWaitForSingleObject");
  }
  corvane::os::Event& body = BodyOf(static_cast<PRKEVENT>(object), "KeWaitForSingleObject on an unknown object");
  const std::uint64_t now = corvane::os::CurrentClock().NowMs();
  std::uint64_t deadline = now + kUnboundedWaitLimitMs;
  if (timeout != nullptr) {
    // Relative (negative) 100 ns units; absolute times are taken as relative to now.
    const LONGLONG units = timeout->QuadPart < 0 ? -timeout->QuadPart : timeout->QuadPart;
    // 10000 units make one millisecond, and the remainder is dropped: -50000 gives now + 5, while
    // -5000 gives now itself but still falls under the stricter checks for blocking waits.
    deadline = now + static_cast<std::uint64_t>(units / 10000);
  }
  corvane::os::WaitableObject* objects[] = {&body};
  const DWORD result = corvane::os::WaitForObjects(objects, corvane::os::WaitMode::Any, deadline);
  if (result == WAIT_OBJECT_0) return STATUS_SUCCESS;
  if (timeout == nullptr) {
    corvane::kernel::Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION, "a wait without time-out never ended");
  }
  // STATUS_TIMEOUT passes NT_SUCCESS, so a caller must compare with STATUS_SUCCESS to know the
  // event was signalled.
  return STATUS_TIMEOUT;
}
