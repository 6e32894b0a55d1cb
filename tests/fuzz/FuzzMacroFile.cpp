// libFuzzer target: the macro editor's event file and macro list over arbitrary bytes, in memory;
// now and then also through the files.
#include "tests/fuzz/FuzzMacroFile.h"
#include "tests/fuzz/FuzzProfileScratch.h"
#include "platform/os/DebugOutputSink.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  corvane::fuzz::UseMemoryScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool throughFiles = corvane::fuzz::FuzzThroughFilesThisInput();
  if (!corvane::fuzz::FuzzMacroInMemory(data, size)) __builtin_trap();
  if (throughFiles && !corvane::fuzz::FuzzMacroThroughFiles(data, size)) __builtin_trap();
  // The editor's debugger lines and the windows' notifications go before the input ends, so
  // libFuzzer needs no leak scan of them.
  corvane::os::DebugOutputSink::Clear();
  corvane::fuzz::FuzzMacroInputEnd();
  return 0;
}
