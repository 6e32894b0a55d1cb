/*
 * Puts a simulated device on the HID bus and answers what is written to it. A plug builds one
 * interface object per registered layout and hands each to the bus. A report written to an
 * interface goes to the vendor engine when it carries the vendor id on the command interface,
 * otherwise to the model's output handler if there is one. Replies return as input reports on the
 * interface that took the request, unless an armed fault delays, replaces or drops them. Layouts
 * and the output handler are read without the lock, so they must be set before the first plug.
 */
#include "sim/SimHidDevice.h"

#include "platform/hid/HidBackend.h"
#include "platform/os/Clock.h"
#include "sim/ReportDescriptors.h"
#include "sim/ReportScheduler.h"

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <mutex>

namespace corvane::sim {

namespace {

// Declared ahead because Shared lists these objects while their send method needs Shared to be
// complete.
class SimInterface;

// What a stray reply looks like: the answer to a light-data frame, unless that was the request.
VendorFrame StrayReply(std::uint8_t requestCommand) {
  std::uint8_t command = requestCommand == vendor::kLightData ? vendor::kProbe : vendor::kLightData;
  std::array<std::uint8_t, vendor::kMaxData> data;
  data.fill(0xEE);
  return vendor::MakeFrame(command, vendor::kMaxData, 0, vendor::kStatusOk, data);
}

}  // namespace

// Must be owned by a shared_ptr: Plug hands each interface a weak pointer to this block, and an
// empty one would make every write fail as not connected.
struct SimHidDevice::Shared : std::enable_shared_from_this<SimHidDevice::Shared> {
  Shared(std::uint16_t vid, std::uint16_t pid, std::uint16_t ver, std::wstring inst, CommandSet commands)
      : vendorId(vid), productId(pid), version(ver), instance(std::move(inst)), engine(memory, commands) {}

  DWORD HandleVendorRequest(const std::shared_ptr<hid::HidInterface>& from, std::span<const std::uint8_t> request);
  Status Plug();
  void Unplug();
  std::shared_ptr<hid::HidInterface> InterfaceOf(InterfaceRole role) const;

  const std::uint16_t vendorId;
  const std::uint16_t productId;
  std::atomic<std::uint16_t> version;  // read at each plug
  const std::wstring instance;
  std::vector<SimInterfaceSpec> layouts;  // fixed once the model is built
  OutputHandler outputHandler;          // fixed once the model is built

  // Stays above the engine, because members are built in declaration order and the engine's
  // constructor takes the memory.
  DeviceMemory memory;
  VendorProtocolEngine engine;
  FaultInjector faults;
  ReportScheduler scheduler;

  mutable std::mutex lock;
  bool plugged = false;                                  // guarded by lock
  // Raised by every plug and unplug that takes effect, so a plug in progress can tell that it was
  // overtaken even if the device is plugged again. If it began as 1, an unplug makes it 2 and a
  // replug 3; plugged is true again, but 3 is not 1.
  std::uint64_t generation = 0;                          // guarded by lock
  std::vector<std::shared_ptr<SimInterface>> present;    // guarded by lock
};

namespace {

class SimInterface final : public hid::HidInterface, public std::enable_shared_from_this<SimInterface> {
public:
  SimInterface(hid::HidInterfaceDescription description, InterfaceRole role,
               std::weak_ptr<SimHidDevice::Shared> device)
      : HidInterface(std::move(description)), m_role(role), m_device(std::move(device)) {}

  InterfaceRole Role() const { return m_role; }

