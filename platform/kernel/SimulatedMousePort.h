#pragma once
// A mouse port driver below the filter, in HID mode (one packet per service call, the consumed
// count ignored) or i8042 mode (runs of packets; what the callee did not consume is offered
// again, and the hooked ISR runs at device level). Packet sources call Deliver from any thread;
// it runs at DISPATCH_LEVEL on the packet path.

#include "platform/kernel/MouseContracts.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace corvane::kernel {

enum class PortMode { Hid, I8042 };
enum class Completion { Synchronous, Pending };

class SimulatedMousePort {
public:
  // The port's driver object (once per process).
  static PDRIVER_OBJECT Driver();

  explicit SimulatedMousePort(PortMode mode);
  ~SimulatedMousePort();

  // AddDevice: creates the port's FDO on the physical device.
  NTSTATUS Attach(PDEVICE_OBJECT physicalDevice);
  PDEVICE_OBJECT Device() const { return m_device; }

  void SetStartBehaviour(Completion completion, NTSTATUS status);
  // What a read returns: these bytes (cut to the read's length) with this status, synchronously
  // or later.
  void SetReadBehaviour(Completion completion, std::vector<unsigned char> bytes, NTSTATUS status = STATUS_SUCCESS);

  // False when the class is not connected or the device is gone.
  bool Deliver(std::span<const MOUSE_INPUT_DATA> packets);
  struct IsrResult {
    bool called;
    BOOLEAN result;
    BOOLEAN continueProcessing;
  };
  // One interrupt at DEVICE_LEVEL through the hooked ISR; removal waits for it like a delivery.
  IsrResult RaiseIsr(UCHAR byte);

  bool IsConnected() const;
  std::size_t Reoffered() const { return m_reoffered.load(); }
  std::vector<ULONG> InternalCodesSeen() const;
  std::vector<ULONG> DeviceControlCodesSeen() const;
  int StartsSeen() const { return m_starts.load(); }
  // Joins the threads that completed requests later.
  void JoinWorkers();

  // The port driver's dispatch routine for every major function.
  static NTSTATUS Dispatch(PDEVICE_OBJECT device, PIRP irp);

private:
  NTSTATUS OnPnp(PIRP irp, PIO_STACK_LOCATION stack);
  NTSTATUS OnInternal(PIRP irp, PIO_STACK_LOCATION stack);
  NTSTATUS OnRead(PIRP irp, PIO_STACK_LOCATION stack);
  NTSTATUS Finish(PIRP irp, Completion completion, NTSTATUS status, ULONG_PTR information);
  void EndDelivery();
  // Removal: no new deliveries or ISR calls, and those in flight have returned.
  void WaitForDeliveries();

  const PortMode m_mode;
  PDEVICE_OBJECT m_device = nullptr;
  PDEVICE_OBJECT m_lower = nullptr;
  mutable std::mutex m_mutex;
  std::condition_variable m_idle;
  CONNECT_DATA m_connect{};               // guarded by m_mutex
  INTERNAL_I8042_HOOK_MOUSE m_hook{};     // guarded by m_mutex
  bool m_removed = false;                 // guarded by m_mutex
  int m_delivering = 0;                   // guarded by m_mutex
  std::vector<ULONG> m_internalCodes;     // guarded by m_mutex
  std::vector<ULONG> m_controlCodes;      // guarded by m_mutex
  Completion m_startCompletion = Completion::Synchronous;
  NTSTATUS m_startStatus = STATUS_SUCCESS;
  Completion m_readCompletion = Completion::Synchronous;
  std::vector<unsigned char> m_readBytes;
  NTSTATUS m_readStatus = STATUS_SUCCESS;
  std::vector<std::thread> m_workers;     // guarded by m_mutex
  std::atomic<std::size_t> m_reoffered{0};
  std::atomic<int> m_starts{0};
};

}  // namespace corvane::kernel
