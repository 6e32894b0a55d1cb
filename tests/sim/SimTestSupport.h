/*
 * Opens one interface path for overlapped I/O and makes each transfer finish before its call
 * returns. Reads and writes share one manual-reset event, so a handle carries one transfer at a
 * time.
 */
#pragma once
// Raw access to simulated interfaces through the HID layer's Win32 surface, for the sim tests.

#include "platform/hid/HidClass.h"
#include "platform/os/Event.h"
#include "platform/os/FileObject.h"
#include "platform/os/HandleTable.h"
#include "platform/os/LastError.h"
#include "platform/os/WaitableObject.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane::sim::test {

// Owns both handles and closes them, hence no copying.
class RawHandle {
public:
  explicit RawHandle(const std::wstring& path, DWORD access = GENERIC_READ | GENERIC_WRITE) {
    m_handle = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED, nullptr);
    m_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  ~RawHandle() {
    if (IsOpen()) CloseHandle(m_handle);
    CloseHandle(m_event);
  }
  RawHandle(const RawHandle&) = delete;
  RawHandle& operator=(const RawHandle&) = delete;

  bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
  HANDLE Get() const { return m_handle; }

  bool Write(const std::vector<std::uint8_t>& report) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = m_event;
    ResetEvent(m_event);
    std::vector<std::uint8_t> copy = report;
    // ERROR_IO_PENDING means the transfer has started, not failed.
    if (!WriteFile(m_handle, copy.data(), static_cast<DWORD>(copy.size()), nullptr, &overlapped) &&
        GetLastError() != ERROR_IO_PENDING) {
      return false;
    }
    DWORD written = 0;
    // Waits for the end because the OVERLAPPED and the buffer are locals that must outlive the
    // transfer.
    return GetOverlappedResult(m_handle, &overlapped, &written, TRUE) != FALSE;
  }

  // A report already queued for this handle, or nothing (the read is cancelled at once).
  std::optional<std::vector<std::uint8_t>> ReadQueued(std::size_t length) {
    std::vector<std::uint8_t> buffer(length, 0);
    OVERLAPPED overlapped{};
    overlapped.hEvent = m_event;
    ResetEvent(m_event);
    if (!ReadFile(m_handle, buffer.data(), static_cast<DWORD>(length), nullptr, &overlapped) &&
        GetLastError() != ERROR_IO_PENDING) {
      return std::nullopt;
    }
    // The zero timeout only polls. A report that arrives just before the cancel still counts: the
    // result below then succeeds; a cancelled read fails and gives nothing.
    if (WaitForSingleObject(m_event, 0) != WAIT_OBJECT_0) CancelIoEx(m_handle, &overlapped);
    DWORD read = 0;
    if (!GetOverlappedResult(m_handle, &overlapped, &read, TRUE)) return std::nullopt;
    // Cut to the bytes received, so callers can check the report's real length.
    buffer.resize(read);
    return buffer;
  }

private:
  HANDLE m_handle = nullptr;
  HANDLE m_event = nullptr;
};

}  // namespace corvane::sim::test
