#include "platform/os/Mutex.h"

#include "platform/os/HandleTable.h"
#include "platform/os/LastError.h"
#include "platform/os/NamedObjects.h"
#include "platform/os/TextConvert.h"
#include "platform/os/Thread.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::os {
namespace {

std::string LockFolder() {
  std::string base;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
    base = std::string(runtime) + "/corvane";
  } else {
    const char* tmp = std::getenv("TMPDIR");
    base = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/corvane-" + std::to_string(getuid());
  }
  mkdir(base.c_str(), 0700);
  // Only a real folder of this user that nobody else can write: one planted in a shared temp
  // folder (a link, another owner) must neither be followed nor decide the single instance.
  struct stat st {};
  if (lstat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return {};
  if ((st.st_mode & 0077) != 0 && chmod(base.c_str(), 0700) != 0) return {};
  return base;
}

// Object names may hold any character; keep the file name to a safe alphabet.
std::string LockFileName(const std::wstring& name) {
  std::string out;
  for (char c : WideToUtf8(name)) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    out += safe ? c : '_';
  }
  return out + ".lock";
}

}  // namespace

Mutex::~Mutex() {
  if (!Name().empty()) NamedObjects::Remove(this);
  if (m_lockFd >= 0) close(m_lockFd);
}

void Mutex::Acquire(Thread* waiter) {
  if (m_recursion++ == 0) {
    m_owner = waiter;
    m_abandoned = false;
    // The owner's record keeps the mutex alive while owned and abandons it when it ends.
    AddRef();
    waiter->NoteMutexOwned(this);
  }
}

bool Mutex::ReleaseBy(Thread* caller) {
  std::lock_guard lock(DispatcherLock());
  if (m_owner != caller || m_recursion == 0) return false;
  if (--m_recursion == 0) {
    m_owner = nullptr;
    caller->NoteMutexReleased(this);
    WakeWaiters();
    Release();  // not the last reference: the caller holds one
  }
  return true;
}

void Mutex::Abandon() {
  m_owner = nullptr;
  m_recursion = 0;
  m_abandoned = true;
  WakeWaiters();
}

bool Mutex::LockAcrossProcesses(const std::wstring& name) {
  const std::string folder = LockFolder();
  if (folder.empty()) return true;  // no private lock folder: behave as a process-local mutex
  const std::string path = folder + "/" + LockFileName(name);
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return true;  // no lock folder: behave as a process-local mutex
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  m_lockFd = fd;
  return true;
}

}  // namespace corvane::os

using namespace corvane::os;

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
  RefPtr<Mutex> mutex;
  bool existed = false;
  if (name != nullptr && *name != L'\0') {
    for (int attempt = 0; attempt < 4 && !mutex; ++attempt) {
      if (RefPtr<Object> found = NamedObjects::Find(name)) {
        if (found->Type() != ObjectType::Mutex) {
          SetLastError(ERROR_INVALID_HANDLE);
          return nullptr;
        }
        mutex = StaticRefCast<Mutex>(found);
        existed = true;
        break;
      }
      auto created = RefPtr<Mutex>::Make();
      created->SetName(name);
      if (!NamedObjects::Insert(created.Get())) {
        created->SetName({});  // lost a race to another creator: open theirs
        continue;
      }
      mutex = created;
      existed = !mutex->LockAcrossProcesses(name);
    }
    if (!mutex) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return nullptr;
    }
  } else {
    mutex = RefPtr<Mutex>::Make();
  }
  if (initialOwner && !existed) {
    std::lock_guard lock(DispatcherLock());
    mutex->Acquire(Thread::Current());
  }
  HANDLE handle = HandleTable::Instance().Insert(mutex);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name) {
  if (name == nullptr) return CreateMutexW(attributes, initialOwner, nullptr);
  const std::wstring wide = Utf8ToWide(name);
  return CreateMutexW(attributes, initialOwner, wide.c_str());
}

HANDLE OpenMutexW(DWORD access, BOOL, LPCWSTR name) {
  RefPtr<Object> found = name != nullptr ? NamedObjects::Find(name) : nullptr;
  if (!found || found->Type() != ObjectType::Mutex) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return HandleTable::Instance().Insert(found, access);
}

BOOL ReleaseMutex(HANDLE handle) {
  RefPtr<Mutex> mutex = HandleTable::Instance().LookupAs<Mutex>(handle, ObjectType::Mutex);
  if (!mutex) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!mutex->ReleaseBy(Thread::Current())) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}
