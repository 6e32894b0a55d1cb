#pragma once
// The mouse class driver at the top of a mouse stack: it connects its service callback through
// the stack, records every packet it receives (checking it is called at DISPATCH_LEVEL with no
// spin lock held), and may install an i8042 ISR hook of its own above the filter's.

#include "platform/kernel/MouseContracts.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace corvane::kernel {

class SimulatedMouseClass {
public:
  static PDRIVER_OBJECT Driver();
  static NTSTATUS Dispatch(PDEVICE_OBJECT device, PIRP irp);
  static void ServiceCallback(PDEVICE_OBJECT device, PMOUSE_INPUT_DATA start, PMOUSE_INPUT_DATA end, PULONG consumed);

  SimulatedMouseClass();

  NTSTATUS Attach(PDEVICE_OBJECT physicalDevice);
  PDEVICE_OBJECT Device() const { return m_device; }
  PDEVICE_OBJECT Lower() const { return m_lower; }

  // Sends the connect request down with {class device, ServiceCallback}.
  NTSTATUS Connect(ULONG inputLength = sizeof(CONNECT_DATA));
  // Sends the i8042 hook request down; with an upper hook, this driver's ISR is installed first
  // and answers with the given result and continue flag.
  NTSTATUS Hook(bool upperHook, BOOLEAN upperResult, BOOLEAN upperContinue, ULONG inputLength = sizeof(INTERNAL_I8042_HOOK_MOUSE));

  // Every packet goes to the sink instead of the record (a real machine's class stand-in). Set
  // before the stack connects; never changed afterwards.
  using PacketSink = std::function<void(const MOUSE_INPUT_DATA&)>;
  void SetPacketSink(PacketSink sink) { m_sink = std::move(sink); }

  // Off: packets are only counted (benchmarks feed millions).
  void SetRecording(bool on) { m_recording.store(on); }
  std::size_t Received() const { return m_received.load(); }
  std::vector<MOUSE_INPUT_DATA> Packets() const;
  // A class whose queue fills: after every `accepted` packets it refuses the next one offered
  // (reports it unconsumed) once; 0 consumes everything.
  void SetRefusal(std::size_t accepted);
  // Runs inside the service callback, after recording (tests that need to act mid-callback).
  void SetServiceHook(std::function<void()> hook);
  // Runs inside this driver's own ISR hook (tests that act mid-interrupt).
  void SetIsrHook(std::function<void()> hook);
  void ClearPackets();
  int UpperIsrCalls() const { return m_upperIsrCalls.load(); }

private:
  static BOOLEAN UpperIsr(PVOID context, PMOUSE_INPUT_DATA, POUTPUT_PACKET, UCHAR, PUCHAR, PBOOLEAN continueProcessing,
                          PMOUSE_STATE, PMOUSE_RESET_SUBSTATE);

  PDEVICE_OBJECT m_device = nullptr;
  PDEVICE_OBJECT m_lower = nullptr;
  mutable std::mutex m_mutex;
  std::vector<MOUSE_INPUT_DATA> m_packets;  // guarded by m_mutex
  std::function<void()> m_hook;             // guarded by m_mutex
  std::function<void()> m_isrHook;          // guarded by m_mutex
  std::size_t m_refusalEvery = 0;           // guarded by m_mutex
  std::size_t m_untilRefusal = 0;           // guarded by m_mutex
  PacketSink m_sink;                        // set before connecting, then read-only
  std::atomic<int> m_upperIsrCalls{0};
  std::atomic<bool> m_recording{true};
  // A service hook or a refusal is set: the callback needs m_mutex (benchmarks run without).
  // Release on set, acquire in the callback: a packet that sees it set also sees what was set.
  std::atomic<bool> m_special{false};
  std::atomic<std::size_t> m_received{0};
  BOOLEAN m_upperResult = TRUE;
  BOOLEAN m_upperContinue = TRUE;
};

}  // namespace corvane::kernel
