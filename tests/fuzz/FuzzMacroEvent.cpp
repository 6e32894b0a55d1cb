// libFuzzer target: the macro file parser and ParseMacroEvent over arbitrary bytes.
#include "tests/fuzz/FuzzMacroEvent.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!corvane::fuzz::FuzzMacroEventOne(data, size)) __builtin_trap();
  return 0;
}
