#include "platform/peers/LinuxMousePeers.h"

#include "platform/input/VirtualDevices.h"
#include "platform/os/DebugOutputSink.h"
#include "platform/peers/EvdevKeyFilter.h"
#include "platform/peers/HidFilterDriver.h"
#include "platform/peers/InputSimulationLibrary.h"
#include "platform/peers/KeyboardFilterDriver.h"
#include "platform/peers/UinputInputSink.h"
#include "platform/peers/UsbControlPath.h"

#include <algorithm>

namespace corvane::peers {
namespace {

void Log(const std::string& line) { OutputDebugStringA(("mouse peers: " + line + "\n").c_str()); }

}  // namespace

struct LinuxMousePeers::KeyNode {
  std::string name;
  std::unique_ptr<EvdevKeyFilter> filter;
};

LinuxMousePeers::LinuxMousePeers(input::InputSystem& system, input::VirtualDevices& devices,
                                 std::vector<input::ProductId> family)
    : m_system(system), m_devices(devices), m_family(std::move(family)) {}

LinuxMousePeers::~LinuxMousePeers() { Stop(); }

Status LinuxMousePeers::Start(RescanThread thread) {
  if (m_started) return MakeError(ErrorCode::AlreadyExists, "the mouse's components are running");
  if (!m_devices.IsOpen()) return MakeError(ErrorCode::NotFound, "no virtual devices to send the input to");
  if (Status input = InstallInputSimulationLibrary(); !input.IsOk()) return input;
  // The two libraries are installed together or not at all: a failure here takes the first one out
  // again.
  if (Status common = InstallCommonFunctionLibrary(); !common.IsOk()) {
    UninstallInputSimulationLibrary();
    return common;
  }
  m_sink = std::make_shared<UinputInputSink>(m_devices);
  // The callback holds its own reference to the sink, so an event still being delivered keeps it
  // alive after m_sink is reset.
  InputSimulationLibrary::Instance().SetSink([sink = m_sink](const InputEvent& event) { sink->Inject(event); });
  InstallKeyboardFilterDriver();
  InstallHidFilterDriver();
  // Set before the first pass, because Rescan returns at once while it is false. That pass runs on
  // the caller's thread, so mice already plugged in are taken before Start returns; a device that
  // cannot be opened is logged and does not fail Start.
  m_started = true;
  Rescan();
  if (thread == RescanThread::Yes) m_rescans.Start([this] { Rescan(); });
  return Status::Ok();
}

void LinuxMousePeers::Stop() {
  m_rescans.Stop();
  if (!m_started) return;
  std::vector<std::unique_ptr<KeyNode>> nodes;
  std::shared_ptr<UsbControlPath> usb;
  {
    // Taking m_scanLock waits for a pass that is still running, so nothing it was adding is missed
    // by the swap.
    std::lock_guard scan(m_scanLock);
    std::lock_guard lock(m_lock);
    nodes.swap(m_nodes);
    usb = std::move(m_usb);
    m_usbName.clear();
  }
  for (auto& node : nodes) node->filter->Stop();
  // Detaching drops the reference held in the driver's callback; the reset after it then gives up
  // this object's own.
  HidFilterDriver::Instance().AttachDevice(nullptr);
  usb.reset();
  UninstallHidFilterDriver();
  UninstallKeyboardFilterDriver();
  // The releases travel through the sink like other events, so this has to happen before the sink
  // is removed.
  ReleaseInjected();
  InputSimulationLibrary::Instance().SetSink(nullptr);
  UninstallCommonFunctionLibrary();
  UninstallInputSimulationLibrary();
  m_sink.reset();
  m_started = false;
}

// Nothing the library pressed stays down once its mouse is gone (each key filter releases what
// it passed as it stops). Only that: another mouse may be in the middle of a drag.
void LinuxMousePeers::ReleaseInjected() { (void)InputSimulationLibrary::Instance().End(); }

void LinuxMousePeers::Rescan() {
  std::lock_guard scan(m_scanLock);
  if (!m_started) return;
  const std::vector<input::FamilyDevice> devices =
      input::FamilyNodeScanner::Scan(m_system.SysfsRoot(), m_system.DeviceRoot(), m_family);
  const auto listed = [&](const std::string& name) {
    return std::any_of(devices.begin(), devices.end(), [&](const input::FamilyDevice& device) {
      return std::any_of(device.nodes.begin(), device.nodes.end(), [&](const input::FamilyNode& node) {
        return node.name == name && node.role == input::NodeRole::Keys;
      });
    });
  };
  std::vector<std::unique_ptr<KeyNode>> gone;
  std::shared_ptr<UsbControlPath> usbGone;
  {
    std::lock_guard lock(m_lock);
    for (auto it = m_nodes.begin(); it != m_nodes.end();) {
      // A filter that ended while its node is still listed is dropped too, and the loop further
      // down takes the same node afresh in this pass.
      if (listed((*it)->name) && !(*it)->filter->Ended()) {
        ++it;
        continue;
      }
      gone.push_back(std::move(*it));
      it = m_nodes.erase(it);
    }
    // All three must match. A mouse replugged from address 5 to address 6 under the same name
    // counts as gone, and its new address is opened below.
    const bool usbListed = std::any_of(devices.begin(), devices.end(), [&](const input::FamilyDevice& device) {
      return device.usbName == m_usbName && device.bus == m_usbBus && device.address == m_usbAddress;
    });
    // A handle whose device went away stays dead even if the same device is listed again.
    if (m_usb && (!usbListed || m_usb->Gone())) {
      usbGone = std::move(m_usb);
      m_usbName.clear();
    }
  }
  if (usbGone) {
    HidFilterDriver::Instance().AttachDevice(nullptr);
    usbGone.reset();
  }
  // The old filters stop before the next loop, which may start a new filter on the same node.
  for (auto& node : gone) node->filter->Stop();
  if (!gone.empty() || usbGone) ReleaseInjected();

  for (const input::FamilyDevice& device : devices) {
    for (const input::FamilyNode& node : device.nodes) {
      if (node.role != input::NodeRole::Keys) continue;
      {
        // The lock ends before the filter starts. No other pass can add this node meanwhile,
        // because m_scanLock is held throughout.
        std::lock_guard lock(m_lock);
        if (std::any_of(m_nodes.begin(), m_nodes.end(), [&](const auto& n) { return n->name == node.name; })) continue;
      }
      auto taken = std::make_unique<KeyNode>();
      taken->name = node.name;
      taken->filter = std::make_unique<EvdevKeyFilter>(m_system, m_devices);
      if (Status started = taken->filter->Start(node.deviceNode, {device.vendorId, device.productId}); !started.IsOk()) {
        // A failing node is tried again on each pass, but insert reports a new name just once, so
        // the log gets one line for it.
        if (m_reported.insert(node.name).second) Log(node.name + ": " + started.GetError().context);
        continue;
      }
      std::lock_guard lock(m_lock);
      m_nodes.push_back(std::move(taken));
    }
    {
      std::lock_guard lock(m_lock);
      // Skips just the USB part for this mouse; its key nodes were already taken above.
      if (m_usb) continue;  // the filter reaches one mouse, the first found
    }
    auto opened = UsbControlPath::Open(m_system, device.bus, device.address, device.vendorId, device.productId);
    if (!opened.IsOk()) {
      if (m_reported.insert(device.usbName).second) Log(device.usbName + ": " + opened.GetError().context);
      continue;
    }
    std::shared_ptr<UsbControlPath> path = std::move(opened).Value();
    // The callback copies the shared pointer, so the handle outlives a transfer in progress even
    // if a rescan lets go of m_usb.
    HidFilterDriver::Instance().AttachDevice(
        [path](const UsbSetupPacket& setup, std::span<const std::uint8_t> data, std::span<std::uint8_t> reply,
               DWORD* replied) { return path->Transfer(setup, data, reply, replied); });
    std::lock_guard lock(m_lock);
    m_usb = std::move(path);
    m_usbName = device.usbName;
    m_usbBus = device.bus;
    m_usbAddress = device.address;
  }
}

std::vector<std::string> LinuxMousePeers::TakenNodes() const {
  std::lock_guard lock(m_lock);
  std::vector<std::string> names;
  for (const auto& node : m_nodes) names.push_back(node->name);
  return names;
}

bool LinuxMousePeers::UsbDeviceOpen() const {
  std::lock_guard lock(m_lock);
  return m_usb != nullptr;
}

}  // namespace corvane::peers
