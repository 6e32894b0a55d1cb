/*
 * Applies keyboard, double-click and pointer settings through SystemParametersInfoW. The direct
 * setters pass back its result, while pointer speed and wheel lines travel through an atomic byte
 * that must be stored before StartSettingThread runs the matching routine.
 */
#include "shell/SystemInputSettings.h"

#include "platform/os/HandleTable.h"
#include "platform/os/SentMessage.h"
#include "platform/os/SystemParameters.h"
#include "platform/os/Thread.h"
#include "platform/os/WinUserTypes.h"
#include "platform/os/WindowMessages.h"

#include <cstdint>

std::atomic<std::uint8_t> MouseSpeedValue{0};
std::atomic<std::uint8_t> WheelScrollLinesValue{0};

namespace {

constexpr std::uint8_t kMinMouseSpeed = 1;
constexpr std::uint8_t kMaxMouseSpeed = 20;

// 0 becomes 1 and 25 becomes 20.
std::uint8_t ClampMouseSpeed(std::uint8_t value) {
  if (value > kMaxMouseSpeed) return kMaxMouseSpeed;
  if (value < kMinMouseSpeed) return kMinMouseSpeed;
  return value;
}

}  // namespace

BOOL SetKeyboardSpeed(UINT speed) {
  return SystemParametersInfoW(SPI_SETKEYBOARDSPEED, speed, nullptr, SPIF_UPDATEINIFILE);
}

BOOL SetKeyboardDelay(UINT delay) {
  return SystemParametersInfoW(SPI_SETKEYBOARDDELAY, delay, nullptr, SPIF_UPDATEINIFILE);
}

BOOL SetDoubleClickTime(UINT timeMs) {
  return SystemParametersInfoW(SPI_SETDOUBLECLICKTIME, timeMs, nullptr, SPIF_UPDATEINIFILE);
}

BOOL SetPointerPrecision(int flag) {
  // All three mouse values are read first because SPI_SETMOUSE writes them together; only the last
  // one changes.
  int mouse[3] = {};
  const BOOL read = SystemParametersInfoW(SPI_GETMOUSE, 0, mouse, 0);
  if (!read) return read;
  // Any other flag returns the successful read's result, so a true return does not prove a write.
  if (flag != 0 && flag != 1) return read;
  mouse[2] = flag;
  return SystemParametersInfoW(SPI_SETMOUSE, 0, mouse, SPIF_SENDCHANGE);
}

DWORD MouseSpeedThread(LPVOID) {
  std::uint8_t seen = MouseSpeedValue.load();
  const std::uint8_t speed = ClampMouseSpeed(seen);
  // The clamped value goes back only over the value read: a newer one handed over meanwhile
  // stays for its own thread.
  if (speed != seen) (void)MouseSpeedValue.compare_exchange_strong(seen, speed);
  // This action takes the speed itself in the pointer argument, not an address.
  SystemParametersInfoW(SPI_SETMOUSESPEED, 0, reinterpret_cast<PVOID>(static_cast<std::uintptr_t>(speed)),
                        SPIF_UPDATEINIFILE);
  return 0;
}

DWORD WheelScrollLinesThread(LPVOID) {
  SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, WheelScrollLinesValue.load(), nullptr, SPIF_UPDATEINIFILE);
  // SendMessageW waits for the windows it reaches, so a slow one holds up this thread rather than
  // the UI.
  SendMessageW(HWND_BROADCAST, WM_WININICHANGE, SPI_SETWHEELSCROLLLINES, 0);
  return 0;
}

bool StartSettingThread(DWORD (*proc)(LPVOID)) {
  HANDLE thread = CreateThread(nullptr, 0, proc, nullptr, 0, nullptr);
  if (thread == nullptr) return false;
  // The thread ends after its one call; nobody waits for it.
  CloseHandle(thread);
  return true;
}
