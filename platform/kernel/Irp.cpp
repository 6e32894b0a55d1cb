/*
 * Carries IRPs down a device stack and back up, checking at each step that drivers keep the rules.
 * IofCallDriver moves to the next lower location and runs the dispatch routine in a numbered
 * frame; IofCompleteRequest walks the locations upward, running completion routines until one
 * takes the IRP back or the top is passed. Ownership belongs to one frame at a time, and the
 * atomic state settles which thread may complete. Broken rules end in Bugcheck. The originator
 * allocates the IRP and frees it once it is done.
 */
#include "platform/kernel/Irp.h"

#include "platform/kernel/Bugcheck.h"
#include "platform/kernel/DriverCode.h"
#include "platform/kernel/Irql.h"
#include "platform/kernel/SpinLock.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <memory>
#include <vector>

namespace corvane::kernel {

// InRoutine: a completion routine runs (on routineThread) during completion.
enum class IrpState : int { Active, Completing, InRoutine, Done };

struct IrpPrivate {
  std::atomic<IrpState> state{IrpState::Active};
  std::atomic<std::uint64_t> owner{0};   // id of the dispatch frame that may touch the IRP
  // Dispatch routines now running for this IRP, on whatever thread. IoFreeIrp refuses to free it
  // while this is not zero.
  std::atomic<int> inDispatch{0};
  std::atomic<std::uintptr_t> routineThread{0};  // meaningful while state is InRoutine
  std::unique_ptr<IO_STACK_LOCATION[]> stack;
  std::unique_ptr<std::uint64_t[]> setter;  // per location: frame that set its completion routine
  std::unique_ptr<std::atomic<bool>[]> returnedPending;  // per location
  IrpDoneCallback done = nullptr;
  void* doneContext = nullptr;
};

namespace {

struct Frame {
  PIRP irp;
  std::uint64_t id;
};

// Nested driver calls on this thread, innermost last. One IRP appears several times when drivers
// pass it down from within their dispatch routines.
thread_local std::vector<Frame> t_frames;
// Its address differs between threads that are alive at the same time and serves as a thread id
// that fits an atomic integer.
thread_local char t_threadAnchor;
std::uintptr_t ThisThread() { return reinterpret_cast<std::uintptr_t>(&t_threadAnchor); }
// Starts at 1 because owner 0 means that no frame owns the IRP.
std::atomic<std::uint64_t> g_nextFrame{1};
std::atomic<std::size_t> g_outstanding{0};
std::atomic<std::size_t> g_powerStarted{0};

IrpPrivate& PrivateOf(PIRP irp) {
  if (irp == nullptr || irp->Type != IO_TYPE_IRP || irp->Private == nullptr) {
    Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION, "not an IRP");
  }
  return *irp->Private;
}

// Control is a plain byte, but one thread may mark the IRP pending while another completes it, so
// access goes through an atomic view.
std::atomic_ref<UCHAR> ControlOf(PIO_STACK_LOCATION location) { return std::atomic_ref<UCHAR>(location->Control); }

// A driver running in a frame of this IRP on this thread may touch it only while it owns it.
void CheckOwnership(PIRP irp, const char* routine) {
  // The innermost frame of this IRP decides. Code with no such frame on this thread, such as an
  // originator or a worker thread, passes unchecked.
  for (auto it = t_frames.rbegin(); it != t_frames.rend(); ++it) {
    if (it->irp != irp) continue;
    if (PrivateOf(irp).owner.load(std::memory_order_acquire) != it->id) {
      char text[160];
      std::snprintf(text, sizeof text, "%s on an IRP the driver already passed down or completed", routine);
      Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION, text);
    }
    return;
  }
}

std::uint64_t CurrentFrameId(PIRP irp) {
  for (auto it = t_frames.rbegin(); it != t_frames.rend(); ++it) {
    if (it->irp == irp) return it->id;
  }
  return 0;
}

