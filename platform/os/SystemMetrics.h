#pragma once
// Screen metrics (GetSystemMetrics). The window host or a test sets the primary screen's size;
// until then it is 1920 x 1080. Safe from any thread.

#include "platform/os/Win32Types.h"

namespace corvane::os {

class SystemMetrics {
public:
  static constexpr int kDefaultWidth = 1920;
  static constexpr int kDefaultHeight = 1080;
  // Sizes below 1 are refused and leave the size as it was.
  static bool SetScreenSize(int width, int height);
  static void Reset();
};

}  // namespace corvane::os

inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;

// 0 for metrics this layer does not know, as on the original platform.
int GetSystemMetrics(int index);
