// libFuzzer target: the profile loader and the profile classes over arbitrary file bytes.
#include "tests/fuzz/FuzzProfileJson.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!corvane::fuzz::FuzzProfileJsonOne(data, size)) __builtin_trap();
  return 0;
}
