#pragma once
// Stand-in for the outside HID filter driver, control device "\\.\HidFiltr_Orv". Control
// transfers go to the USB device the simulated machine attaches (a callback); the driver keeps
// a bounded log of them. It keeps the report map (one HID_MAP_ENTRY) with the events its
// handles name and filters the input reports passed through it. Any thread.

#include "platform/peers/FilterControlDevice.h"
#include "platform/peers/FilterRecords.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace corvane::peers {

class HidFilterDriver final : public FilterControlDevice {
public:
  static HidFilterDriver& Instance();

  // Largest data stage the driver moves in one transfer.
  static constexpr std::size_t kMaxDataStage = 1024;
  // Transfers kept in the log; older ones are dropped and counted.
  static constexpr std::size_t kTransferLogLength = 1024;

  // Performs one control transfer on the attached device. For a device-to-host request it
  // fills at most reply.size() bytes and sets *replied; returns ERROR_SUCCESS or the error of a
  // failed transfer (a stall, say ERROR_GEN_FAILURE).
  using ControlTransferHandler = std::function<DWORD(const UsbSetupPacket& setup, std::span<const std::uint8_t> data,
                                                     std::span<std::uint8_t> reply, DWORD* replied)>;
  // Null detaches the device; transfers then fail with ERROR_DEVICE_NOT_CONNECTED.
  void AttachDevice(ControlTransferHandler handler);

  struct TransferRecord {
    UsbSetupPacket setup{};
    std::vector<std::uint8_t> data;   // host-to-device data stage
    std::vector<std::uint8_t> reply;  // device-to-host data stage
    DWORD error = ERROR_SUCCESS;
  };
  std::vector<TransferRecord> Transfers() const;
  std::uint64_t DroppedTransferRecords() const;

  struct ReportMap {
    HID_MAP_ENTRY entry{};
    os::RefPtr<os::Event> event1;
    os::RefPtr<os::Event> event2;
  };
  ReportMap CurrentReportMap() const;
  std::uint64_t ReportMapRequests() const;

  // One input report of the device below the filter, report id first.
  FilterVerdict FilterInputReport(std::span<const std::uint8_t> report);

  DWORD Control(DWORD code, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                DWORD* returned) override;

  void Load();
  void Unload();

private:
  HidFilterDriver() : FilterControlDevice(L"\\\\.\\HidFiltr_Orv") {}
  DWORD ControlTransfer(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, DWORD* returned);
  DWORD SetReportMap(std::span<const std::uint8_t> in);
  void Log(TransferRecord record);

  mutable std::mutex m_mutex;
  std::shared_ptr<const ControlTransferHandler> m_handler;  // guarded by m_mutex; shared: a call may outlive a detach
  std::deque<TransferRecord> m_log;                          // guarded by m_mutex
  std::uint64_t m_droppedRecords = 0;                        // guarded by m_mutex
  ReportMap m_map;                                           // guarded by m_mutex
  std::uint64_t m_mapRequests = 0;                           // guarded by m_mutex
  bool m_keyDown = false;                                    // guarded by m_mutex
};

void InstallHidFilterDriver();
void UninstallHidFilterDriver();

}  // namespace corvane::peers
