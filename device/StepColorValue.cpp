/*
 * Steps a byte up or down within a limit, and clears byte buffers.
 */
#include "device/StepColorValue.h"

#include <cstring>

std::uint8_t StepColorValue(bool up, std::uint8_t limit, std::uint8_t value, std::uint8_t step) {
  if (up) {
    const auto v = static_cast<std::uint8_t>(value + step);
    return v < limit ? v : 0;
  }
  // With limit 100, value 3 and step 5 the subtraction wraps to 254, so the result is 95.
  const auto v = static_cast<std::uint8_t>(value - step);
  return v < limit ? v : static_cast<std::uint8_t>(limit - step);
}

void ZeroBytes(std::uint8_t* buffer, std::size_t count) {
  if (buffer != nullptr && count != 0) std::memset(buffer, 0, count);
}
