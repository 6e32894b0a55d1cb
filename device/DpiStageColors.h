#pragma once
// The colours a mouse's DPI stage can take, by the colour index the sensor is sent. The colour
// dialog shows box n in colour n.

#include <array>
#include <cstdint>

inline constexpr int kDpiStageColorCount = 16;

// 0xAARRGGBB, alpha always 0xFF.
inline constexpr std::array<std::uint32_t, kDpiStageColorCount> kDpiStageColors = {
    0xFFFF0000u,  // 0 red
    0xFF00FF00u,  // 1 green
    0xFF0000FFu,  // 2 blue
    0xFFFFFF00u,  // 3 yellow
    0xFFFF00FFu,  // 4 magenta
    0xFF00FFFFu,  // 5 cyan
    0xFFFFFFFFu,  // 6 white
    0xFFFF8000u,  // 7 orange
    0xFF8000FFu,  // 8 violet
    0xFF80FF00u,  // 9 lime
    0xFF0080FFu,  // 10 azure
    0xFFFF0080u,  // 11 rose
    0xFF00FF80u,  // 12 spring green
    0xFFFF8080u,  // 13 salmon
    0xFF8080FFu,  // 14 lavender
    0xFFFFC040u,  // 15 amber
};
