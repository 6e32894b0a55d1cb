#pragma once
// The 16 colours a DPI stage can show, by the colour index the mouse's sensor stores. Box n of
// the DPI colour dialog shows colour n.

#include <array>
#include <cstddef>
#include <cstdint>

struct DpiStageColor {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
};

inline constexpr int kDpiStageColorCount = 16;

inline constexpr std::array<DpiStageColor, kDpiStageColorCount> kDpiStageColors = {{
    {255, 0, 0},     {255, 128, 0},   {255, 255, 0},   {128, 255, 0},   {0, 255, 0},     {0, 255, 128},
    {0, 255, 255},   {0, 128, 255},   {0, 0, 255},     {128, 0, 255},   {255, 0, 255},   {255, 0, 128},
    {255, 128, 128}, {128, 255, 128}, {128, 128, 255}, {255, 255, 255},
}};

// Colour n as an opaque 0xAARRGGBB value, as controls paint it.
constexpr std::uint32_t DpiStageColorArgb(std::size_t n) {
  const DpiStageColor& c = kDpiStageColors[n];
  return 0xFF000000u | (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue;
}