  DWORD SendOutputReport(std::span<const std::uint8_t> report) override {
    // The locked pointer keeps the shared block alive for the whole call, even if the device
    // object is destroyed meanwhile.
    std::shared_ptr<SimHidDevice::Shared> device = m_device.lock();
    if (!device) return ERROR_DEVICE_NOT_CONNECTED;
    if (m_role == InterfaceRole::Command && !report.empty() && report[0] == vendor::kReportId) {
      return device->HandleVendorRequest(shared_from_this(), report);
    }
    if (device->outputHandler) return device->outputHandler(m_role, report);
    return ERROR_SUCCESS;
  }

private:
  const InterfaceRole m_role;
  // Weak because the shared block already owns the interfaces through its present list; a strong
  // pointer back would form a cycle.
  const std::weak_ptr<SimHidDevice::Shared> m_device;
};

}  // namespace

DWORD SimHidDevice::Shared::HandleVendorRequest(const std::shared_ptr<hid::HidInterface>& from,
                                                std::span<const std::uint8_t> request) {
  // Recorded before a fault is looked up, so requests that get a faulty answer are recorded too.
  engine.Record(request);
  const std::uint8_t command = request.size() > 3 ? request[3] : 0;
  std::optional<Fault> fault = faults.Take(command);
  if (!fault) {
    VendorFrame reply = engine.Answer(request);
    from->DeliverInputReport(reply);
    return ERROR_SUCCESS;
  }
  switch (fault->kind) {
    // The two status faults build their reply from the request alone and never call Answer. The
    // other faults do call it, so the engine has handled the request even when the host gets no
    // usable reply.
    case FaultKind::StatusFF:
      from->DeliverInputReport(VendorProtocolEngine::StatusReply(request, 0xFF));
      break;
    case FaultKind::StatusFE:
      from->DeliverInputReport(VendorProtocolEngine::StatusReply(request, 0xFE));
      break;
    case FaultKind::LateReply: {
      VendorFrame reply = engine.Answer(request);
      // The reply is computed now and only its delivery waits: a delay of 250 ms taken at 1000
      // gives a due time of 1250.
      std::uint64_t due = os::CurrentClock().NowMs() + fault->delayMs;
      (void)scheduler.Schedule(from, std::vector<std::uint8_t>(reply.begin(), reply.end()), due);
      break;
    }
    case FaultKind::MissingReply:
      (void)engine.Answer(request);
      break;
    case FaultKind::MismatchedReply: {
      VendorFrame reply = engine.Answer(request);
      // The stray frame goes first, so a reader must pass over it to reach the real reply.
      from->DeliverInputReport(StrayReply(command));
      from->DeliverInputReport(reply);
      break;
    }
    case FaultKind::MismatchedTwice:
      (void)engine.Answer(request);
      from->DeliverInputReport(StrayReply(command));
      from->DeliverInputReport(StrayReply(command));
      break;
    case FaultKind::UnplugMidTransfer:
      (void)engine.Answer(request);
      // Runs inside the writer's own call; the pointers held by SendOutputReport keep the block
      // and the interface alive until it returns.
      Unplug();
      break;
  }
  // The write itself succeeds under every fault; the trouble shows only in the replies or in the
  // device leaving.
  return ERROR_SUCCESS;
}

Status SimHidDevice::Shared::Plug() {
  std::vector<std::shared_ptr<SimInterface>> created;
  std::uint64_t myGeneration = 0;
  {
    std::lock_guard guard(lock);
    if (plugged) return Status::Ok();
    plugged = true;
    myGeneration = ++generation;
    for (std::size_t i = 0; i < layouts.size(); ++i) {
      const SimInterfaceSpec& layout = layouts[i];
      hid::HidInterfaceDescription description;
      wchar_t suffix[16];
      // The layout's index makes the path unique and repeatable: index 1 gives "&0&0001". PathOf
      // builds the same suffix, so the two must change together.
      std::swprintf(suffix, 16, L"&0&%04zx", i);
      description.path = hid::MakeInterfacePath(vendorId, productId, layout.interfaceNumber, layout.collectionNumber,
                                                 instance + suffix);
      description.vendorId = vendorId;
      description.productId = productId;
      description.versionNumber = version.load();
      description.reportDescriptor = layout.descriptor;
      description.topLevelCollection = layout.topLevelCollection;
      created.push_back(std::make_shared<SimInterface>(std::move(description), layout.role, weak_from_this()));
    }
    // Published before the bus hears of any interface, so an unplug from another thread finds the
    // whole list to remove.
    present = created;
  }
  // The bus is called without our lock: it may call back into the interfaces.
  for (const auto& iface : created) {
    Status status = hid::HidBus::Instance().Plug(iface);
    bool stillOurs = false;
    {
      std::lock_guard guard(lock);
      stillOurs = plugged && generation == myGeneration;
    }
    // An overtaking unplug may have asked the bus to remove this path before it was added, so the
    // interface just added is taken back here. If the bus refused it instead, the whole device is
    // unplugged and the error returned.
    if (!status.IsOk() || !stillOurs) {
      if (status.IsOk()) (void)hid::HidBus::Instance().Unplug(iface->Description().path);
      if (!stillOurs) return Status::Ok();  // an unplug overtook this plug
      Unplug();
      return status;
    }
  }
  return Status::Ok();
}

void SimHidDevice::Shared::Unplug() {
  std::vector<std::shared_ptr<SimInterface>> removed;
  {
    std::lock_guard guard(lock);
    if (!plugged) return;
    plugged = false;
    ++generation;
    // Emptied under the lock and walked after it is released, so the bus is not called with the
    // lock held.
    removed.swap(present);
  }
  scheduler.Clear();
  for (const auto& iface : removed) (void)hid::HidBus::Instance().Unplug(iface->Description().path);
}

std::shared_ptr<hid::HidInterface> SimHidDevice::Shared::InterfaceOf(InterfaceRole role) const {
  std::lock_guard guard(lock);
  for (const auto& iface : present) {
    if (iface->Role() == role) return iface;
  }
  return nullptr;
}

SimHidDevice::SimHidDevice(SimDeviceKind kind, std::uint16_t vendorId, std::uint16_t productId, std::uint16_t version,
                           std::wstring instance, CommandSet commands)
    : m_kind(kind),
      m_vendorId(vendorId),
      m_productId(productId),
      m_shared(std::make_shared<Shared>(vendorId, productId, version, std::move(instance), commands)) {}

// Goes straight to the shared block, so the plug listener does not run: it may capture a derived
// object that is already destroyed. A model that needs its listener called unplugs in its own
// destructor, as SimMouse does.
SimHidDevice::~SimHidDevice() { m_shared->Unplug(); }

void SimHidDevice::AddInterface(SimInterfaceSpec layout) { m_shared->layouts.push_back(std::move(layout)); }

void SimHidDevice::SetOutputHandler(OutputHandler handler) { m_shared->outputHandler = std::move(handler); }

Status SimHidDevice::Plug() {
  if (m_plugListener && !IsPlugged()) m_plugListener(true);
  return m_shared->Plug();
}

void SimHidDevice::Unplug() {
  if (m_plugListener && IsPlugged()) m_plugListener(false);
  m_shared->Unplug();
}

std::uint16_t SimHidDevice::Version() const { return m_shared->version.load(); }

void SimHidDevice::SetVersion(std::uint16_t version) { m_shared->version.store(version); }

bool SimHidDevice::IsPlugged() const {
  std::lock_guard guard(m_shared->lock);
  return m_shared->plugged;
}

// Works from the layouts and not from the present interfaces, so it gives the path while the
// device is unplugged too, unlike Paths.
std::wstring SimHidDevice::PathOf(InterfaceRole role) const {
  for (std::size_t i = 0; i < m_shared->layouts.size(); ++i) {
    const SimInterfaceSpec& layout = m_shared->layouts[i];
    if (layout.role != role) continue;
    wchar_t suffix[16];
    std::swprintf(suffix, 16, L"&0&%04zx", i);
    return hid::MakeInterfacePath(m_vendorId, m_productId, layout.interfaceNumber, layout.collectionNumber,
                                  m_shared->instance + suffix);
  }
  return {};
}

std::vector<std::wstring> SimHidDevice::Paths() const {
  std::vector<std::wstring> paths;
  std::lock_guard guard(m_shared->lock);
  for (const auto& iface : m_shared->present) paths.push_back(iface->Description().path);
  return paths;
}

DeviceMemory& SimHidDevice::Memory() { return m_shared->memory; }
FaultInjector& SimHidDevice::Faults() { return m_shared->faults; }
VendorProtocolEngine& SimHidDevice::Engine() { return m_shared->engine; }

bool SimHidDevice::SendEventUsage(std::uint16_t usage) {
  // The usage goes low byte first: 0x0540 is sent as 0x40, 0x05 after the report id.
  const std::uint8_t report[kEventReportLength] = {kEventReportId, static_cast<std::uint8_t>(usage),
                                                   static_cast<std::uint8_t>(usage >> 8)};
  return SendInputReport(InterfaceRole::Event, report);
}

bool SimHidDevice::SendInputReport(InterfaceRole role, std::span<const std::uint8_t> report) {
  // The shared pointer lets the report be delivered after the lock is released, even if an unplug
  // drops the interface in between.
  std::shared_ptr<hid::HidInterface> target = m_shared->InterfaceOf(role);
  if (!target) return false;
  target->DeliverInputReport(report);
  return true;
}

std::size_t SimHidDevice::LateRepliesPending() const { return m_shared->scheduler.Pending(); }

std::wstring NextInstanceName() {
  static std::atomic<std::uint32_t> s_next{0x2a1b3c00};
  wchar_t name[32];
  // The atomic step gives each caller its own number, even across threads: first "7&2a1b3c00",
  // then "7&2a1b3c01".
  std::swprintf(name, 32, L"7&%08x", s_next.fetch_add(1));
  return name;
}

}  // namespace corvane::sim
