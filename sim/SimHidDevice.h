#pragma once
// The common part of the four firmware models: the device's HID interfaces on the simulated bus,
// plug and unplug, the vendor command protocol on its command interface (with fault injection),
// and input reports on its event interface. Any thread: tests plug, unplug and arm faults while
// the program's threads talk to the device.

#include "platform/os/Result.h"
#include "platform/os/Win32Types.h"
#include "sim/DeviceMemory.h"
#include "sim/FaultInjector.h"
#include "sim/VendorProtocolEngine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvane::sim {

enum class SimDeviceKind : std::uint8_t { Keyboard, Mouse, MousePad, Headset, VirtualHid };

enum class InterfaceRole : std::uint8_t {
  Command,  // the vendor command interface
  Event,    // the event interface (state changes, key positions)
  Other,    // boot keyboard or mouse, system control
};

struct SimInterfaceSpec {
  std::optional<unsigned> interfaceNumber;   // "&mi_NN" in the path
  std::optional<unsigned> collectionNumber;  // "&colNN" in the path
  std::size_t topLevelCollection = 0;        // index in the descriptor
  InterfaceRole role = InterfaceRole::Other;
  std::vector<std::uint8_t> descriptor;
};

class SimHidDevice {
public:
  virtual ~SimHidDevice();
  SimHidDevice(const SimHidDevice&) = delete;
  SimHidDevice& operator=(const SimHidDevice&) = delete;

  SimDeviceKind Kind() const { return m_kind; }
  std::uint16_t VendorId() const { return m_vendorId; }
  std::uint16_t ProductId() const { return m_productId; }
  // The release number the device reports; a new one takes effect at the next plug, as a
  // device comes back from a firmware update.
  std::uint16_t Version() const;
  void SetVersion(std::uint16_t version);

  // Makes every interface present (new paths objects each time, same paths). Plugging a plugged
  // device does nothing.
  Status Plug();
  // Removes every interface; pending requests on them fail. Idempotent.
  void Unplug();
  bool IsPlugged() const;
  // Runs on the caller's thread, with no lock held, before the interfaces arrive on a plug and
  // before they go on an unplug. Set it once, before the device is first plugged.
  void SetPlugListener(std::function<void(bool plugged)> listener) { m_plugListener = std::move(listener); }

  // Path of the first interface with this role; empty when the device has none.
  std::wstring PathOf(InterfaceRole role) const;
  std::vector<std::wstring> Paths() const;

  DeviceMemory& Memory();
  FaultInjector& Faults();
  VendorProtocolEngine& Engine();

  // One event report with this usage (0 = nothing on). False when the device has no event
  // interface or is not plugged.
  bool SendEventUsage(std::uint16_t usage);
  // Any input report (id in byte 0) on the first interface of the role.
  bool SendInputReport(InterfaceRole role, std::span<const std::uint8_t> report);
  // Vendor replies waiting to be delivered late.
  std::size_t LateRepliesPending() const;

  struct Shared;

protected:
  // Output reports other than vendor requests; runs on the writer's thread, so it must only
  // touch state it owns through the shared pointer it captured.
  using OutputHandler = std::function<DWORD(InterfaceRole role, std::span<const std::uint8_t> report)>;

  SimHidDevice(SimDeviceKind kind, std::uint16_t vendorId, std::uint16_t productId, std::uint16_t version,
               std::wstring instance, CommandSet commands);
  void AddInterface(SimInterfaceSpec layout);
  void SetOutputHandler(OutputHandler handler);

private:
  const SimDeviceKind m_kind;
  const std::uint16_t m_vendorId;
  const std::uint16_t m_productId;
  // Shared with the interface objects, which the bus and writers in flight may hold after this
  // device is gone.
  std::shared_ptr<Shared> m_shared;
  std::function<void(bool)> m_plugListener;
};

// Instance part of a device path: unique per device object in this process.
std::wstring NextInstanceName();

}  // namespace corvane::sim
