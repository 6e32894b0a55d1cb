#pragma once
// Stand-in for the outside hook library "HookDLL": while a window has hooked the mouse in a
// recording mode, every mouse event reported (the buttons and wheel the window host feeds to
// the low-level mouse feed, or a test's own report) goes to that window as the
// mode's registered message, with the mouse window message in wParam and the address of a
// MOUSEHOOKSTRUCTEX record in lParam. The message is sent (bounded), so the record is valid
// while the window handles it. Any thread; the library keeps one hook at a time.

#include "platform/os/WinUserTypes.h"
#include "platform/os/Win32Handles.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

// The 32-bit layout of the system's record: position first, the mouse data in the sixth
// 32-bit field (the side button's number in its high word for WM_XBUTTON messages).
struct MOUSEHOOKSTRUCTEX {
  POINT pt;
  std::uint32_t hwnd;  // handle value of the window under the cursor
  std::uint32_t wHitTestCode;
  std::uint32_t dwExtraInfo;
  std::uint32_t mouseData;
};
inline constexpr std::size_t kMouseHookStructExSize = 24;
static_assert(sizeof(MOUSEHOOKSTRUCTEX) == kMouseHookStructExSize);
static_assert(offsetof(MOUSEHOOKSTRUCTEX, mouseData) == 5 * sizeof(std::uint32_t));

// The library's two exports, linked by import. Results: 1 done, 0 refused.
int InstallHook(HWND window, int mode);
int UnInstallHook(HWND window);

namespace corvane::peers {

class HookLibrary {
public:
  static HookLibrary& Instance();

  // Longest wait for the hooked window to take one report.
  static constexpr UINT kReportTimeoutMs = 1000;
  // Calls kept for inspection; older ones are dropped.
  static constexpr std::size_t kCallLogLength = 256;

  enum class Report { NotHooked, NoMessage, Delivered, Failed, Refused };
  // One mouse event: message is a mouse window message (WM_MOUSEMOVE to WM_MOUSEHWHEEL).
  Report ReportMouseEvent(UINT message, const MOUSEHOOKSTRUCTEX& record);

  struct Call {
    enum class Kind { Install, Uninstall } kind;
    HWND window;
    int mode;
    int result;
  };
  std::vector<Call> Calls() const;
  HWND HookedWindow() const;
  int HookedMode() const;

  // The registered message a mode reports with, 0 for a mode without one.
  static UINT MessageForMode(int mode);

  int Install(HWND window, int mode);
  int Uninstall(HWND window);

  bool IsPresent() const;
  void SetPresent(bool present);

private:
  HookLibrary() = default;
  void Note(Call call);

  mutable std::mutex m_mutex;
  bool m_present = false;       // guarded by m_mutex
  HWND m_window = nullptr;      // guarded by m_mutex
  int m_mode = 0;               // guarded by m_mutex
  std::vector<Call> m_calls;    // guarded by m_mutex
};

// Registers "HookDLL.dll" with its two exports and takes the low-level mouse feed, so the hook
// works, or removes all three.
void InstallHookLibrary();
void UninstallHookLibrary();

}  // namespace corvane::peers