bool RoutineWanted(UCHAR control, NTSTATUS status, BOOLEAN cancelled) {
  // Cancellation overrides the status: a routine set for success and error but not for cancel is
  // skipped on a cancelled IRP, whatever its status.
  if (cancelled) return (control & SL_INVOKE_ON_CANCEL) != 0;
  return NT_SUCCESS(status) ? (control & SL_INVOKE_ON_SUCCESS) != 0 : (control & SL_INVOKE_ON_ERROR) != 0;
}

// Runs the completion routine set in `lower` for the device above it; true when the routine
// took the IRP back (STATUS_MORE_PROCESSING_REQUIRED).
bool RunCompletionRoutine(PIRP irp, IrpPrivate& p, PIO_STACK_LOCATION lower, int lowerIndex) {
  const std::uint64_t setter = p.setter[lowerIndex];
  // Above the topmost driver the location pointer is one past the array and must not be read. A
  // routine set there by the originator gets a null device.
  PDEVICE_OBJECT device = irp->CurrentLocation <= irp->StackCount ? irp->Tail.Overlay.CurrentStackLocation->DeviceObject : nullptr;
  // Ownership returns to the frame that set the routine, and a frame with the same id is pushed
  // below, so the ownership checks let the routine touch the IRP.
  p.owner.store(setter, std::memory_order_release);
  p.routineThread.store(ThisThread(), std::memory_order_relaxed);
  // The release store comes after routineThread is written, so a thread that sees InRoutine also
  // sees which thread is running it.
  p.state.store(IrpState::InRoutine, std::memory_order_release);
  t_frames.push_back(Frame{irp, setter});
  const KIRQL irql = KeGetCurrentIrql();
  const int locks = SpinLocksHeldByThisThread();
  NTSTATUS result;
  {
    ScopedDriverCode code(device != nullptr ? device->DriverObject : nullptr);
    result = lower->CompletionRoutine(device, irp, lower->Context);
  }
  t_frames.pop_back();
  CheckEntryPointExit(irql, locks, "completion routine");
  if (result == STATUS_MORE_PROCESSING_REQUIRED) {
    // The last touch: from here the driver that took the IRP back may complete and free it.
    p.state.store(IrpState::Active, std::memory_order_release);
    return true;
  }
  p.state.store(IrpState::Completing, std::memory_order_release);
  // A routine that lets completion go on must pass the pending mark up to its own location with
  // IoMarkIrpPending. Above the top driver there is no location to mark.
  if (irp->PendingReturned && irp->CurrentLocation <= irp->StackCount &&
      (ControlOf(irp->Tail.Overlay.CurrentStackLocation).load() & SL_PENDING_RETURNED) == 0) {
    Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION, "completion routine saw PendingReturned and did not mark the IRP pending");
  }
  p.owner.store(0, std::memory_order_release);
  return false;
}

// A completion routine on another thread may have woken its waiter (which then completes the
// IRP again) just before returning STATUS_MORE_PROCESSING_REQUIRED: wait for it to return.
void TakeForCompletion(IrpPrivate& p) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    // A failed exchange overwrites this with the state it found, so it is set again on each round
    // and tested after the exchange.
    IrpState expected = IrpState::Active;
    if (p.state.compare_exchange_strong(expected, IrpState::Completing, std::memory_order_acq_rel)) return;
    // Completing or Done means a second completion. A routine on this same thread cannot return
    // while we wait for it, so that case fails at once instead of running into the deadline.
    if (expected != IrpState::InRoutine || p.routineThread.load(std::memory_order_relaxed) == ThisThread() ||
        std::chrono::steady_clock::now() > deadline) {
      Bugcheck(MULTIPLE_IRP_COMPLETE_REQUESTS, "IRP completed twice");
    }
    std::this_thread::yield();
  }
}

void CheckPendingMarks(PIRP irp, IrpPrivate& p) {
  // Locations are numbered from 1 while the stack array starts at 0. The check waits until the IRP
  // is freed, when its dispatch routines have returned and their results are recorded.
  for (int i = 1; i <= irp->StackCount; ++i) {
    if (p.returnedPending[i].load() && (ControlOf(&p.stack[i - 1]).load() & SL_PENDING_RETURNED) == 0) {
      Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION, "a dispatch routine returned STATUS_PENDING without IoMarkIrpPending");
    }
  }
}

}  // namespace

