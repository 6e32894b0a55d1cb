#pragma once
// The system-wide keyboard and pointer settings the keyboard and mouse pages change. The four
// direct setters run on the UI thread; pointer speed and wheel lines are applied by a short
// thread each, which reads the value handed over in its atomic byte when it runs.

#include "platform/os/Win32Types.h"

#include <atomic>
#include <cstdint>

// Pointer speed to apply, 1 ... 20 once applied.
extern std::atomic<std::uint8_t> MouseSpeedValue;
// Wheel lines to apply; 255 scrolls by page.
extern std::atomic<std::uint8_t> WheelScrollLinesValue;

BOOL SetKeyboardSpeed(UINT speed);
BOOL SetKeyboardDelay(UINT delay);
BOOL SetDoubleClickTime(UINT timeMs);
// 0 or 1 sets the acceleration and keeps the thresholds; any other value writes nothing.
BOOL SetPointerPrecision(int flag);

DWORD MouseSpeedThread(LPVOID unused);
DWORD WheelScrollLinesThread(LPVOID unused);

// Starts one of the two threads and lets go of its handle at once; false when it did not start.
bool StartSettingThread(DWORD (*proc)(LPVOID));
