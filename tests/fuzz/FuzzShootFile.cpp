// libFuzzer target: the recoil editor's load and save over arbitrary bytes as a gun's file, in
// memory; now and then also through the file.
#include "tests/fuzz/FuzzShootFile.h"
#include "tests/fuzz/FuzzProfileScratch.h"
#include "platform/os/DebugOutputSink.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  corvane::fuzz::UseMemoryScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool throughFiles = corvane::fuzz::FuzzThroughFilesThisInput();
  if (!corvane::fuzz::FuzzShootInMemory(data, size)) __builtin_trap();
  if (throughFiles && !corvane::fuzz::FuzzShootThroughFiles(data, size)) __builtin_trap();
  // The editor's debugger lines and the window's notifications go before the input ends, so
  // libFuzzer needs no leak scan of them.
  corvane::os::DebugOutputSink::Clear();
  corvane::fuzz::FuzzShoot().ui.ClearNotifications();
  return 0;
}
