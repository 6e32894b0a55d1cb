// libFuzzer target: the update reply parse and the judgement the update check makes of it.
#include "tests/fuzz/FuzzUpdateReply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!corvane::fuzz::FuzzUpdateReplyOne(data, size)) __builtin_trap();
  return 0;
}