// Set this before the IRP can complete: a callback stored after completion has read the fields is
// not called.
void IrpTracker::SetDoneCallback(PIRP irp, IrpDoneCallback callback, void* context) {
  IrpPrivate& p = PrivateOf(irp);
  p.done = callback;
  p.doneContext = context;
}

std::size_t IrpTracker::Outstanding() { return g_outstanding.load(); }
bool IrpTracker::IsDone(PIRP irp) { return PrivateOf(irp).state.load() == IrpState::Done; }
std::size_t IrpTracker::PowerIrpsStarted() { return g_powerStarted.load(); }

// Compares against values the caller took just before entering driver code, so locks held by the
// caller itself do not count against the driver.
void CheckEntryPointExit(KIRQL irqlAtEntry, int locksAtEntry, const char* entryPoint) {
  char text[160];
  if (KeGetCurrentIrql() != irqlAtEntry) {
    std::snprintf(text, sizeof text, "%s returned at IRQL %d, entered at %d", entryPoint, KeGetCurrentIrql(), irqlAtEntry);
    Bugcheck(IRQL_NOT_LESS_OR_EQUAL, text);
  }
  if (SpinLocksHeldByThisThread() != locksAtEntry) {
    std::snprintf(text, sizeof text, "%s returned with a spin lock held", entryPoint);
    Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION, text);
  }
}

}  // namespace corvane::kernel

using corvane::kernel::Bugcheck;
using corvane::kernel::CheckIrqlAtMost;
using corvane::kernel::IrpPrivate;
using corvane::kernel::IrpState;

PIRP IoAllocateIrp(CCHAR stackSize, BOOLEAN) {
  if (stackSize < 1) Bugcheck(NO_MORE_IRP_STACK_LOCATIONS, "IoAllocateIrp with no stack locations");
  auto* irp = new IRP{};
  auto* p = new IrpPrivate;
  p->stack = std::make_unique<IO_STACK_LOCATION[]>(static_cast<std::size_t>(stackSize));
  // Both arrays are indexed by location number, so entry 0 is unused. For a stack of 3 they have
  // entries 0 to 4, which covers the starting location 4.
  p->setter = std::make_unique<std::uint64_t[]>(static_cast<std::size_t>(stackSize) + 2);
  p->returnedPending = std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(stackSize) + 2);
  irp->Type = IO_TYPE_IRP;
  irp->Size = sizeof(IRP);
  irp->StackCount = stackSize;
  // The IRP starts above its highest location, with the pointer one past the array. With 3
  // locations it starts at 4, the first call moves it to 3, and a fourth call is refused at 1.
  irp->CurrentLocation = static_cast<CHAR>(stackSize + 1);
  irp->Tail.Overlay.CurrentStackLocation = p->stack.get() + stackSize;
  irp->IoStatus.Status = STATUS_SUCCESS;
  irp->Private = p;
  corvane::kernel::g_outstanding.fetch_add(1);
  return irp;
}

void IoFreeIrp(PIRP irp) {
  IrpPrivate& p = corvane::kernel::PrivateOf(irp);
  // IofCallDriver still uses the private data after a dispatch routine returns, so the IRP must
  // outlive that call.
  if (p.inDispatch.load() != 0) Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION, "IRP freed while a dispatch routine runs");
  corvane::kernel::CheckPendingMarks(irp, p);
  irp->Type = 0;
  delete irp->Private;
  delete irp;
  corvane::kernel::g_outstanding.fetch_sub(1);
}

