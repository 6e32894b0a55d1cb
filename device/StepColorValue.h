#pragma once
// Byte helpers of the light ramps. Pure.

#include <cstddef>
#include <cstdint>

// Steps value up or down by step with 8-bit wrap: up past the limit gives 0, down below 0
// continues at limit - step.
std::uint8_t StepColorValue(bool up, std::uint8_t limit, std::uint8_t value, std::uint8_t step);
void ZeroBytes(std::uint8_t* buffer, std::size_t count);
