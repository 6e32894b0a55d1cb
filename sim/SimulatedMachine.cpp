/*
 * Turns a request string into a set of simulated devices and manages their life together with an
 * optional kernel that hosts the mouse filter. Create parses the request and builds the devices
 * unplugged; PlugAll and UnplugAll then drive them. The mouse gets its stack at plug time, so
 * HostMouseFilter has to come before PlugAll for button presses to work. Devices installed later
 * through the device console arrive by callback and live in a separate list with its own lock.
 */
#include "sim/SimulatedMachine.h"

#include "platform/kernel/KernelMachine.h"
#include "sim/SimHeadset.h"
#include "sim/SimKeyboard.h"
#include "sim/SimMouse.h"
#include "sim/SimMousePad.h"
#include "sim/SimVirtualHidDevice.h"

#include "platform/os/CaseFold.h"
#include "platform/peers/DeviceConsole.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>

namespace corvane::sim {

namespace {

constexpr std::size_t kMaxSpecLength = 256;

// Trims blanks and tabs at both ends and lowers the case; a string of nothing else gives an empty
// result. The cast to unsigned char is needed because std::tolower is undefined for negative char
// values.
std::string Normalise(std::string_view name) {
  std::size_t begin = name.find_first_not_of(" \t");
  std::size_t end = name.find_last_not_of(" \t");
  std::string out;
  if (begin == std::string_view::npos) return out;
  for (char c : name.substr(begin, end - begin + 1)) {
    out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return out;
}

struct KindName {
  const char* name;
  SimDeviceKind kind;
  bool inAll;  // built by "1"
};

// The kinds a request names, in the order the usage text lists them.
constexpr KindName kKinds[] = {
    {"keyboard", SimDeviceKind::Keyboard, true},   {"mouse", SimDeviceKind::Mouse, true},
    {"mousepad", SimDeviceKind::MousePad, true},   {"headset", SimDeviceKind::Headset, true},
    {"virtualhid", SimDeviceKind::VirtualHid, false},
};

// Compares exactly, so the name must already have gone through Normalise.
std::optional<SimDeviceKind> KindOf(const std::string& name) {
  for (const KindName& row : kKinds) {
    if (name == row.name) return row.kind;
  }
  return std::nullopt;
}

std::unique_ptr<SimHidDevice> Build(SimDeviceKind kind) {
  switch (kind) {
    case SimDeviceKind::Keyboard: return std::make_unique<SimKeyboard>();
    case SimDeviceKind::Mouse: return std::make_unique<SimMouse>();
    case SimDeviceKind::MousePad: return std::make_unique<SimMousePad>();
    case SimDeviceKind::Headset: {
      auto headset = std::make_unique<SimHeadset>();
      // Set while the headset is still unplugged, so the listener is in place for its first Plug.
      headset->SetPlugListener(&SimHeadset::OfferAudioEndpoints);
      return headset;
    }
    case SimDeviceKind::VirtualHid: return std::make_unique<SimVirtualHidDevice>();
  }
  return nullptr;
}

}  // namespace

// The order matters. The console listener captures this, so it goes first; the devices are
// unplugged before the filter is unloaded; and the mouse loses its kernel pointer last, because
// its OnPlug(false) needs it to unplug the stack.
SimulatedMachine::~SimulatedMachine() {
  if (m_attached) peers::DeviceConsole::Instance().SetInstallListener(nullptr);
  UnplugAll();
  if (m_kernel) (void)m_kernel->UnloadFilter();
  if (SimMouse* mouse = Mouse()) mouse->AttachKernel(nullptr);
}

Status SimulatedMachine::HostMouseFilter(FilterEntry entry) {
  if (m_kernel) return MakeError(ErrorCode::AlreadyExists, "the mouse filter is already loaded");
  // Held locally until the filter has loaded, so a failed load leaves m_kernel null and the call
  // can be repeated.
  auto kernel = std::make_unique<kernel::KernelMachine>();
  const NTSTATUS status = kernel->LoadFilter(entry);
  if (status != STATUS_SUCCESS) return MakeError(ErrorCode::IoError, "the mouse filter did not load");
  m_kernel = std::move(kernel);
  if (SimMouse* mouse = Mouse()) mouse->AttachKernel(m_kernel.get());
  return Status::Ok();
}

std::vector<std::string> SimulatedMachine::KernelTeardownProblems() { return kernel::KernelMachine::TeardownProblems(); }

// m_kernel stays set after the unload, so a later HostMouseFilter still reports AlreadyExists.
Status SimulatedMachine::ShutDownKernel() {
  UnplugAll();
  if (!m_kernel) return Status::Ok();
  return m_kernel->UnloadFilter();
}

std::string SimulatedMachine::Usage() {
  std::string names;
  for (const KindName& row : kKinds) names += (names.empty() ? "" : ", ") + std::string(row.name);
  return std::string(kEnvironmentVariable) + " takes 1 (all four devices) or a comma list of: " + names;
}

bool SimulatedMachine::Requested() {
  const char* value = std::getenv(kEnvironmentVariable);
  if (value == nullptr) return false;
  std::string request = Normalise(value);
  // Blanks are trimmed first, so " 0 " also counts as not requested. An unknown kind does count as
  // requested, and Create then reports it.
  return !request.empty() && request != "0";
}

Result<std::unique_ptr<SimulatedMachine>> SimulatedMachine::FromEnvironment() {
  const char* value = std::getenv(kEnvironmentVariable);
  // An unset variable becomes an empty request, which gives a machine without devices rather than
  // an error.
  return Create(value == nullptr ? std::string_view{} : std::string_view{value});
}

Result<std::unique_ptr<SimulatedMachine>> SimulatedMachine::Create(std::string_view request) {
  if (request.size() > kMaxSpecLength) {
    return MakeError(ErrorCode::LimitExceeded, "CORVANE_SIMULATE is longer than 256 characters");
  }
  std::vector<SimDeviceKind> kinds;
  std::string whole = Normalise(request);
  // "1" is recognised only as the whole request; in "1,mouse" it is looked up as a kind and gives
  // BadData.
  if (whole == "1") {
    for (const KindName& row : kKinds) {
      if (row.inAll) kinds.push_back(row.kind);
    }
  } else if (!whole.empty() && whole != "0") {
    std::size_t start = 0;
    // The <= lets an empty last name be seen: in "mouse," the comma is at 5, start becomes 6,
    // equal to the size, and the empty name is reported as BadData.
    while (start <= request.size()) {
      std::size_t comma = request.find(',', start);
      std::string name = Normalise(request.substr(start, comma == std::string_view::npos ? request.npos : comma - start));
      std::optional<SimDeviceKind> kind = KindOf(name);
      if (!kind) return MakeError(ErrorCode::BadData, "CORVANE_SIMULATE names an unknown device kind '" + name + "'");
      if (std::find(kinds.begin(), kinds.end(), *kind) == kinds.end()) kinds.push_back(*kind);
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  }
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<SimulatedMachine> machine(new SimulatedMachine());
  for (SimDeviceKind kind : kinds) machine->m_devices.push_back(Build(kind));
  return machine;
}

// Stops at the first failure and leaves the devices before it plugged; UnplugAll takes them down.
Status SimulatedMachine::PlugAll() {
  for (const auto& device : m_devices) {
    Status status = device->Plug();
    if (!status.IsOk()) return status;
  }
  return Status::Ok();
}

void SimulatedMachine::UnplugAll() {
  for (const auto& device : m_devices) device->Unplug();
  std::lock_guard lock(m_installedLock);
  // Installed devices are unplugged but stay in the list, so InstalledDeviceCount still includes
  // them.
  for (const auto& device : m_installed) device->Unplug();
}

void SimulatedMachine::AttachDeviceConsole() {
  peers::DeviceConsole& console = peers::DeviceConsole::Instance();
  for (const auto& device : m_devices) {
    if (device->Kind() != SimDeviceKind::VirtualHid) continue;
    // The cast relies on the kind check above, as Build makes a SimVirtualHidDevice for that kind.
    for (const std::wstring& id : static_cast<SimVirtualHidDevice&>(*device).HardwareIds()) {
      (void)console.AddPresentNode(id);
    }
  }
  console.SetInstallListener([this](const peers::DeviceConsole::DeviceNode& node) {
    OnDeviceInstalled(node.driverPackage, node.hardwareId);
  });
  m_attached = true;
}

// Runs from the console's install listener. Package and root id must both match, ignoring case;
// other installs are ignored, and a device that fails to plug is dropped without being counted.
void SimulatedMachine::OnDeviceInstalled(const std::wstring& package, const std::wstring& hardwareId) {
  if (!os::EqualsCaseBlind(package, kVirtualHidPackage) || !os::EqualsCaseBlind(hardwareId, kVirtualHidRootId)) return;
  auto device = std::make_unique<SimVirtualHidDevice>();
  if (!device->Plug().IsOk()) return;
  // The collections enumerate below the new root node, so a later update finds them.
  for (const std::wstring& id : device->HardwareIds()) (void)peers::DeviceConsole::Instance().AddPresentNode(id);
  std::lock_guard lock(m_installedLock);
  m_installed.push_back(std::move(device));
}

std::size_t SimulatedMachine::InstalledDeviceCount() const {
  std::lock_guard lock(m_installedLock);
  return m_installed.size();
}

// Searches the requested devices, not the installed ones. Create drops repeated kinds, so the
// first match is the sole one.
SimHidDevice* SimulatedMachine::Device(SimDeviceKind kind) const {
  for (const auto& device : m_devices) {
    if (device->Kind() == kind) return device.get();
  }
  return nullptr;
}

// These casts hold because Build pairs each kind with its own class; a null from Device stays
// null.
SimKeyboard* SimulatedMachine::Keyboard() const { return static_cast<SimKeyboard*>(Device(SimDeviceKind::Keyboard)); }
SimMouse* SimulatedMachine::Mouse() const { return static_cast<SimMouse*>(Device(SimDeviceKind::Mouse)); }
SimMousePad* SimulatedMachine::MousePad() const { return static_cast<SimMousePad*>(Device(SimDeviceKind::MousePad)); }
SimHeadset* SimulatedMachine::Headset() const { return static_cast<SimHeadset*>(Device(SimDeviceKind::Headset)); }

}  // namespace corvane::sim
