// libFuzzer target: the recoil editor's load and save over arbitrary bytes as a gun's file.
#include "tests/fuzz/FuzzShootFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!corvane::fuzz::FuzzShootFileOne(data, size)) __builtin_trap();
  return 0;
}
