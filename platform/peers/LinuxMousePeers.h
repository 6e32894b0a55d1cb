#pragma once
// The mouse's outside components on a real machine: the input-simulation libraries inject
// through the virtual devices, the keyboard and HID filters take the family mice's key nodes,
// and the HID filter's control transfers reach each mouse's USB device. Present only while the
// virtual devices exist: without them nothing is taken and the program finds the components
// missing. Rescans once a second on a thread of its own; a mouse that vanishes is let go and
// everything injected is released. Start and Stop from the owner thread; Rescan from any.

#include "platform/input/FamilyNodeScanner.h"
#include "platform/input/Forward.h"
#include "platform/input/RescanLoop.h"
#include "platform/os/Result.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace corvane::peers {

class EvdevKeyFilter;
class UinputInputSink;
class UsbControlPath;

class LinuxMousePeers {
public:
  static constexpr int kRescanMs = 1000;

  LinuxMousePeers(input::InputSystem& system, input::VirtualDevices& devices, std::vector<input::ProductId> family);
  ~LinuxMousePeers();
  LinuxMousePeers(const LinuxMousePeers&) = delete;
  LinuxMousePeers& operator=(const LinuxMousePeers&) = delete;

  enum class RescanThread { Yes, No };
  Status Start(RescanThread thread = RescanThread::Yes);
  // Lets every node and device go, releases what was injected and makes the components absent.
  void Stop();
  void Rescan();

  // Key nodes taken now; whether a mouse's USB device is open.
  std::vector<std::string> TakenNodes() const;
  bool UsbDeviceOpen() const;

private:
  struct KeyNode;
  void ReleaseInjected();

  input::InputSystem& m_system;
  input::VirtualDevices& m_devices;
  const std::vector<input::ProductId> m_family;
  std::shared_ptr<UinputInputSink> m_sink;
  bool m_started = false;                            // owner thread
  std::mutex m_scanLock;                             // one rescan at a time; taken before m_lock
  std::set<std::string> m_reported;                  // failures logged once; guarded by m_scanLock
  mutable std::mutex m_lock;
  std::vector<std::unique_ptr<KeyNode>> m_nodes;     // guarded by m_lock
  // The device m_usb is open on: a replug in the same port keeps the name, not the address.
  std::string m_usbName;                             // guarded by m_lock
  std::uint8_t m_usbBus = 0;                         // guarded by m_lock
  std::uint8_t m_usbAddress = 0;                     // guarded by m_lock
  std::shared_ptr<UsbControlPath> m_usb;             // guarded by m_lock
  input::RescanLoop m_rescans{kRescanMs};
};

}  // namespace corvane::peers
