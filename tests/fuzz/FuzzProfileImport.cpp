// libFuzzer target: a profile import over arbitrary bytes, with its check and its invariants.
#include "tests/fuzz/FuzzProfileImport.h"
#include "tests/fuzz/FuzzProfileScratch.h"
#include "platform/os/DebugOutputSink.h"

// Every accepted import writes and syncs its profile file and the list, so its folder is kept
// in memory.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  corvane::fuzz::UseMemoryScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!corvane::fuzz::FuzzProfileImportOne(data, size)) __builtin_trap();
  // Freed within the input, so libFuzzer needs no leak scan of the whole heap.
  corvane::os::DebugOutputSink::Clear();
  return 0;
}
