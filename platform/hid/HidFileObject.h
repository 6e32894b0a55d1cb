#pragma once
// One open handle of a HID interface: a bounded queue of input reports, the pending reads that
// wait for them, and output writes passed to the backend. Any thread; one lock per handle.

#include "platform/os/FileObject.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace corvane::hid {

class InterfaceState;

class HidFileObject final : public os::FileObject {
public:
  // Reports kept for a handle nobody reads; the oldest is dropped (and counted) beyond this.
  static constexpr std::size_t kInputQueueLength = 32;

  HidFileObject(std::shared_ptr<InterfaceState> state, DWORD access);
  ~HidFileObject() override;

  const std::shared_ptr<InterfaceState>& State() const { return m_state; }
  bool CanRead() const { return (m_access & GENERIC_READ) != 0; }
  bool CanWrite() const { return (m_access & GENERIC_WRITE) != 0; }
  bool IsConnected() const;

  DWORD Read(void* buffer, DWORD length, OVERLAPPED* overlapped) override;
  DWORD Write(const void* buffer, DWORD length, OVERLAPPED* overlapped) override;
  void Cancel(os::Thread* issuer, OVERLAPPED* only) override;
  void LastHandleClosed() override;

  // Checks an output report of the program (id byte first) and passes it to the backend.
  DWORD SendOutputReport(std::span<const std::uint8_t> report);

  // From InterfaceState: one report, already checked and of the input report length.
  void QueueInputReport(std::span<const std::uint8_t> report);
  void Disconnect();
  std::size_t QueuedReports() const;
  std::size_t PendingReads() const;

private:
  struct PendingRead {
    OVERLAPPED* overlapped;
    std::uint8_t* buffer;
    // Held so the issuer's record outlives the request: a freed record's address could come back
    // as another thread's, and CancelIo would then end requests that thread never made.
    os::RefPtr<os::Thread> issuer;
  };
  void FailPending(DWORD error, os::Thread* issuer, OVERLAPPED* only);

  const std::shared_ptr<InterfaceState> m_state;
  const DWORD m_access;
  mutable std::mutex m_lock;
  std::deque<std::vector<std::uint8_t>> m_queue;  // guarded by m_lock
  std::deque<PendingRead> m_pending;              // guarded by m_lock
  bool m_connected = true;                        // guarded by m_lock
  bool m_closed = false;                          // guarded by m_lock
};

}  // namespace corvane::hid
