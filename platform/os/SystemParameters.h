#pragma once
// The system's pointer and keyboard parameters (SystemParametersInfoW), kept in this process
// with the original platform's defaults. Out-of-range values are refused and change nothing.
// Safe from any thread.

#include "platform/os/Win32Types.h"

#include <cstdint>
#include <functional>

namespace corvane::os {

class SystemParameters {
public:
  struct Values {
    UINT keyboardSpeed = 31;     // 0..31
    UINT keyboardDelay = 1;      // 0..3
    UINT doubleClickTime = 500;  // milliseconds
    int mouse[3] = {6, 10, 1};   // two thresholds and the acceleration (0..2)
    int mouseSpeed = 10;         // 1..20
    UINT wheelScrollLines = 3;
    UINT lastFlags = 0;          // fWinIni of the last change
  };
  static Values Get();
  static void Set(const Values& values);
  static void Reset() { Set(Values{}); }

  // Receives every accepted change (not reads), after the store took it: the action, the values
  // it left and a serial that grows with each change, so a receiver can tell the later of two.
  // Called on the changing thread, outside the store's lock. Empty removes the writer.
  using DesktopWriter = std::function<void(UINT action, const Values& values, std::uint64_t serial)>;
  static void SetDesktopWriter(DesktopWriter writer);

  static constexpr UINT kMaxKeyboardSpeed = 31;
  static constexpr UINT kMaxKeyboardDelay = 3;
  static constexpr UINT kMaxDoubleClickTime = 5000;
  static constexpr int kMinMouseSpeed = 1;
  static constexpr int kMaxMouseSpeed = 20;
};

}  // namespace corvane::os

inline constexpr UINT SPI_GETMOUSE = 0x0003;
inline constexpr UINT SPI_SETMOUSE = 0x0004;
inline constexpr UINT SPI_SETKEYBOARDSPEED = 0x000B;
inline constexpr UINT SPI_SETKEYBOARDDELAY = 0x0017;
inline constexpr UINT SPI_SETDOUBLECLICKTIME = 0x0020;
inline constexpr UINT SPI_SETWHEELSCROLLLINES = 0x0069;
inline constexpr UINT SPI_SETMOUSESPEED = 0x0071;
inline constexpr UINT SPIF_UPDATEINIFILE = 0x01;
inline constexpr UINT SPIF_SENDCHANGE = 0x02;

// SPI_SETMOUSESPEED takes the speed as the pointer argument's value; SPI_GETMOUSE and
// SPI_SETMOUSE take an array of three ints. A double-click time of 0 restores 500 ms and longer
// times are cut to 5000 ms, as on the original platform.
BOOL SystemParametersInfoW(UINT action, UINT uiParam, PVOID pvParam, UINT winIni);
