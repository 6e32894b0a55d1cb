/*
 * Keeps one mouse hook, a window with a recording mode, and turns mouse events into synchronous
 * messages to that window. InstallHookLibrary marks the library present, connects the mouse feed
 * and registers the exports. Calls to those exports then set or clear the hook, while each fed
 * event passes through ReportFedMouseEvent to ReportMouseEvent, which reads the hook and sends.
 * One mutex guards the hook and the call log, and it is not held during a send.
 */
#include "platform/peers/HookLibrary.h"

#include "platform/os/LowLevelMouseFeed.h"
#include "platform/os/ModuleRegistry.h"
#include "platform/os/RegisteredMessages.h"
#include "platform/os/SentMessage.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowMessages.h"

namespace corvane::peers {
namespace {

constexpr wchar_t kModuleName[] = L"HookDLL.dll";

// What the window host feeds of the program's own windows is what the library watches.
void ReportFedMouseEvent(UINT message, const os::LowLevelMouseEvent& event) {
  MOUSEHOOKSTRUCTEX record{};
  record.pt = event.pt;
  // The record has a 32-bit layout, so the handle value is narrowed to fit its field.
  record.hwnd = static_cast<std::uint32_t>(os::HwndValue(event.window));
  record.mouseData = event.mouseData;
  (void)HookLibrary::Instance().ReportMouseEvent(message, record);
}

}  // namespace

HookLibrary& HookLibrary::Instance() {
  static auto* library = new HookLibrary();  // never destroyed: windows may report after main
  return *library;
}

// The recording modes of the program's keyboard hook, with the mouse messages beside them.
UINT HookLibrary::MessageForMode(int mode) {
  // Modes match by exact value, not as bits: 12 (4 + 8) has no message and yields 0.
  switch (mode) {
    case 4: return os::RegisteredMessages::Register(L"WM_HOOK_KEY_MSMACRO_MSG");
    case 8: return os::RegisteredMessages::Register(L"WM_HOOK_KEY_MSMACROPREVIOUS_MSG");
    case 16: return os::RegisteredMessages::Register(L"WM_HOOK_KEY_MSMACROLATER_MSG");
    case 32: return os::RegisteredMessages::Register(L"WM_HOOK_KEY_MSMACROSINGLE_MSG");
    default: return 0;
  }
}

int HookLibrary::Install(HWND window, int mode) {
  int result = 0;
  const bool isWindow = window != nullptr && IsWindow(window);
  {
    std::lock_guard lock(m_mutex);
    if (m_present && isWindow) {
      // One hook per process: a new one replaces the old.
      m_window = window;
      m_mode = mode;
      result = 1;
    }
  }
  // Note locks the same non-recursive mutex, so it runs after the block above has released it.
  // Refused calls are logged too, with result 0.
  Note({Call::Kind::Install, window, mode, result});
  return result;
}

// A null window removes whichever hook is in force.
int HookLibrary::Uninstall(HWND window) {
  int result = 0;
  {
    std::lock_guard lock(m_mutex);
    // A window other than the hooked one gets 0 and leaves the hook in force.
    if (m_present && m_window != nullptr && (window == nullptr || window == m_window)) {
      m_window = nullptr;
      m_mode = 0;
      result = 1;
    }
  }
  Note({Call::Kind::Uninstall, window, 0, result});
  return result;
}

HookLibrary::Report HookLibrary::ReportMouseEvent(UINT message, const MOUSEHOOKSTRUCTEX& record) {
  if (message < WM_MOUSEFIRST || message > WM_MOUSELAST) return Report::Refused;
  HWND window;
  int mode;
  {
    // The hook is copied out so that the send runs unlocked; otherwise a receiver that calls
    // Install or Uninstall from another thread while handling the message would block.
    std::lock_guard lock(m_mutex);
    if (!m_present || m_window == nullptr) return Report::NotHooked;
    window = m_window;
    mode = m_mode;
  }
  const UINT hookMessage = MessageForMode(mode);
  if (hookMessage == 0) return Report::NoMessage;
  MOUSEHOOKSTRUCTEX copy = record;  // the receiver may keep nothing of ours but this call's copy
  DWORD_PTR result = 0;
  if (SendMessageTimeoutW(window, hookMessage, message, reinterpret_cast<LPARAM>(&copy), SMTO_ABORTIFHUNG,
                          kReportTimeoutMs, &result) == 0) {
    // A live window that fails to answer in time keeps its hook.
    if (!IsWindow(window)) {
      // The window is gone: its hook goes with it.
      std::lock_guard lock(m_mutex);
      // Another thread may have installed a new hook during the send, and that one must stay.
      if (m_window == window) {
        m_window = nullptr;
        m_mode = 0;
      }
    }
    return Report::Failed;
  }
  return Report::Delivered;
}

std::vector<HookLibrary::Call> HookLibrary::Calls() const {
  std::lock_guard lock(m_mutex);
  return m_calls;
}

HWND HookLibrary::HookedWindow() const {
  std::lock_guard lock(m_mutex);
  return m_window;
}

int HookLibrary::HookedMode() const {
  std::lock_guard lock(m_mutex);
  return m_mode;
}

bool HookLibrary::IsPresent() const {
  std::lock_guard lock(m_mutex);
  return m_present;
}

void HookLibrary::SetPresent(bool present) {
  std::lock_guard lock(m_mutex);
  m_present = present;
  m_window = nullptr;
  m_mode = 0;
  // Only a load empties the log, so calls stay readable after an unload.
  if (present) m_calls.clear();
}

void HookLibrary::Note(Call call) {
  std::lock_guard lock(m_mutex);
  if (m_calls.size() == kCallLogLength) m_calls.erase(m_calls.begin());
  m_calls.push_back(call);
}

void InstallHookLibrary() {
  HookLibrary::Instance().SetPresent(true);
  os::SetLowLevelMouseSink(&ReportFedMouseEvent);
  os::ModuleRegistry::Unregister(kModuleName);
  (void)os::ModuleRegistry::Register(kModuleName, {{"InstallHook", os::ModuleRegistry::Export(&InstallHook)},
                                                   {"UnInstallHook", os::ModuleRegistry::Export(&UnInstallHook)}});
}

void UninstallHookLibrary() {
  // The feed and the exports are cut off before the hook state is cleared.
  os::SetLowLevelMouseSink(nullptr);
  os::ModuleRegistry::Unregister(kModuleName);
  HookLibrary::Instance().SetPresent(false);
}

}  // namespace corvane::peers

int InstallHook(HWND window, int mode) { return corvane::peers::HookLibrary::Instance().Install(window, mode); }
int UnInstallHook(HWND window) { return corvane::peers::HookLibrary::Instance().Uninstall(window); }
