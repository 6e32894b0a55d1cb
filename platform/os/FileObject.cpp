/*
 * Opens files and devices by path and runs requests on their handles. CreateFileW picks a
 * registered provider by prefix, or else a POSIX file, and puts the resulting FileObject in the
 * handle table. ReadFile, WriteFile and DeviceIoControl share RunRequest, which marks the
 * OVERLAPPED pending, issues the request and, for a handle without the overlapped flag, waits on a
 * private event. Backends finish through CompleteOverlapped, whose release store of the status
 * publishes the byte count; waiting callers load the status with acquire before they use the
 * count.
 */
#include "platform/os/FileObject.h"

#include "platform/os/HandleTable.h"
#include "platform/os/LastError.h"
#include "platform/os/TextConvert.h"
#include "platform/os/Thread.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <unistd.h>
#include <cwctype>

namespace corvane::os {
namespace {

std::wstring Lower(const std::wstring& s) {
  std::wstring out = s;
  for (auto& c : out) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return out;
}

// The pointers are not owned. A provider has to stay alive while registered and while an Open on
// it may still run, since Open is called after the lock is released.
struct Registry {
  std::shared_mutex mutex;
  std::map<std::wstring, DeviceProvider*> providers;  // lower-case prefix -> provider
};

Registry& TheRegistry() {
  static auto* registry = new Registry();  // never destroyed: detached threads may outlive main
  return *registry;
}

DeviceProvider* FindProvider(const std::wstring& path) {
  const std::wstring lower = Lower(path);
  Registry& r = TheRegistry();
  std::shared_lock lock(r.mutex);
  DeviceProvider* best = nullptr;
  std::size_t bestLength = 0;
  for (const auto& [prefix, provider] : r.providers) {
    // A path shorter than the prefix does not match. When prefixes of 4 and 8 characters both fit,
    // the one of 8 wins whatever the map order.
    if (prefix.size() >= bestLength && lower.compare(0, prefix.size(), prefix) == 0) {
      best = provider;
      bestLength = prefix.size();
    }
  }
  return best;
}

DWORD ErrnoToWin32(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_GEN_FAILURE;
  }
}

// A plain file on disk; requests complete at once.
class DiskFile final : public FileObject {
public:
  explicit DiskFile(int fd) : m_fd(fd) {}
  ~DiskFile() override { close(m_fd); }

  DWORD Read(void* buffer, DWORD length, OVERLAPPED* overlapped) override {
    // At the end of the file n is 0, which completes as a success with zero bytes. A failure
    // leaves the OVERLAPPED alone; RunRequest reports the error.
    const ssize_t n = read(m_fd, buffer, length);
    if (n < 0) return ErrnoToWin32(errno);
    CompleteOverlapped(overlapped, ERROR_SUCCESS, static_cast<DWORD>(n));
    return ERROR_SUCCESS;
  }
  DWORD Write(const void* buffer, DWORD length, OVERLAPPED* overlapped) override {
    const ssize_t n = write(m_fd, buffer, length);
    if (n < 0) return ErrnoToWin32(errno);
    CompleteOverlapped(overlapped, ERROR_SUCCESS, static_cast<DWORD>(n));
    return ERROR_SUCCESS;
  }
  DWORD Flush() { return fsync(m_fd) == 0 ? ERROR_SUCCESS : ErrnoToWin32(errno); }

private:
  int m_fd;
};

DWORD OpenDiskFile(const std::wstring& path, DWORD access, DWORD disposition, RefPtr<FileObject>* out) {
  int flags = O_CLOEXEC;
  const bool r = (access & (GENERIC_READ | GENERIC_ALL)) != 0;
  const bool w = (access & (GENERIC_WRITE | GENERIC_ALL)) != 0;
  // With neither right requested the file is still opened for reading. Read and write with
  // CREATE_NEW give O_RDWR, O_CREAT and O_EXCL, so an existing file fails with EEXIST and comes
  // back as ERROR_FILE_EXISTS.
  flags |= (r && w) ? O_RDWR : (w ? O_WRONLY : O_RDONLY);
  switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: return ERROR_INVALID_PARAMETER;
  }
  const std::string narrow = WideToUtf8(path);
  const int fd = open(narrow.c_str(), flags, 0644);
  if (fd < 0) return ErrnoToWin32(errno);
  *out = RefPtr<DiskFile>::Make(fd);
  return ERROR_SUCCESS;
}

bool IsDeviceNamespace(const std::wstring& path) {
  return path.rfind(L"\\\\.\\", 0) == 0 || path.rfind(L"\\\\?\\", 0) == 0;
}