NTSTATUS IofCallDriver(PDEVICE_OBJECT device, PIRP irp) {
  using namespace corvane::kernel;
  CheckIrqlAtMost(DISPATCH_LEVEL, "IoCallDriver");
  IrpPrivate& p = PrivateOf(irp);
  CheckOwnership(irp, "IoCallDriver");
  if (p.state.load() != IrpState::Active) Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION, "IoCallDriver on a completed IRP");
  if (irp->CurrentLocation <= 1) Bugcheck(NO_MORE_IRP_STACK_LOCATIONS, "IoCallDriver past the last stack location");
  --irp->CurrentLocation;
  --irp->Tail.Overlay.CurrentStackLocation;
  PIO_STACK_LOCATION location = irp->Tail.Overlay.CurrentStackLocation;
  // Kept for use after the dispatch routine, because completion or further calls may have moved
  // the current location by then.
  const int index = irp->CurrentLocation;
  location->DeviceObject = device;
  const Frame frame{irp, g_nextFrame.fetch_add(1)};
  // The calling driver loses the IRP here. Until a completion routine hands ownership back,
  // touching it from the caller's frame is a bugcheck.
  p.owner.store(frame.id, std::memory_order_release);
  p.inDispatch.fetch_add(1);
  t_frames.push_back(frame);
  const KIRQL irql = KeGetCurrentIrql();
  const int locks = SpinLocksHeldByThisThread();
  NTSTATUS status;
  {
    ScopedDriverCode code(device->DriverObject);
    status = device->DriverObject->MajorFunction[location->MajorFunction](device, irp);
  }
  t_frames.pop_back();
  CheckEntryPointExit(irql, locks, "dispatch routine");
  if (status == STATUS_PENDING_NT) {
    // Only recorded here, since the driver's pending mark is compared with it when the IRP is
    // freed.
    p.returnedPending[index].store(true);
  } else if (p.owner.load(std::memory_order_acquire) == frame.id && p.state.load() == IrpState::Active) {
    Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION,
             "dispatch routine returned without completing, passing down or pending the IRP");
  }
  // The last touch of the IRP in this call: once the count drops, its originator may free it.
  p.inDispatch.fetch_sub(1);
  return status;
}

void IofCompleteRequest(PIRP irp, CCHAR) {
  using namespace corvane::kernel;
  CheckIrqlAtMost(DISPATCH_LEVEL, "IoCompleteRequest");
  IrpPrivate& p = PrivateOf(irp);
  // Claiming the state comes first, so of two threads completing the same IRP just one gets past
  // this point.
  TakeForCompletion(p);
  CheckOwnership(irp, "IoCompleteRequest");
  if (irp->IoStatus.Status == STATUS_PENDING_NT) Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION, "IRP completed with STATUS_PENDING");
  p.owner.store(0, std::memory_order_release);
  // Completing at location 1 of 2 handles locations 1 and 2 and ends at 3. If a routine takes the
  // IRP back, the location already points at that driver's own entry, and a later completion
  // resumes from there.
  while (irp->CurrentLocation <= irp->StackCount) {
    PIO_STACK_LOCATION lower = irp->Tail.Overlay.CurrentStackLocation;
    const int lowerIndex = irp->CurrentLocation;
    irp->PendingReturned = (ControlOf(lower).load() & SL_PENDING_RETURNED) != 0;
    ++irp->CurrentLocation;
    ++irp->Tail.Overlay.CurrentStackLocation;
    if (lower->CompletionRoutine != nullptr && RoutineWanted(ControlOf(lower).load(), irp->IoStatus.Status, irp->Cancel)) {
      if (RunCompletionRoutine(irp, p, lower, lowerIndex)) return;
    } else if (irp->PendingReturned && irp->CurrentLocation <= irp->StackCount) {
      // With no routine to do it, the pending mark is carried up on the driver's behalf, so the
      // next routine above still sees PendingReturned.
      ControlOf(irp->Tail.Overlay.CurrentStackLocation).fetch_or(SL_PENDING_RETURNED);
    }
  }
  // Copied out first, because an originator that sees Done may free the IRP at once.
  IrpDoneCallback done = p.done;
  void* context = p.doneContext;
  p.state.store(IrpState::Done, std::memory_order_release);
  // Nothing may touch the IRP after this: its originator frees it.
  if (done != nullptr) done(irp, context);
}

PIO_STACK_LOCATION IoGetCurrentIrpStackLocation(PIRP irp) {
  corvane::kernel::CheckOwnership(irp, "IoGetCurrentIrpStackLocation");
  return irp->Tail.Overlay.CurrentStackLocation;
}

