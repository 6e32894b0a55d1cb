/*
 * Implements events as a flag changed under the dispatcher lock, with waiters woken while that
 * lock is still held. Named events are found or added through NamedObjects, and the Win32 calls
 * turn handles into events and failures into the last error. A name is tied to its event's
 * lifetime: it is set before the insert and removed by the destructor.
 */
#include "platform/os/Event.h"

#include "platform/os/HandleTable.h"
#include "platform/os/LastError.h"
#include "platform/os/NamedObjects.h"
#include "platform/os/TextConvert.h"

namespace corvane::os {

Event::~Event() {
  if (!Name().empty()) NamedObjects::Remove(this);
}

bool Event::Set() {
  std::lock_guard lock(DispatcherLock());
  const bool previous = m_signaled;
  m_signaled = true;
  WakeWaiters();
  return previous;
}

bool Event::Reset() {
  std::lock_guard lock(DispatcherLock());
  const bool previous = m_signaled;
  m_signaled = false;
  return previous;
}

void Event::Pulse() {
  std::lock_guard lock(DispatcherLock());
  // The flag is true only while the lock is held, so a thread that starts waiting afterwards does
  // not see the pulse.
  m_signaled = true;
  WakeWaiters();
  m_signaled = false;
}

bool Event::IsSet() const {
  std::lock_guard lock(DispatcherLock());
  return m_signaled;
}

RefPtr<Event> CreateNamedEvent(const std::wstring& name, Event::ResetMode reset, bool initialState, bool* existed) {
  if (existed) *existed = false;
  // Find and Insert are separate steps. Another creator can take the name in between, and its
  // event can be gone again by the next Find, so the search is repeated, at most four times.
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (RefPtr<Object> found = NamedObjects::Find(name)) {
      if (found->Type() != ObjectType::Event) return nullptr;
      if (existed) *existed = true;
      return StaticRefCast<Event>(found);
    }
    auto event = RefPtr<Event>::Make(reset, initialState);
    event->SetName(name);
    if (NamedObjects::Insert(event.Get())) return event;
    // Without a name, the destructor of this spare event does not call Remove.
    event->SetName({});  // lost a race to another creator: open theirs
  }
  return nullptr;
}

RefPtr<Event> OpenNamedEvent(const std::wstring& name) {
  RefPtr<Object> found = NamedObjects::Find(name);
  if (!found || found->Type() != ObjectType::Event) return nullptr;
  return StaticRefCast<Event>(found);
}

}  // namespace corvane::os

using namespace corvane::os;

namespace {

RefPtr<Event> LookupEvent(HANDLE handle) { return HandleTable::Instance().LookupAs<Event>(handle, ObjectType::Event); }

}  // namespace

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  const Event::ResetMode reset = manualReset ? Event::ResetMode::Manual : Event::ResetMode::Auto;
  // An empty name counts as no name, so such events are not shared.
  if (name == nullptr || *name == L'\0') {
    SetLastError(ERROR_SUCCESS);
    return HandleTable::Instance().Insert(RefPtr<Event>::Make(reset, initialState != FALSE));
  }
  bool existed = false;
  RefPtr<Event> event = CreateNamedEvent(name, reset, initialState != FALSE, &existed);
  if (!event) {
    SetLastError(ERROR_INVALID_HANDLE);  // the name belongs to an object of another type
    return nullptr;
  }
  HANDLE handle = HandleTable::Instance().Insert(event);
  // An existing event still gives a valid handle; the last error alone tells the caller, and the
  // requested reset mode and initial state have had no effect.
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name) {
  if (name == nullptr) return CreateEventW(attributes, manualReset, initialState, nullptr);
  const std::wstring wide = Utf8ToWide(name);
  return CreateEventW(attributes, manualReset, initialState, wide.c_str());
}

HANDLE OpenEventW(DWORD access, BOOL, LPCWSTR name) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  RefPtr<Event> event = OpenNamedEvent(name);
  // A name held by another type of object is reported the same way as an unknown one.
  if (!event) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return HandleTable::Instance().Insert(event, access);
}

BOOL SetEvent(HANDLE handle) {
  RefPtr<Event> event = LookupEvent(handle);
  if (!event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  event->Set();
  return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
  RefPtr<Event> event = LookupEvent(handle);
  if (!event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  event->Reset();
  return TRUE;
}

BOOL PulseEvent(HANDLE handle) {
  RefPtr<Event> event = LookupEvent(handle);
  if (!event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  event->Pulse();
  return TRUE;
}
