// libFuzzer target: the profile loader and one profile class (the last byte picks it) over
// arbitrary bytes, in memory;
// one input in kFileRoundTripEvery also goes through files written and saved (each write is
// synced, so these few cost as much as all the rest on a disk; the files are kept in memory).
#include "tests/fuzz/FuzzProfileJson.h"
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
  const unsigned classes = corvane::fuzz::FuzzProfileClassOf(data, size);
  if (!corvane::fuzz::FuzzProfileJsonRun(data, size, false, classes)) __builtin_trap();
  if (throughFiles && !corvane::fuzz::FuzzProfileJsonRun(data, size, true, classes)) __builtin_trap();
  // The loader's debugger lines go before the input ends: an input that frees what it allocated
  // spares libFuzzer a leak scan of the whole heap.
  corvane::os::DebugOutputSink::Clear();
  return 0;
}
