// libFuzzer target: the macro editor's event file and macro list over arbitrary bytes, in memory;
// one input in kFileRoundTripEvery also goes through the files (each save is synced; the files
// are kept in memory).
#include "tests/fuzz/FuzzMacroFile.h"
#include "tests/fuzz/FuzzProfileScratch.h"
#include "platform/os/DebugOutputSink.h"

#include <atomic>

namespace {

constexpr unsigned kFileRoundTripEvery = 1024;
std::atomic<unsigned> g_inputs{0};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  corvane::fuzz::UseMemoryScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool throughFiles = g_inputs.fetch_add(1) % kFileRoundTripEvery == 0;
  if (!corvane::fuzz::FuzzMacroInMemory(data, size)) __builtin_trap();
  if (throughFiles && !corvane::fuzz::FuzzMacroThroughFiles(data, size)) __builtin_trap();
  // The editor's debugger lines and the windows' notifications go before the input ends, so
  // libFuzzer needs no leak scan of them.
  corvane::os::DebugOutputSink::Clear();
  corvane::fuzz::FuzzMacroInputEnd();
  return 0;
}
