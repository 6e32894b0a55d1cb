// libFuzzer target: the profile loader and one profile class (the last byte picks it) over
// arbitrary bytes, in memory; now and then also through files written and saved.
#include "tests/fuzz/FuzzProfileJson.h"
#include "tests/fuzz/FuzzProfileScratch.h"
#include "platform/os/DebugOutputSink.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  corvane::fuzz::UseMemoryScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool throughFiles = corvane::fuzz::FuzzThroughFilesThisInput();
  const unsigned classes = corvane::fuzz::FuzzProfileClassOf(data, size);
  if (!corvane::fuzz::FuzzProfileJsonRun(data, size, false, classes)) __builtin_trap();
  if (throughFiles && !corvane::fuzz::FuzzProfileJsonRun(data, size, true, classes)) __builtin_trap();
  // The loader's debugger lines go before the input ends: an input that frees what it allocated
  // spares libFuzzer a leak scan of the whole heap.
  corvane::os::DebugOutputSink::Clear();
  return 0;
}