// Runs one request on a handle: overlapped handles return at once, others wait for completion.
template <typename Issue>
BOOL RunRequest(HANDLE handle, OVERLAPPED* overlapped, DWORD* transferred, Issue issue) {
  RefPtr<FileObject> file = LookupFile(handle);
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (file->IsOverlapped()) {
    if (overlapped == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // All of this comes before the request is issued, because a backend may complete it on another
    // thread before issue returns. Resetting the status or the event later would wipe out that
    // completion.
    std::atomic_ref<ULONG_PTR>(overlapped->InternalHigh).store(0, std::memory_order_relaxed);
    std::atomic_ref<ULONG_PTR>(overlapped->Internal).store(STATUS_PENDING, std::memory_order_release);
    if (overlapped->hEvent != nullptr) ResetEvent(overlapped->hEvent);
    file->ClearSignal();
    const DWORD error = issue(*file, overlapped);
    if (error == ERROR_SUCCESS) {
      if (transferred) *transferred = static_cast<DWORD>(overlapped->InternalHigh);
      SetLastError(ERROR_SUCCESS);
      return TRUE;
    }
    // The backend refused the request and will not complete it. Left pending, its status would
    // keep GetOverlappedResult waiting without end.
    if (error != ERROR_IO_PENDING) std::atomic_ref<ULONG_PTR>(overlapped->Internal).store(error, std::memory_order_release);
    SetLastError(error);
    return FALSE;
  }
  OVERLAPPED local;
  local.Internal = STATUS_PENDING;
  // Manual reset keeps the signal, so a completion that comes before the wait is not lost.
  auto done = RefPtr<Event>::Make(Event::ResetMode::Manual, false);
  local.hEvent = HandleTable::Instance().Insert(done);
  DWORD error = issue(*file, &local);
  if (error == ERROR_IO_PENDING) {
    WaitableObject* objects[] = {done.Get()};
    // A thread asked to stop unwinds out of this wait; cancel first so no request outlives `local`.
    struct CancelOnUnwind {
      FileObject& file;
      OVERLAPPED& request;
      bool armed = true;
      // Relies on Cancel returning only after the request has completed; until then the backend
      // may still write to local.
      ~CancelOnUnwind() {
        if (armed) file.Cancel(nullptr, &request);
      }
    } guard{*file, local};
    WaitForObjects(objects, WaitMode::Any, std::nullopt);
    guard.armed = false;
    // Acquire pairs with the release in CompleteOverlapped, so the plain read of the byte count
    // below is up to date.
    error = static_cast<DWORD>(std::atomic_ref<ULONG_PTR>(local.Internal).load(std::memory_order_acquire));
  }
  HandleTable::Instance().Close(local.hEvent);
  if (transferred) *transferred = static_cast<DWORD>(local.InternalHigh);
  SetLastError(error);
  return error == ERROR_SUCCESS ? TRUE : FALSE;
}

}  // namespace

DWORD FileObject::Read(void*, DWORD, OVERLAPPED*) { return ERROR_INVALID_FUNCTION; }
DWORD FileObject::Write(const void*, DWORD, OVERLAPPED*) { return ERROR_INVALID_FUNCTION; }
DWORD FileObject::IoControl(DWORD, const void*, DWORD, void*, DWORD, OVERLAPPED*) { return ERROR_INVALID_FUNCTION; }
// Enough for files that finish each request inside the call, as DiskFile does. A backend that
// returns ERROR_IO_PENDING has to override it, or the unwinding guard above would leave a request
// with a dead OVERLAPPED.
void FileObject::Cancel(Thread*, OVERLAPPED*) {}

void FileObject::CompleteOverlapped(OVERLAPPED* overlapped, DWORD error, DWORD bytes) {
  // Read before the final status is stored: from then on the owner may reuse or free the
  // OVERLAPPED, so it is not touched again.
  HANDLE event = overlapped->hEvent;
  std::atomic_ref<ULONG_PTR>(overlapped->InternalHigh).store(bytes, std::memory_order_relaxed);
  // Release: whoever sees the final status also sees the byte count and the data.
  std::atomic_ref<ULONG_PTR>(overlapped->Internal).store(error, std::memory_order_release);
  if (event != nullptr) {
    if (RefPtr<Event> e = HandleTable::Instance().LookupAs<Event>(event, ObjectType::Event)) e->Set();
  }
  std::lock_guard lock(DispatcherLock());
  m_signaled = true;
  WakeWaiters();
}

void FileObject::ClearSignal() {
  std::lock_guard lock(DispatcherLock());
  m_signaled = false;
}

void RegisterDevicePrefix(const std::wstring& prefix, DeviceProvider* provider) {
  Registry& r = TheRegistry();
  std::unique_lock lock(r.mutex);
  r.providers[Lower(prefix)] = provider;
}

void UnregisterDevicePrefix(const std::wstring& prefix) {
  Registry& r = TheRegistry();
  std::unique_lock lock(r.mutex);
  r.providers.erase(Lower(prefix));
}

