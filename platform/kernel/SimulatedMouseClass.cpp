/*
 * Receives mouse packets at the top of a stack and counts, records or forwards them. Attach puts a
 * device on the stack; Connect and Hook then send ServiceCallback and UpperIsr to the drivers
 * below, so Attach must succeed first. The static entry points find their object through the
 * device extension or the hook context. m_mutex guards the packet record and the test settings,
 * but the sink and the hooks run outside it. Requests that reach the device are passed to the
 * lower one, and a remove also tears the device down.
 */
#include "platform/kernel/SimulatedMouseClass.h"

#include "platform/kernel/Bugcheck.h"
#include "platform/kernel/DriverHost.h"
#include "platform/kernel/IoManager.h"
#include "platform/kernel/Irp.h"
#include "platform/kernel/IrpRequests.h"
#include "platform/kernel/Irql.h"
#include "platform/kernel/SpinLock.h"

namespace corvane::kernel {
namespace {

// The extension holds a plain pointer, so the object must outlive its device.
struct ClassExtension {
  SimulatedMouseClass* owner;
};

NTSTATUS ClassEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  for (auto& routine : driver->MajorFunction) routine = &SimulatedMouseClass::Dispatch;
  return STATUS_SUCCESS;
}

PDRIVER_OBJECT LoadClassDriver() {
  NTSTATUS status;
  return DriverHost::Load(L"\\Driver\\SimMouClass", ClassEntry, &status);
}

SimulatedMouseClass* OwnerOf(PDEVICE_OBJECT device) { return static_cast<ClassExtension*>(device->DeviceExtension)->owner; }

}  // namespace

PDRIVER_OBJECT SimulatedMouseClass::Driver() {
  static PDRIVER_OBJECT driver = LoadClassDriver();
  return driver;
}

SimulatedMouseClass::SimulatedMouseClass() { Driver(); }

NTSTATUS SimulatedMouseClass::Attach(PDEVICE_OBJECT physicalDevice) {
  PDEVICE_OBJECT device = nullptr;
  const NTSTATUS status = IoCreateDevice(Driver(), sizeof(ClassExtension), nullptr, FILE_DEVICE_MOUSE, 0, FALSE, &device);
  if (!NT_SUCCESS(status)) return status;
  static_cast<ClassExtension*>(device->DeviceExtension)->owner = this;
  m_lower = IoAttachDeviceToDeviceStack(device, physicalDevice);
  if (m_lower == nullptr) {
    IoDeleteDevice(device);
    return STATUS_DEVICE_NOT_CONNECTED;
  }
  // IoCreateDevice sets this flag; it is cleared only once the owner and the lower device are in
  // place.
  device->Flags &= ~DO_DEVICE_INITIALIZING;
  m_device = device;
  return STATUS_SUCCESS;
}

NTSTATUS SimulatedMouseClass::Connect(ULONG inputLength) {
  CONNECT_DATA connect{m_device, reinterpret_cast<PVOID>(&SimulatedMouseClass::ServiceCallback)};
  return SendInternalIoctl(m_lower, IOCTL_INTERNAL_MOUSE_CONNECT, &connect, inputLength).status;
}

NTSTATUS SimulatedMouseClass::Hook(bool upperHook, BOOLEAN upperResult, BOOLEAN upperContinue, ULONG inputLength) {
  INTERNAL_I8042_HOOK_MOUSE hook{};
  // Stored before the request goes down, since the ISR can run as soon as a driver below has the
  // hook. Without an upper hook the structure goes down zeroed.
  if (upperHook) {
    m_upperResult = upperResult;
    m_upperContinue = upperContinue;
    hook.Context = this;
    hook.IsrRoutine = &SimulatedMouseClass::UpperIsr;
  }
  return SendInternalIoctl(m_lower, IOCTL_INTERNAL_I8042_HOOK_MOUSE, &hook, inputLength).status;
}

std::vector<MOUSE_INPUT_DATA> SimulatedMouseClass::Packets() const {
  std::lock_guard lock(m_mutex);
  return m_packets;
}

void SimulatedMouseClass::ClearPackets() {
  std::lock_guard lock(m_mutex);
  m_packets.clear();
}

