#pragma once
// How a backend (the simulated bus, hidraw) offers HID interfaces to the layer. A backend
// creates one HidInterface per top-level collection and plugs it into HidBus; the layer parses
// the descriptor, lists the interface in SetupAPI enumeration and serves CreateFileW on its path.
//
// Threads: every call here may come from any thread. The layer calls a backend's virtual
// functions with none of its locks held, so a backend may deliver input reports or unplug
// (itself or another interface) from inside them.

#include "platform/os/Result.h"
#include "platform/os/Win32Types.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvane::hid {

struct HidInterfaceDescription {
  // Device path in the original platform's form, lower-case hexadecimal, for example
  // "\\?\hid#vid_1a2c&pid_0e24&mi_02&col03#7&2a1b3c4d&0&0002#{4d1e55b2-f16f-11cf-88cb-001111000030}".
  // MakeInterfacePath builds one. Unique on the bus.
  std::wstring path;
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::uint16_t versionNumber = 0;
  // The device's whole report descriptor, as the device returns it.
  std::vector<std::uint8_t> reportDescriptor;
  // Which top-level collection of the descriptor this interface stands for (zero-based); the
  // caps, report lengths and report ids the layer serves are that collection's only.
  std::size_t topLevelCollection = 0;
};

class InputReportSink;

// One top-level collection of a device. Reports travel with their report id in byte 0 (0 when
// the collection uses no report ids), in both directions, as the program sees them.
class HidInterface {
public:
  explicit HidInterface(HidInterfaceDescription description) : m_description(std::move(description)) {}
  virtual ~HidInterface() = default;
  HidInterface(const HidInterface&) = delete;
  HidInterface& operator=(const HidInterface&) = delete;

  const HidInterfaceDescription& Description() const { return m_description; }

  // Called by the layer on the writer's thread (WriteFile, HidD_SetOutputReport). Byte 0 is the
  // report id; the size is that report's own length (1 + its data bytes), whatever longer buffer
  // the program passed. Return ERROR_SUCCESS or a Win32 error (ERROR_DEVICE_NOT_CONNECTED when
  // the device is gone, ERROR_GEN_FAILURE when it refused). Must not block without bound.
  virtual DWORD SendOutputReport(std::span<const std::uint8_t> report) = 0;

  // Called by the layer on the opener's thread before it serves a CreateFileW of this path; a
  // result other than ERROR_SUCCESS refuses the open with that error. Must not block without bound.
  virtual DWORD OnOpen() { return ERROR_SUCCESS; }

  // Called by the backend: hands one input report (id in byte 0) to every open handle of this
  // interface. Dropped while the interface is not plugged. A report shorter than the
  // collection's input length is zero-padded; a longer one, or one with an id the collection
  // does not own, is dropped and counted by the layer.
  void DeliverInputReport(std::span<const std::uint8_t> report);

private:
  friend class HidBus;
  void SetSink(std::shared_ptr<InputReportSink> sink);

  const HidInterfaceDescription m_description;
  std::mutex m_sinkLock;
  std::shared_ptr<InputReportSink> m_sink;  // guarded by m_sinkLock; set while plugged
};

// The layer's side of an interface's input stream (implemented by the layer, not by backends).
class InputReportSink {
public:
  virtual ~InputReportSink() = default;
  virtual void OnInputReport(std::span<const std::uint8_t> report) = 0;
};

// The process-wide registry of present interfaces.
class HidBus {
public:
  static HidBus& Instance();

  // Parses the descriptor and makes the interface present. Fails with AlreadyExists when the
  // path is taken and with BadData (context says what and where) for a descriptor the parser
  // refuses or a topLevelCollection it does not have.
  Status Plug(std::shared_ptr<HidInterface> hidInterface);
  // Removes the interface: later opens fail, every pending request of every open handle fails
  // with ERROR_DEVICE_NOT_CONNECTED, and later reads and writes on those handles fail too.
  // Returns false when no interface has that path (compared case-blind).
  bool Unplug(const std::wstring& path);
  // Unplugs every interface (test tear-down, backend stop).
  void UnplugAll();

  // Paths of the present interfaces in plug order, which stays stable between calls.
  std::vector<std::wstring> Paths() const;
  std::shared_ptr<HidInterface> Find(const std::wstring& path) const;

  // Input reports dropped for one interface since it was plugged: queue overflow on open
  // handles, bad length or unknown report id. nullopt when the path is not present.
  struct DropCounts {
    std::uint64_t queueOverflow = 0;
    std::uint64_t malformed = 0;
  };
  std::optional<DropCounts> Drops(const std::wstring& path) const;

private:
  HidBus() = default;
};

// "\\?\hid#vid_XXXX&pid_XXXX[&mi_NN][&colNN]#<instance>#{4d1e55b2-f16f-11cf-88cb-001111000030}"
// with lower-case hexadecimal; mi and col are left out when absent. instance is the part between
// the second and third '#' (for example "7&2a1b3c4d&0&0000"); it keeps paths of two identical
// devices apart.
std::wstring MakeInterfacePath(std::uint16_t vendorId, std::uint16_t productId, std::optional<unsigned> interfaceNumber,
                               std::optional<unsigned> collectionNumber, const std::wstring& instance);

}  // namespace corvane::hid
