// libFuzzer target: the macro editor's event file and macro list over arbitrary bytes.
#include "tests/fuzz/FuzzMacroFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!corvane::fuzz::FuzzMacroFileOne(data, size)) __builtin_trap();
  return 0;
}
