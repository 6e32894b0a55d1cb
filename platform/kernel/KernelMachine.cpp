/*
 * Plays the PnP manager for simulated mouse stacks. Plug builds a stack from the bottom up (PDO,
 * port, filter, class), starts it from the top and then connects it; Dismantle sends the removal
 * requests and deletes the PDO. The list of plugged stacks is shared under m_mutex, which is not
 * held while drivers run. The filter has to be loaded before the first Plug and can be unloaded
 * only after the last Unplug.
 */
#include "platform/kernel/KernelMachine.h"

#include "platform/kernel/DriverHost.h"
#include "platform/kernel/IoManager.h"
#include "platform/kernel/Irp.h"
#include "platform/kernel/IrpRequests.h"
#include "platform/kernel/Irql.h"
#include "platform/kernel/ObjectManager.h"
#include "platform/kernel/Pool.h"
#include "platform/kernel/SimulatedBus.h"
#include "platform/kernel/SpinLock.h"
#include "platform/os/TextConvert.h"

#include <algorithm>

namespace corvane::kernel {

// Cuts the revision off for the second id: VID_1CBE&PID_0114&REV_0100 gives
// HID\VID_1CBE&PID_0114&REV_0100&Col03, then HID\VID_1CBE&PID_0114&Col03. Without "&REV_" rfind
// finds nothing, substr keeps the whole text, and the first two ids are equal.
std::vector<std::wstring> HidMouseHardwareIds(const std::wstring& vidPidRev) {
  std::wstring vidPid = vidPidRev.substr(0, vidPidRev.rfind(L"&REV_"));
  return {L"HID\\" + vidPidRev + L"&Col03", L"HID\\" + vidPid + L"&Col03", L"HID_DEVICE_SYSTEM_MOUSE",
          L"HID_DEVICE_UP:0001_U:0002", L"HID_DEVICE"};
}

PDEVICE_OBJECT MouseStack::Top() const { return IoGetAttachedDevice(m_pdo); }

KernelMachine::KernelMachine() {
  SimulatedBus::Driver();
  SimulatedMousePort::Driver();
  SimulatedMouseClass::Driver();
}

KernelMachine::~KernelMachine() {
  // Stacks go first, because the filter does not unload while any are plugged.
  UnplugAll();
  if (m_filter != nullptr) (void)UnloadFilter();
}

NTSTATUS KernelMachine::LoadFilter(PDRIVER_INITIALIZE entry) {
  NTSTATUS status;
  m_filter = DriverHost::Load(L"\\Driver\\Mou_Vantor3", entry, &status);
  return status;
}

Status KernelMachine::UnloadFilter() {
  if (m_filter == nullptr) return MakeError(ErrorCode::NotFound, "no filter loaded");
  Status status = DriverHost::Unload(m_filter);
  // Kept on failure, so the unload can be tried again once the stacks or files are gone.
  if (status) m_filter = nullptr;
  return status;
}

PlugResult KernelMachine::Plug(const MouseStackOptions& options) {
  auto stack = std::make_shared<MouseStack>();
  stack->m_pdo = SimulatedBus::CreatePdo(options.hardwareIds);
  if (stack->m_pdo == nullptr) return {STATUS_INSUFFICIENT_RESOURCES, nullptr};
  stack->m_port = std::make_unique<SimulatedMousePort>(options.mode);
  stack->m_class = std::make_unique<SimulatedMouseClass>();
  if (options.classSink) stack->m_class->SetPacketSink(options.classSink);
  stack->m_port->SetStartBehaviour(options.startCompletion, options.startStatus);
  NTSTATUS status = stack->m_port->Attach(stack->m_pdo);
  if (!NT_SUCCESS(status)) {
    SimulatedBus::DeletePdo(stack->m_pdo);
    return {status, nullptr};
  }
  status = DriverHost::AddDevice(m_filter, stack->m_pdo);
  if (!NT_SUCCESS(status)) {
    Dismantle(*stack, false);
    return {status, nullptr};
  }
  // Must be read between AddDevice and the class's Attach: at this moment the filter's device is
  // the top of the stack, afterwards the class's would be.
  stack->m_filter = IoGetAttachedDevice(stack->m_pdo);
  status = stack->m_class->Attach(stack->m_pdo);
  // The start request enters at the top, so it needs the class attached and passes through the
  // filter on its way down.
  if (NT_SUCCESS(status)) status = SendPnp(stack->Top(), IRP_MN_START_DEVICE).status;
  if (!NT_SUCCESS(status)) {
    Dismantle(*stack, false);
    return {status, nullptr};
  }
  // From here on a failure no longer dismantles the stack: the caller gets the failed status
  // together with a plugged stack, which still has to be unplugged.
  if (options.connect) status = stack->m_class->Connect();
  if (NT_SUCCESS(status) && options.mode == PortMode::I8042) {
    status = stack->m_class->Hook(options.upperHook, options.upperResult, options.upperContinue);
  }
  std::lock_guard lock(m_mutex);
  m_stacks.push_back(stack);
  return {status, stack};
}

void KernelMachine::Dismantle(MouseStack& stack, bool started) {
  // Looked up once, before any removal request, since the attachments may be gone after the
  // removal.
  PDEVICE_OBJECT top = stack.Top();
  if (started) SendPnp(top, IRP_MN_SURPRISE_REMOVAL);
  if (top != stack.m_pdo) SendPnp(top, IRP_MN_REMOVE_DEVICE);
  // The port's workers must have ended before the PDO under them is deleted. The removed flag is
  // set last, so Removed() means the teardown is complete.
  stack.m_port->JoinWorkers();
  SimulatedBus::DeletePdo(stack.m_pdo);
  stack.m_removed.store(true);
}

void KernelMachine::Unplug(const std::shared_ptr<MouseStack>& stack) {
  {
    std::lock_guard lock(m_mutex);
    auto it = std::find(m_stacks.begin(), m_stacks.end(), stack);
    if (it == m_stacks.end()) return;
    // Erasing under the lock decides who dismantles: a second caller with the same stack no longer
    // finds it and returns above.
    m_stacks.erase(it);
  }
  Dismantle(*stack, true);
}

void KernelMachine::UnplugAll() {
  // Walks a copy of the list, because Unplug erases from m_stacks and takes the mutex itself.
  for (const auto& stack : Stacks()) Unplug(stack);
}

std::vector<std::shared_ptr<MouseStack>> KernelMachine::Stacks() const {
  std::lock_guard lock(m_mutex);
  return m_stacks;
}

std::vector<std::string> KernelMachine::TeardownProblems() {
  std::vector<std::string> problems;
  for (const auto& [tag, count] : PoolTracker::OutstandingByTag()) {
    problems.push_back(std::to_string(count) + " pool block(s) left under tag \"" + tag + "\"");
  }
  if (const std::size_t n = IoManager::LiveDeviceObjects(); n != 0) {
    problems.push_back(std::to_string(n) + " device object(s) left");
  }
  for (const auto& link : IoManager::SymbolicLinks()) problems.push_back("symbolic link left: " + os::WideToUtf8(link));
  if (const std::size_t n = ObjectManager::OutstandingReferences(); n != 0) {
    problems.push_back(std::to_string(n) + " object reference(s) not dereferenced");
  }
  if (const std::size_t n = IrpTracker::Outstanding(); n != 0) problems.push_back(std::to_string(n) + " IRP(s) outstanding");
  if (const std::size_t n = UserBridge::OpenFiles(); n != 0) problems.push_back(std::to_string(n) + " device file(s) open");
  if (KeGetCurrentIrql() != PASSIVE_LEVEL) problems.push_back("IRQL is not PASSIVE_LEVEL");
  if (const int n = SpinLocksHeld(); n != 0) problems.push_back(std::to_string(n) + " spin lock(s) held");
  return problems;
}

}  // namespace corvane::kernel
