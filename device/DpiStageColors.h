#pragma once
// The 16 colours a DPI stage can show, by the colour index the mouse's sensor stores. Box n of
// the DPI colour dialog shows colour n.

#include <array>
#include <cstdint>

struct DpiStageColor {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
};

inline constexpr std::array<DpiStageColor, 16> kDpiStageColors = {{
    {255, 0, 0},     {255, 128, 0},   {255, 255, 0},   {128, 255, 0},   {0, 255, 0},     {0, 255, 128},
    {0, 255, 255},   {0, 128, 255},   {0, 0, 255},     {128, 0, 255},   {255, 0, 255},   {255, 0, 128},
    {255, 128, 128}, {128, 255, 128}, {128, 128, 255}, {255, 255, 255},
}};
