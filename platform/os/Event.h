#pragma once
// Manual- and auto-reset events, named or unnamed. Named events live in the process's object
// namespace, which the hosted kernel layer shares.

#include "platform/os/WaitableObject.h"

#include <string>

namespace corvane::os {

class Event final : public WaitableObject {
public:
  enum class ResetMode { Manual, Auto };
  Event(ResetMode reset, bool initialState) : m_manual(reset == ResetMode::Manual), m_signaled(initialState) {}
  ~Event() override;

  ObjectType Type() const override { return ObjectType::Event; }
  bool IsSignaledFor(const Thread*) const override { return m_signaled; }
  void Acquire(Thread*) override {
    if (!m_manual) m_signaled = false;
  }

  // Return the previous state, as the kernel's KeSetEvent/KeResetEvent do.
  bool Set();
  bool Reset();
  // Releases current waiters (all for manual reset, one for auto) and leaves the event reset.
  void Pulse();
  bool IsSet() const;
  bool IsManualReset() const { return m_manual; }

private:
  const bool m_manual;
  bool m_signaled;  // guarded by the dispatcher lock
};

// Creates an event, or opens the existing one of the same name (then *existed is true).
RefPtr<Event> CreateNamedEvent(const std::wstring& name, Event::ResetMode reset, bool initialState, bool* existed);
RefPtr<Event> OpenNamedEvent(const std::wstring& name);

}  // namespace corvane::os

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
HANDLE OpenEventW(DWORD access, BOOL inherit, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
BOOL PulseEvent(HANDLE event);
