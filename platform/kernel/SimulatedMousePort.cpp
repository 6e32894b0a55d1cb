/*
 * Feeds mouse packets and interrupts into the drivers above it and answers the requests they send
 * down. A connect or hook request stores a callback in OnInternal; Deliver and RaiseIsr copy it
 * under m_mutex, count themselves in m_delivering and call it with the mutex released. Removal
 * sets m_removed and waits for that count to reach zero before the device goes away. Start and
 * read requests end in Finish, at once or from a worker thread, and the workers must be joined
 * before the object dies.
 */
#include "platform/kernel/SimulatedMousePort.h"

#include "platform/kernel/Bugcheck.h"
#include "platform/kernel/DriverCode.h"
#include "platform/kernel/DriverHost.h"
#include "platform/kernel/IoManager.h"
#include "platform/kernel/Irp.h"
#include "platform/kernel/Irql.h"
#include "platform/kernel/PacketPath.h"
#include "platform/kernel/SpinLock.h"

#include <algorithm>
#include <cstring>

namespace corvane::kernel {
namespace {

// Unconsumed packets of an i8042 run are offered again at most this often.
constexpr int kMaxOffers = 4;

NTSTATUS PortEntry(PDRIVER_OBJECT driver, PUNICODE_STRING);

struct PortExtension {
  SimulatedMousePort* port;
};

PDRIVER_OBJECT LoadPortDriver() {
  NTSTATUS status;
  return DriverHost::Load(L"\\Driver\\SimMousePort", PortEntry, &status);
}

}  // namespace

PDRIVER_OBJECT SimulatedMousePort::Driver() {
  static PDRIVER_OBJECT driver = LoadPortDriver();
  return driver;
}

namespace {
NTSTATUS PortEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  for (auto& routine : driver->MajorFunction) routine = &SimulatedMousePort::Dispatch;
  return STATUS_SUCCESS;
}
}  // namespace

SimulatedMousePort::SimulatedMousePort(PortMode mode) : m_mode(mode) { Driver(); }

// Destroying a std::thread that is still joinable ends the process, so the workers are joined
// here.
SimulatedMousePort::~SimulatedMousePort() { JoinWorkers(); }

NTSTATUS SimulatedMousePort::Attach(PDEVICE_OBJECT physicalDevice) {
  PDEVICE_OBJECT device = nullptr;
  const NTSTATUS status = IoCreateDevice(Driver(), sizeof(PortExtension), nullptr, FILE_DEVICE_MOUSE, 0, FALSE, &device);
  if (!NT_SUCCESS(status)) return status;
  static_cast<PortExtension*>(device->DeviceExtension)->port = this;
  m_lower = IoAttachDeviceToDeviceStack(device, physicalDevice);
  if (m_lower == nullptr) {
    IoDeleteDevice(device);
    return STATUS_DEVICE_NOT_CONNECTED;
  }
  // Reads need buffered I/O, because OnRead copies its bytes into the system buffer.
  device->Flags |= DO_BUFFERED_IO;
  device->Flags &= ~DO_DEVICE_INITIALIZING;
  m_device = device;
  return STATUS_SUCCESS;
}

// No lock covers the start and read settings, so set them before requests can reach the port.
void SimulatedMousePort::SetStartBehaviour(Completion completion, NTSTATUS status) {
  m_startCompletion = completion;
  m_startStatus = status;
}

void SimulatedMousePort::SetReadBehaviour(Completion completion, std::vector<unsigned char> bytes, NTSTATUS status) {
  m_readCompletion = completion;
  m_readBytes = std::move(bytes);
  m_readStatus = status;
}

