// libFuzzer target: a profile import over arbitrary bytes, with its check and its invariants.
#include "tests/fuzz/FuzzProfileImport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!corvane::fuzz::FuzzProfileImportOne(data, size)) __builtin_trap();
  return 0;
}