// The location being prepared for the next lower driver. It becomes current when IofCallDriver
// steps down.
PIO_STACK_LOCATION IoGetNextIrpStackLocation(PIRP irp) {
  corvane::kernel::CheckOwnership(irp, "IoGetNextIrpStackLocation");
  if (irp->CurrentLocation <= 1) Bugcheck(NO_MORE_IRP_STACK_LOCATIONS, "no next stack location");
  return irp->Tail.Overlay.CurrentStackLocation - 1;
}

void IoSkipCurrentIrpStackLocation(PIRP irp) {
  corvane::kernel::CheckOwnership(irp, "IoSkipCurrentIrpStackLocation");
  if (irp->CurrentLocation > irp->StackCount) Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION, "skip before the first call");
  // Moving up cancels the step down in IofCallDriver, so the lower driver gets this same location.
  // A completion routine set after a skip would overwrite the one the driver above placed here.
  ++irp->CurrentLocation;
  ++irp->Tail.Overlay.CurrentStackLocation;
}

void IoCopyCurrentIrpStackLocationToNext(PIRP irp) {
  PIO_STACK_LOCATION current = IoGetCurrentIrpStackLocation(irp);
  PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
  next->MajorFunction = current->MajorFunction;
  next->MinorFunction = current->MinorFunction;
  next->Flags = current->Flags;
  next->Parameters = current->Parameters;
  next->FileObject = current->FileObject;
  // The routine, its context and the control flags belong to the driver above this one. If they
  // were copied, its routine would run twice.
  next->CompletionRoutine = nullptr;
  next->Context = nullptr;
  corvane::kernel::ControlOf(next).store(0);
  irp->Private->setter[irp->CurrentLocation - 1] = 0;
}

void IoSetCompletionRoutine(PIRP irp, PIO_COMPLETION_ROUTINE routine, PVOID context, BOOLEAN onSuccess,
                            BOOLEAN onError, BOOLEAN onCancel) {
  PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
  next->CompletionRoutine = routine;
  next->Context = context;
  UCHAR control = 0;
  if (onSuccess) control |= SL_INVOKE_ON_SUCCESS;
  if (onError) control |= SL_INVOKE_ON_ERROR;
  if (onCancel) control |= SL_INVOKE_ON_CANCEL;
  // Replaces the whole byte, which also clears a pending mark left from earlier use of the
  // location. Call this after copying the location, since the copy erases the routine.
  corvane::kernel::ControlOf(next).store(control);
  // Remembers which frame gets ownership back when the routine runs; it is 0 when set outside a
  // dispatch or completion routine, as by an originator.
  irp->Private->setter[irp->CurrentLocation - 1] = corvane::kernel::CurrentFrameId(irp);
}

void IoMarkIrpPending(PIRP irp) {
  // The mark must be made while the driver still owns the IRP, before it completes it or passes it
  // down.
  corvane::kernel::CheckOwnership(irp, "IoMarkIrpPending");
  corvane::kernel::ControlOf(irp->Tail.Overlay.CurrentStackLocation).fetch_or(SL_PENDING_RETURNED);
}

void PoStartNextPowerIrp(PIRP irp) {
  corvane::kernel::CheckOwnership(irp, "PoStartNextPowerIrp");
  // Nothing is queued or started here; the count lets a caller see through PowerIrpsStarted that
  // drivers made the call.
  corvane::kernel::g_powerStarted.fetch_add(1);
}

NTSTATUS PoCallDriver(PDEVICE_OBJECT device, PIRP irp) {
  corvane::kernel::CheckOwnership(irp, "PoCallDriver");
  // The location the lower driver will see.
  if (irp->CurrentLocation > 1 && (irp->Tail.Overlay.CurrentStackLocation - 1)->MajorFunction != IRP_MJ_POWER) {
    // When no lower location is left the check is passed over, and IofCallDriver reports the
    // exhausted stack.
    Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION, "PoCallDriver with an IRP that is not a power IRP");
  }
  return IofCallDriver(device, irp);
}