bool SimulatedMousePort::Deliver(std::span<const MOUSE_INPUT_DATA> packets) {
  CONNECT_DATA connect;
  {
    // The check, the copy and the count share one lock hold, so removal either turns this call
    // away or sees it counted and waits.
    std::lock_guard lock(m_mutex);
    if (m_removed || m_connect.ClassService == nullptr) return false;
    connect = m_connect;
    ++m_delivering;
  }
  const auto service = reinterpret_cast<PSERVICE_CALLBACK_ROUTINE>(connect.ClassService);
  // A private copy, because the callee gets non-const pointers into the run.
  std::vector<MOUSE_INPUT_DATA> run(packets.begin(), packets.end());
  {
    // This scope closes before EndDelivery, so the IRQL is restored by the time removal can go on.
    ScopedIrql dispatch(DISPATCH_LEVEL);
    ScopedPacketPath packetPath;
    ScopedDriverCode code(connect.ClassDeviceObject->DriverObject);
    const int locks = SpinLocksHeldByThisThread();
    if (m_mode == PortMode::Hid) {
      for (MOUSE_INPUT_DATA& packet : run) {
        // HID mode makes one call per packet and does not read the count, so a refused packet is
        // lost.
        ULONG consumed = 0;
        service(connect.ClassDeviceObject, &packet, &packet + 1, &consumed);
        CheckEntryPointExit(DISPATCH_LEVEL, locks, "service callback");
      }
    } else {
      std::size_t offset = 0;
      // The first offer counts too, so a run is offered four times at most and whatever is then
      // left is dropped. If a run of five is consumed as 2, 2 and 1, the offers hold 5, 3 and 1
      // packets and m_reoffered grows by 4.
      for (int offer = 0; offer < kMaxOffers && offset < run.size(); ++offer) {
        if (offer > 0) m_reoffered.fetch_add(run.size() - offset);
        ULONG consumed = 0;
        service(connect.ClassDeviceObject, run.data() + offset, run.data() + run.size(), &consumed);
        CheckEntryPointExit(DISPATCH_LEVEL, locks, "service callback");
        if (consumed > run.size() - offset) Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION, "service callback consumed more than offered");
        offset += consumed;
      }
    }
  }
  EndDelivery();
  return true;
}

void SimulatedMousePort::EndDelivery() {
  {
    std::lock_guard lock(m_mutex);
    --m_delivering;
  }
  m_idle.notify_all();
}

SimulatedMousePort::IsrResult SimulatedMousePort::RaiseIsr(UCHAR byte) {
  INTERNAL_I8042_HOOK_MOUSE hook;
  {
    // Counted like a delivery: removal waits until the hooked ISR has returned.
    std::lock_guard lock(m_mutex);
    if (m_removed || m_hook.IsrRoutine == nullptr) return {false, FALSE, FALSE};
    hook = m_hook;
    ++m_delivering;
  }
  MOUSE_INPUT_DATA input{};
  OUTPUT_PACKET output{};
  MOUSE_STATE state = MouseIdle;
  MOUSE_RESET_SUBSTATE substate = ExpectingReset;
  // Starts as FALSE, so that is what the caller sees if the hook leaves it unwritten.
  BOOLEAN continueProcessing = FALSE;
  BOOLEAN result;
  {
    ScopedIrql device(DEVICE_LEVEL);
    const int locks = SpinLocksHeldByThisThread();
    result = hook.IsrRoutine(hook.Context, &input, &output, 0, &byte, &continueProcessing, &state, &substate);
    CheckEntryPointExit(DEVICE_LEVEL, locks, "i8042 ISR hook");
  }
  EndDelivery();
  return {true, result, continueProcessing};
}

bool SimulatedMousePort::IsConnected() const {
  std::lock_guard lock(m_mutex);
  return m_connect.ClassService != nullptr && !m_removed;
}

std::vector<ULONG> SimulatedMousePort::InternalCodesSeen() const {
  std::lock_guard lock(m_mutex);
  return m_internalCodes;
}

std::vector<ULONG> SimulatedMousePort::DeviceControlCodesSeen() const {
  std::lock_guard lock(m_mutex);
  return m_controlCodes;
}

void SimulatedMousePort::JoinWorkers() {
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(m_mutex);
    // Swapped out so the joins run without the mutex, which a worker may need if its completion
    // calls back into the port. Workers added later wait for the next call.
    workers.swap(m_workers);
  }
  for (auto& worker : workers) worker.join();
}

void SimulatedMousePort::WaitForDeliveries() {
  std::unique_lock lock(m_mutex);
  // Set before the wait, so the count can only fall from here. A remove sent from inside a
  // callback would wait for itself.
  m_removed = true;
  m_idle.wait(lock, [this] { return m_delivering == 0; });
}

NTSTATUS SimulatedMousePort::Finish(PIRP irp, Completion completion, NTSTATUS status, ULONG_PTR information) {
  if (completion == Completion::Synchronous) {
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    // The IRP may be freed by this call, so only the status argument is used afterwards.
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
  }
  // Marked before the worker exists, since the worker may complete the IRP before this function
  // returns.
  IoMarkIrpPending(irp);
  std::lock_guard lock(m_mutex);
  m_workers.emplace_back([irp, status, information] {
    ScopedIrql dispatch(DISPATCH_LEVEL);
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
  });
  return STATUS_PENDING_NT;
}