void SimulatedMouseClass::ServiceCallback(PDEVICE_OBJECT device, PMOUSE_INPUT_DATA start, PMOUSE_INPUT_DATA end,
                                          PULONG consumed) {
  if (KeGetCurrentIrql() != DISPATCH_LEVEL) Bugcheck(IRQL_NOT_LESS_OR_EQUAL, "class service callback not at DISPATCH_LEVEL");
  if (SpinLocksHeldByThisThread() != 0) Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION, "class service callback called with a spin lock held");
  SimulatedMouseClass* self = OwnerOf(device);
  // The sink takes every packet without the mutex, so recording, refusals and the service hook do
  // not apply on this path.
  if (self->m_sink) {
    for (PMOUSE_INPUT_DATA p = start; p < end; ++p) self->m_sink(*p);
    self->m_received.fetch_add(static_cast<std::size_t>(end - start), std::memory_order_relaxed);
    *consumed = static_cast<ULONG>(end - start);
    return;
  }
  // With nothing to record, refuse or run, only the counter changes and the mutex is left alone.
  if (!self->m_recording.load(std::memory_order_relaxed) && !self->m_special.load(std::memory_order_acquire)) {
    self->m_received.fetch_add(static_cast<std::size_t>(end - start), std::memory_order_relaxed);
    *consumed = static_cast<ULONG>(end - start);
    return;
  }
  std::function<void()> hook;
  ULONG taken = 0;
  {
    std::lock_guard lock(self->m_mutex);
    for (PMOUSE_INPUT_DATA p = start; p < end; ++p) {
      // With SetRefusal(2) and a run of five, the first call takes two and stops at the third,
      // which resets the countdown. Offered the remaining three, it takes two more, and the fifth
      // goes through on a third call.
      if (self->m_refusalEvery != 0 && self->m_untilRefusal-- == 0) {
        self->m_untilRefusal = self->m_refusalEvery;
        break;
      }
      if (self->m_recording.load(std::memory_order_relaxed)) self->m_packets.push_back(*p);
      ++taken;
    }
    hook = self->m_hook;
  }
  self->m_received.fetch_add(taken, std::memory_order_relaxed);
  // Runs on a copy after the lock is released, so the hook can call Packets or SetServiceHook
  // without deadlocking on the non-recursive mutex.
  if (hook) hook();
  *consumed = taken;
}

void SimulatedMouseClass::SetIsrHook(std::function<void()> hook) {
  std::lock_guard lock(m_mutex);
  m_isrHook = std::move(hook);
}

void SimulatedMouseClass::SetRefusal(std::size_t accepted) {
  std::lock_guard lock(m_mutex);
  m_refusalEvery = accepted;
  m_untilRefusal = accepted;
  // Looks at both settings, so clearing the refusal keeps the slow path on while a hook is still
  // set.
  m_special.store(m_refusalEvery != 0 || m_hook != nullptr, std::memory_order_release);
}

void SimulatedMouseClass::SetServiceHook(std::function<void()> hook) {
  std::lock_guard lock(m_mutex);
  m_hook = std::move(hook);
  m_special.store(m_refusalEvery != 0 || m_hook != nullptr, std::memory_order_release);
}

BOOLEAN SimulatedMouseClass::UpperIsr(PVOID context, PMOUSE_INPUT_DATA, POUTPUT_PACKET, UCHAR, PUCHAR,
                                      PBOOLEAN continueProcessing, PMOUSE_STATE, PMOUSE_RESET_SUBSTATE) {
  auto* self = static_cast<SimulatedMouseClass*>(context);
  self->m_upperIsrCalls.fetch_add(1);
  std::function<void()> hook;
  {
    std::lock_guard lock(self->m_mutex);
    hook = self->m_isrHook;
  }
  if (hook) hook();
  *continueProcessing = self->m_upperContinue;
  return self->m_upperResult;
}

NTSTATUS SimulatedMouseClass::Dispatch(PDEVICE_OBJECT device, PIRP irp) {
  SimulatedMouseClass* self = OwnerOf(device);
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  if (stack->MajorFunction == IRP_MJ_POWER) {
    PoStartNextPowerIrp(irp);
    IoSkipCurrentIrpStackLocation(irp);
    return PoCallDriver(self->m_lower, irp);
  }
  if (stack->MajorFunction == IRP_MJ_PNP && stack->MinorFunction == IRP_MN_REMOVE_DEVICE) {
    // The remove goes down first, while the lower device is still attached; only then is this
    // device detached and deleted. The status waits in a local until the teardown is done.
    IoSkipCurrentIrpStackLocation(irp);
    const NTSTATUS status = IoCallDriver(self->m_lower, irp);
    IoDetachDevice(self->m_lower);
    IoDeleteDevice(self->m_device);
    self->m_device = nullptr;
    return status;
  }
  IoSkipCurrentIrpStackLocation(irp);
  return IoCallDriver(self->m_lower, irp);
}

}  // namespace corvane::kernel
