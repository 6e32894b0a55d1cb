#pragma once
// Files and devices behind CreateFileW. A backend (the HID layer, the hosted kernel, a peer
// stand-in) registers a path prefix and returns FileObjects; ReadFile, WriteFile,
// DeviceIoControl and the cancel calls reach them. Backends implement only the overlapped form:
// the layer turns a call on a handle opened without FILE_FLAG_OVERLAPPED into a bounded wait.

#include "platform/os/Event.h"
#include "platform/os/WaitableObject.h"

#include <atomic>
#include <string>

struct OVERLAPPED {
  ULONG_PTR Internal = 0;      // status: STATUS_PENDING while in flight, then a Win32 error code
  ULONG_PTR InternalHigh = 0;  // bytes transferred
  DWORD Offset = 0;
  DWORD OffsetHigh = 0;
  HANDLE hEvent = nullptr;
};
using LPOVERLAPPED = OVERLAPPED*;

inline constexpr ULONG_PTR STATUS_PENDING = 0x103;

namespace corvane::os {

class FileObject : public WaitableObject {
public:
  ObjectType Type() const override { return ObjectType::File; }
  bool IsSignaledFor(const Thread*) const override { return m_signaled; }

  // Each returns ERROR_SUCCESS when done at once (the OVERLAPPED is completed too),
  // ERROR_IO_PENDING when the request completes later through CompleteOverlapped, or an error.
  virtual DWORD Read(void* buffer, DWORD length, OVERLAPPED* overlapped);
  virtual DWORD Write(const void* buffer, DWORD length, OVERLAPPED* overlapped);
  virtual DWORD IoControl(DWORD code, const void* in, DWORD inLength, void* out, DWORD outLength,
                          OVERLAPPED* overlapped);
  // Cancels pending requests: only the one with that OVERLAPPED when given, else those issued by
  // issuer, else (both null) all. Every cancelled request has completed with
  // ERROR_OPERATION_ABORTED before this returns.
  virtual void Cancel(Thread* issuer, OVERLAPPED* only);

  DWORD OpenFlags() const { return m_flags; }
  DWORD Access() const { return m_access; }
  void SetOpenParameters(DWORD access, DWORD flags) {
    m_access = access;
    m_flags = flags;
  }
  bool IsOverlapped() const { return (m_flags & FILE_FLAG_OVERLAPPED) != 0; }

  // Completes a request: status and byte count, then its event (or the file itself) is set.
  void CompleteOverlapped(OVERLAPPED* overlapped, DWORD error, DWORD bytes);
  // A new request resets the file's own signal, so a wait on the file waits for that request.
  void ClearSignal();

private:
  DWORD m_access = 0;
  DWORD m_flags = 0;
  bool m_signaled = false;  // guarded by the dispatcher lock
};

class DeviceProvider {
public:
  virtual ~DeviceProvider() = default;
  // Opens path (already matched against the registered prefix). Returns ERROR_SUCCESS and sets
  // *file, or a Win32 error such as ERROR_FILE_NOT_FOUND or ERROR_SHARING_VIOLATION.
  virtual DWORD Open(const std::wstring& path, DWORD access, DWORD share, DWORD flags, RefPtr<FileObject>* file) = 0;
};

// Paths that start with prefix (case-blind) go to provider; the longest matching prefix wins.
void RegisterDevicePrefix(const std::wstring& prefix, DeviceProvider* provider);
void UnregisterDevicePrefix(const std::wstring& prefix);

RefPtr<FileObject> LookupFile(HANDLE handle);

}  // namespace corvane::os

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES attributes, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES attributes, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD length, DWORD* read, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD length, DWORD* written, LPOVERLAPPED overlapped);
BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD inLength, LPVOID out, DWORD outLength,
                     DWORD* returned, LPOVERLAPPED overlapped);
BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, DWORD* transferred, BOOL wait);
BOOL CancelIo(HANDLE file);
BOOL CancelIoEx(HANDLE file, LPOVERLAPPED overlapped);
BOOL FlushFileBuffers(HANDLE file);
inline bool HasOverlappedIoCompleted(const OVERLAPPED* o) {
  // Acquire pairs with the completer's release, so a caller that sees "done" also sees the data.
  auto& status = const_cast<ULONG_PTR&>(o->Internal);
  return std::atomic_ref<ULONG_PTR>(status).load(std::memory_order_acquire) != STATUS_PENDING;
}