RefPtr<FileObject> LookupFile(HANDLE handle) {
  return HandleTable::Instance().LookupAs<FileObject>(handle, ObjectType::File);
}

}  // namespace corvane::os

using namespace corvane::os;

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD flags,
                   HANDLE) {
  if (path == nullptr || *path == L'\0') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  const std::wstring name(path);
  RefPtr<FileObject> file;
  DWORD error;
  // Providers come first, so a registered prefix can cover ordinary paths as well. An unclaimed
  // device path stops here with an error and is not tried as a disk file name.
  if (DeviceProvider* provider = FindProvider(name)) {
    error = provider->Open(name, access, share, flags, &file);
  } else if (IsDeviceNamespace(name)) {
    error = ERROR_FILE_NOT_FOUND;
  } else {
    error = OpenDiskFile(name, access, disposition, &file);
  }
  // A provider that reports success without a file is treated as a failure, so no null object gets
  // a handle.
  if (error != ERROR_SUCCESS || !file) {
    SetLastError(error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE);
    return INVALID_HANDLE_VALUE;
  }
  // Set before the handle exists, since requests read the flags without a lock.
  file->SetOpenParameters(access, flags);
  HANDLE handle = HandleTable::Instance().Insert(file, access);
  if (handle == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  SetLastError(ERROR_SUCCESS);
  return handle;
}

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES attributes, DWORD disposition,
                   DWORD flags, HANDLE templateFile) {
  const std::wstring wide = Utf8ToWide(path != nullptr ? path : "");
  return CreateFileW(wide.c_str(), access, share, attributes, disposition, flags, templateFile);
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD length, DWORD* read, LPOVERLAPPED overlapped) {
  // Cleared first so that a bad handle also leaves a count of zero. With an OVERLAPPED the count
  // is written only if the request completes within the call.
  if (read && overlapped == nullptr) *read = 0;
  return RunRequest(file, overlapped, read,
                    [&](FileObject& f, OVERLAPPED* o) { return f.Read(buffer, length, o); });
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD length, DWORD* written, LPOVERLAPPED overlapped) {
  if (written && overlapped == nullptr) *written = 0;
  return RunRequest(file, overlapped, written,
                    [&](FileObject& f, OVERLAPPED* o) { return f.Write(buffer, length, o); });
}

BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD inLength, LPVOID out, DWORD outLength,
                     DWORD* returned, LPOVERLAPPED overlapped) {
  if (returned && overlapped == nullptr) *returned = 0;
  return RunRequest(device, overlapped, returned, [&](FileObject& f, OVERLAPPED* o) {
    return f.IoControl(code, in, inLength, out, outLength, o);
  });
}

BOOL GetOverlappedResult(HANDLE handle, LPOVERLAPPED overlapped, DWORD* transferred, BOOL wait) {
  RefPtr<FileObject> file = LookupFile(handle);
  if (!file || overlapped == nullptr) {
    SetLastError(file ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto status = [&] { return std::atomic_ref<ULONG_PTR>(overlapped->Internal).load(std::memory_order_acquire); };
  if (status() == STATUS_PENDING) {
    if (!wait) {
      SetLastError(ERROR_IO_INCOMPLETE);
      return FALSE;
    }
    RefPtr<WaitableObject> target;
    if (overlapped->hEvent != nullptr) {
      target = HandleTable::Instance().LookupAs<Event>(overlapped->hEvent, ObjectType::Event);
    }
    // Without a usable event the file's own signal is waited on; it also serves other requests on
    // that file, so a wake-up proves nothing by itself.
    if (!target) target = file;
    // The event may be auto-reset and consumed already; the status field is the truth.
    while (status() == STATUS_PENDING) {
      WaitableObject* objects[] = {target.Get()};
      // Another waiter may take an auto-reset signal. The deadline brings the loop back to the
      // status, so a missed signal only delays the answer.
      WaitForObjects(objects, WaitMode::Any, DeadlineAfter(10));
    }
  }
  if (transferred) *transferred = static_cast<DWORD>(overlapped->InternalHigh);
  const auto error = static_cast<DWORD>(status());
  SetLastError(error);
  return error == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL CancelIo(HANDLE handle) {
  RefPtr<FileObject> file = LookupFile(handle);
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Only requests issued by the calling thread; CancelIoEx passes no issuer and so can reach those
  // of other threads.
  file->Cancel(Thread::Current(), nullptr);
  return TRUE;
}

BOOL CancelIoEx(HANDLE handle, LPOVERLAPPED overlapped) {
  RefPtr<FileObject> file = LookupFile(handle);
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A null OVERLAPPED here cancels everything pending on the file.
  file->Cancel(nullptr, overlapped);
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE handle) {
  RefPtr<FileObject> file = LookupFile(handle);
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
