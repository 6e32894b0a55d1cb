/*
 * Finds accelerator tables among the program's resources and turns matching key messages into
 * WM_COMMAND. A handle is just the table's resource id added to a fixed base, so nothing is
 * allocated or freed, and TranslateAcceleratorW recovers the id and fetches the entries again on
 * each call.
 */
#include "platform/os/Accelerators.h"

#include "platform/os/LastError.h"
#include "platform/os/SentMessage.h"
#include "platform/os/WindowFunctions.h"

namespace corvane::os {
namespace {

// A table's handle carries its id above the range of null and small values.
constexpr std::uintptr_t kHandleBase = 0xACC00000u;

HACCEL HandleOf(WORD id) { return reinterpret_cast<HACCEL>(kHandleBase + id); }

std::optional<WORD> IdOfHandle(HACCEL table) {
  const auto value = reinterpret_cast<std::uintptr_t>(table);
  // Accepts exactly the range HandleOf can produce: base + 5 gives id 5, while null falls below
  // the base and is refused.
  if (value < kHandleBase || value > kHandleBase + 0xFFFF) return std::nullopt;
  return static_cast<WORD>(value - kHandleBase);
}

constexpr LPARAM kAltDown = LPARAM{1} << 29;

bool Matches(const ACCEL& entry, const MSG& msg) {
  const bool alt = (msg.lParam & kAltDown) != 0;
  if ((entry.fVirt & (FSHIFT | FCONTROL)) != 0) return false;
  // Alt must agree both ways: an entry without FALT does not match while Alt is down.
  if (((entry.fVirt & FALT) != 0) != alt) return false;
  if ((entry.fVirt & FVIRTKEY) != 0) {
    return (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) && msg.wParam == entry.key;
  }
  return (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) && msg.wParam == entry.key;
}

}  // namespace
}  // namespace corvane::os

using namespace corvane::os;

HACCEL LoadAcceleratorsW(HINSTANCE, LPCWSTR tableName) {
  std::optional<WORD> id = ResourceTable::IdOf(tableName);
  if (!id || !ResourceTable::Accelerators(*id)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return HandleOf(*id);
}

int TranslateAcceleratorW(HWND hwnd, HACCEL table, MSG* msg) {
  std::optional<WORD> id = IdOfHandle(table);
  if (msg == nullptr || !id) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (hwnd == nullptr || !IsWindow(hwnd)) return 0;
  std::optional<std::vector<ACCEL>> entries = ResourceTable::Accelerators(*id);
  if (!entries) return 0;
  for (const ACCEL& entry : *entries) {
    // Entries are tried in table order and the first match wins, so a later duplicate key never
    // sends its command.
    if (!Matches(entry, *msg)) continue;
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(entry.cmd, 1), 0);
    // The message counts as handled whatever the window returned for the command.
    return 1;
  }
  return 0;
}