NTSTATUS SimulatedMousePort::Dispatch(PDEVICE_OBJECT device, PIRP irp) {
  SimulatedMousePort* self = static_cast<PortExtension*>(device->DeviceExtension)->port;
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  switch (stack->MajorFunction) {
    case IRP_MJ_PNP: return self->OnPnp(irp, stack);
    case IRP_MJ_POWER:
      PoStartNextPowerIrp(irp);
      IoSkipCurrentIrpStackLocation(irp);
      return PoCallDriver(self->m_lower, irp);
    case IRP_MJ_INTERNAL_DEVICE_CONTROL: return self->OnInternal(irp, stack);
    case IRP_MJ_READ: return self->OnRead(irp, stack);
    case IRP_MJ_DEVICE_CONTROL: {
      // Held only for the list; completion routines run inside Finish and may call back into the
      // port.
      std::lock_guard lock(self->m_mutex);
      self->m_controlCodes.push_back(stack->Parameters.DeviceIoControl.IoControlCode);
    }
      return self->Finish(irp, Completion::Synchronous, STATUS_SUCCESS, 0);
    case IRP_MJ_CREATE:
    case IRP_MJ_CLOSE:
    case IRP_MJ_CLEANUP: return self->Finish(irp, Completion::Synchronous, STATUS_SUCCESS, 0);
    default: return self->Finish(irp, Completion::Synchronous, STATUS_INVALID_DEVICE_REQUEST, 0);
  }
}

NTSTATUS SimulatedMousePort::OnPnp(PIRP irp, PIO_STACK_LOCATION stack) {
  switch (stack->MinorFunction) {
    case IRP_MN_START_DEVICE:
      m_starts.fetch_add(1);
      // The port finishes a start itself and does not pass it to m_lower.
      return Finish(irp, m_startCompletion, m_startStatus, 0);
    case IRP_MN_REMOVE_DEVICE: {
      // Callbacks in flight must have returned before the remove goes down and this device is
      // deleted.
      WaitForDeliveries();
      irp->IoStatus.Status = STATUS_SUCCESS;
      IoSkipCurrentIrpStackLocation(irp);
      const NTSTATUS status = IoCallDriver(m_lower, irp);
      IoDetachDevice(m_lower);
      IoDeleteDevice(m_device);
      m_device = nullptr;
      return status;
    }
    default:
      IoSkipCurrentIrpStackLocation(irp);
      return IoCallDriver(m_lower, irp);
  }
}

NTSTATUS SimulatedMousePort::OnInternal(PIRP irp, PIO_STACK_LOCATION stack) {
  const ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
  void* input = stack->Parameters.DeviceIoControl.Type3InputBuffer;
  const ULONG length = stack->Parameters.DeviceIoControl.InputBufferLength;
  NTSTATUS status = STATUS_SUCCESS;
  {
    std::lock_guard lock(m_mutex);
    // Recorded before any check, so refused and unknown codes are listed too. Unknown codes
    // complete with success.
    m_internalCodes.push_back(code);
    if (code == IOCTL_INTERNAL_MOUSE_CONNECT) {
      if (length < sizeof(CONNECT_DATA) || input == nullptr) status = STATUS_INVALID_PARAMETER;
      else std::memcpy(&m_connect, input, sizeof m_connect);
    } else if (code == IOCTL_INTERNAL_MOUSE_DISCONNECT) {
      // Later deliveries are turned away; one already running goes on with the copy it took.
      m_connect = CONNECT_DATA{};
    } else if (code == IOCTL_INTERNAL_I8042_HOOK_MOUSE) {
      if (length < sizeof(INTERNAL_I8042_HOOK_MOUSE) || input == nullptr) status = STATUS_INVALID_PARAMETER;
      else std::memcpy(&m_hook, input, sizeof m_hook);
    }
  }
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = 0;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

NTSTATUS SimulatedMousePort::OnRead(PIRP irp, PIO_STACK_LOCATION stack) {
  // The shorter length wins: an 8-byte read with 3 bytes set gives 3, which is also what
  // Information reports.
  const std::size_t length = std::min<std::size_t>(stack->Parameters.Read.Length, m_readBytes.size());
  if (length > 0 && irp->AssociatedIrp.SystemBuffer != nullptr) {
    std::memcpy(irp->AssociatedIrp.SystemBuffer, m_readBytes.data(), length);
  }
  return Finish(irp, m_readCompletion, m_readStatus, length);
}

}  // namespace corvane::kernel
