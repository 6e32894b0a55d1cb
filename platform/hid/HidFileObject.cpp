/*
 * Turns each report the device sends into the completion of one overlapped read, and passes output
 * reports to the backend before Write returns. Read and QueueInputReport meet under m_lock: a read
 * takes a queued report or joins m_pending, and a report goes to the oldest pending read or joins
 * m_queue, so the two are never both filled. Cancel, Disconnect and LastHandleClosed end waiting
 * reads through FailPending. After a disconnect or close, reads and output reports are refused.
 */
#include "platform/hid/HidFileObject.h"

#include "platform/hid/InterfaceState.h"
#include "platform/os/Thread.h"

#include <cstring>

namespace corvane::hid {

HidFileObject::HidFileObject(std::shared_ptr<InterfaceState> state, DWORD access)
    : m_state(std::move(state)), m_access(access) {}

// LastHandleClosed detaches too, so Detach has to accept an object that is already detached.
HidFileObject::~HidFileObject() { m_state->Detach(this); }

bool HidFileObject::IsConnected() const {
  std::lock_guard lock(m_lock);
  return m_connected;
}

DWORD HidFileObject::Read(void* buffer, DWORD length, OVERLAPPED* overlapped) {
  if (overlapped == nullptr || buffer == nullptr) return ERROR_INVALID_PARAMETER;
  if (!CanRead()) return ERROR_ACCESS_DENIED;
  const std::uint16_t reportLength = m_state->Layout()->Caps().InputReportByteLength;
  if (reportLength == 0) return ERROR_INVALID_FUNCTION;
  // QueueInputReport later copies a whole report into this buffer without a length check, so a
  // short buffer must be refused here.
  if (length < reportLength) return ERROR_INVALID_PARAMETER;
  // One lock spans the queue check and the push to m_pending; otherwise a report could arrive in
  // between and sit in the queue while this read waits.
  std::lock_guard lock(m_lock);
  if (!m_connected) return ERROR_DEVICE_NOT_CONNECTED;
  if (m_closed) return ERROR_INVALID_HANDLE;
  if (!m_queue.empty()) {
    std::memcpy(buffer, m_queue.front().data(), m_queue.front().size());
    const auto bytes = static_cast<DWORD>(m_queue.front().size());
    m_queue.pop_front();
    CompleteOverlapped(overlapped, ERROR_SUCCESS, bytes);
    return ERROR_SUCCESS;
  }
  // The entry keeps raw pointers, so the caller's buffer and OVERLAPPED must stay valid until the
  // read completes or is cancelled.
  m_pending.push_back(
      PendingRead{overlapped, static_cast<std::uint8_t*>(buffer), os::RefPtr<os::Thread>::Retain(os::Thread::Current())});
  return ERROR_IO_PENDING;
}

DWORD HidFileObject::Write(const void* buffer, DWORD length, OVERLAPPED* overlapped) {
  if (overlapped == nullptr || buffer == nullptr) return ERROR_INVALID_PARAMETER;
  if (!CanWrite()) return ERROR_ACCESS_DENIED;
  const DWORD error = SendOutputReport({static_cast<const std::uint8_t*>(buffer), length});
  if (error != ERROR_SUCCESS) return error;
  CompleteOverlapped(overlapped, ERROR_SUCCESS, length);
  return ERROR_SUCCESS;
}

// The id byte selects the exact length. If id 1 has 5 bytes and the longest report has 9, a 9-byte
// buffer starting with 1 passes and its first 5 bytes are sent, while 4 or 10 bytes are refused.
DWORD HidFileObject::SendOutputReport(std::span<const std::uint8_t> report) {
  if (report.empty()) return ERROR_INVALID_PARAMETER;
  const TopLevelCollection& tlc = m_state->Layout()->Collection();
  const std::uint16_t idLength = tlc.ReportByteLength(ReportType::Output, report[0]);
  const std::uint16_t maxLength = tlc.ReportByteLength(ReportType::Output);
  // The program's buffer may be the longest output report of the collection; the device gets
  // exactly the report the id names.
  if (idLength == 0 || report.size() < idLength || report.size() > maxLength) return ERROR_INVALID_PARAMETER;
  {
    // The lock is dropped before the backend call, which may wait for the device; holding it would
    // stall incoming reports.
    std::lock_guard lock(m_lock);
    if (!m_connected) return ERROR_DEVICE_NOT_CONNECTED;
    if (m_closed) return ERROR_INVALID_HANDLE;
  }
  return m_state->Interface()->SendOutputReport(report.first(idLength));
}

void HidFileObject::Cancel(os::Thread* issuer, OVERLAPPED* only) {
  std::lock_guard lock(m_lock);
  FailPending(ERROR_OPERATION_ABORTED, issuer, only);
}

// The caller must hold m_lock. A non-null only decides alone, whoever issued the request;
// otherwise issuer filters, and with both null every pending read ends.
void HidFileObject::FailPending(DWORD error, os::Thread* issuer, OVERLAPPED* only) {
  for (auto it = m_pending.begin(); it != m_pending.end();) {
    const bool match = only != nullptr ? it->overlapped == only : (issuer == nullptr || it->issuer.Get() == issuer);
    if (!match) {
      ++it;
      continue;
    }
    CompleteOverlapped(it->overlapped, error, 0);
    it = m_pending.erase(it);
  }
}

void HidFileObject::LastHandleClosed() {
  {
    std::lock_guard lock(m_lock);
    m_closed = true;
    FailPending(ERROR_OPERATION_ABORTED, nullptr, nullptr);
    m_queue.clear();
  }
  // Called without m_lock, which is not recursive, so the state may call back into this object.
  m_state->Detach(this);
}

void HidFileObject::QueueInputReport(std::span<const std::uint8_t> report) {
  std::lock_guard lock(m_lock);
  if (!m_connected || m_closed) return;
  if (!m_pending.empty()) {
    PendingRead read = m_pending.front();
    m_pending.pop_front();
    std::memcpy(read.buffer, report.data(), report.size());
    CompleteOverlapped(read.overlapped, ERROR_SUCCESS, static_cast<DWORD>(report.size()));
    return;
  }
  // With 32 reports waiting, the next one pushes out the first and the size stays 32.
  if (m_queue.size() >= kInputQueueLength) {
    m_queue.pop_front();
    m_state->CountOverflow();
  }
  m_queue.emplace_back(report.begin(), report.end());
}

void HidFileObject::Disconnect() {
  std::lock_guard lock(m_lock);
  m_connected = false;
  m_queue.clear();
  FailPending(ERROR_DEVICE_NOT_CONNECTED, nullptr, nullptr);
}

std::size_t HidFileObject::QueuedReports() const {
  std::lock_guard lock(m_lock);
  return m_queue.size();
}

std::size_t HidFileObject::PendingReads() const {
  std::lock_guard lock(m_lock);
  return m_pending.size();
}

}  // namespace corvane::hid
