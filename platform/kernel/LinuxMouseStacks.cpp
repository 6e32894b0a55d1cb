/*
 * Keeps one filter stack plugged for each pointer node of the mouse family that can be taken.
 * Start loads the filter and runs Rescan, which compares the nodes found in sysfs with m_mice,
 * unplugs what is gone and plugs what is new. Packets go from the node's port through the filter
 * to a class object that writes to the virtual mouse. m_scanLock serialises whole scans, while
 * m_lock covers only short accesses to the list.
 */
#include "platform/kernel/LinuxMouseStacks.h"

#include "platform/input/InputSystem.h"
#include "platform/input/VirtualDevices.h"
#include "platform/kernel/EvdevMousePort.h"
#include "platform/kernel/KernelMachine.h"
#include "platform/kernel/UinputMouseClass.h"
#include "platform/os/DebugOutputSink.h"

#include <algorithm>
#include <cwchar>

namespace corvane::kernel {
namespace {

void Log(const std::string& line) { OutputDebugStringA(("mouse stacks: " + line + "\n").c_str()); }

// Example: 0x1CBE, 0x0114 and 0x0100 give VID_1CBE&PID_0114&REV_0100. HidMouseHardwareIds looks
// for the "&REV_" part, so the format must keep it.
std::wstring VidPidRev(const input::FamilyDevice& device) {
  wchar_t text[40];
  std::swprintf(text, 40, L"VID_%04X&PID_%04X&REV_%04X", device.vendorId, device.productId, device.bcdDevice);
  return text;
}

}  // namespace

// The node name is the key by which a rescan recognises a mouse. The class is shared because the
// packet sink given to the stack holds it too.
struct LinuxMouseStacks::Mouse {
  std::string node;  // "event5"
  std::shared_ptr<UinputMouseClass> mouseClass;
  std::unique_ptr<EvdevMousePort> port;
};

LinuxMouseStacks::LinuxMouseStacks(input::InputSystem& system, input::VirtualDevices& devices,
                                   std::vector<input::ProductId> family)
    : m_system(system), m_devices(devices), m_family(std::move(family)) {}

LinuxMouseStacks::~LinuxMouseStacks() { (void)Stop(); }

Status LinuxMouseStacks::Start(FilterEntry filterEntry, RescanThread thread) {
  if (m_kernel) return MakeError(ErrorCode::AlreadyExists, "the mouse stacks are running");
  if (!m_devices.IsOpen()) return MakeError(ErrorCode::NotFound, "no virtual mouse to send the input to");
  auto kernel = std::make_unique<KernelMachine>();
  if (kernel->LoadFilter(filterEntry) != STATUS_SUCCESS) return MakeError(ErrorCode::IoError, "the mouse filter did not load");
  // Stored only once the filter has loaded, so a failed Start leaves nothing behind and can be
  // repeated.
  m_kernel = std::move(kernel);
  Rescan();
  if (thread == RescanThread::Yes) m_rescans.Start([this] { Rescan(); });
  return Status::Ok();
}

Status LinuxMouseStacks::Stop() {
  // The rescan thread uses m_kernel and may add mice, so it ends before either is taken apart.
  m_rescans.Stop();
  if (!m_kernel) return Status::Ok();
  std::vector<std::unique_ptr<Mouse>> mice;
  {
    // Waits for a scan that is still running, so a mouse it is about to add is in the list before
    // the swap. The unplugging then runs without either lock.
    std::lock_guard scan(m_scanLock);
    std::lock_guard lock(m_lock);
    mice.swap(m_mice);
  }
  for (auto& mouse : mice) Unplug(*mouse);
  Status unloaded = m_kernel->UnloadFilter();
  if (!unloaded.IsOk()) return unloaded;  // the kernel stays for the handles still open
  m_kernel.reset();
  return Status::Ok();
}

void LinuxMouseStacks::Unplug(Mouse& mouse) {
  // The port feeds the stack, so it stops before the stack is dismantled.
  mouse.port->Stop();
  m_kernel->Unplug(mouse.port->Stack());
  // No packet comes any more: what this mouse held down on the virtual mouse goes up now,
  // and only that (another mouse may be in the middle of a drag).
  mouse.mouseClass->ReleaseHeld();
}

void LinuxMouseStacks::Rescan() {
  std::lock_guard scan(m_scanLock);
  if (!m_kernel) return;
  std::vector<input::FamilyDevice> devices =
      input::FamilyNodeScanner::Scan(m_system.SysfsRoot(), m_system.DeviceRoot(), m_family);
  // Stacks whose node vanished or whose port ended go first.
  std::vector<std::unique_ptr<Mouse>> gone;
  {
    std::lock_guard lock(m_lock);
    for (auto it = m_mice.begin(); it != m_mice.end();) {
      // A node that is still there but no longer has the pointer role counts as vanished.
      const bool listed = std::any_of(devices.begin(), devices.end(), [&](const input::FamilyDevice& device) {
        return std::any_of(device.nodes.begin(), device.nodes.end(), [&](const input::FamilyNode& node) {
          return node.name == (*it)->node && node.role == input::NodeRole::Pointer;
        });
      });
      // A port that ended loses its stack even if its node is listed. Its name then leaves m_mice,
      // so the loop further down can take the node afresh in the same scan.
      if (listed && !(*it)->port->Ended()) {
        ++it;
        continue;
      }
      gone.push_back(std::move(*it));
      it = m_mice.erase(it);
    }
  }
  for (auto& mouse : gone) Unplug(*mouse);
  for (const input::FamilyDevice& device : devices) {
    for (const input::FamilyNode& node : device.nodes) {
      if (node.role != input::NodeRole::Pointer) continue;
      {
        std::lock_guard lock(m_lock);
        if (std::any_of(m_mice.begin(), m_mice.end(), [&](const auto& m) { return m->node == node.name; })) continue;
      }
      auto mouse = std::make_unique<Mouse>();
      mouse->node = node.name;
      // The node first: without access (no udev rule) the filter sees no stack come and go.
      mouse->port = std::make_unique<EvdevMousePort>(m_system, m_devices);
      if (Status taken = mouse->port->Take(node.deviceNode, {device.vendorId, device.productId}); !taken.IsOk()) {
        // insert reports true only for a new name, so a node that fails on every rescan is logged
        // once.
        if (m_reported.insert(node.name).second) Log(node.name + ": " + taken.GetError().context);
        continue;
      }
      mouse->mouseClass = std::make_shared<UinputMouseClass>(m_devices);
      MouseStackOptions options;
      options.hardwareIds = HidMouseHardwareIds(VidPidRev(device));
      options.classSink = [mouseClass = mouse->mouseClass](const MOUSE_INPUT_DATA& packet) { mouseClass->Deliver(packet); };
      PlugResult plugged = m_kernel->Plug(options);
      if (!plugged.stack) {
        // The node was already taken, so the port has to be stopped when there is no stack to
        // feed.
        mouse->port->Stop();
        if (m_reported.insert(node.name).second) Log(node.name + ": the stack could not be built");
        continue;
      }
      mouse->port->Start(plugged.stack);
      std::lock_guard lock(m_lock);
      // Listed last, so PluggedNodes names only mice whose port has been started on a stack.
      m_mice.push_back(std::move(mouse));
    }
  }
}

std::vector<std::string> LinuxMouseStacks::PluggedNodes() const {
  std::lock_guard lock(m_lock);
  std::vector<std::string> nodes;
  for (const auto& mouse : m_mice) nodes.push_back(mouse->node);
  return nodes;
}

}  // namespace corvane::kernel
