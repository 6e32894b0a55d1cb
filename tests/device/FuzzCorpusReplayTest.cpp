// Runs the fuzz targets' seed corpus, and every input a fuzzer once crashed on, through the same
// entry points the fuzzers drive.
#include "tests/fuzz/FuzzMacroEvent.h"
#include "tests/fuzz/FuzzProfileJson.h"
#include "tests/support/CorpusReplay.h"

#include <filesystem>
#include <system_error>

TEST(FuzzCorpusReplay, ProfileJsonSeeds) {
  corvane::test::ReplayCorpus("FuzzProfileJson", 5, corvane::fuzz::FuzzProfileJsonOne);
  std::error_code ec;
  std::filesystem::remove_all(corvane::fuzz::FuzzProfileFolder(), ec);
}

TEST(FuzzCorpusReplay, MacroEventSeeds) {
  corvane::test::ReplayCorpus("FuzzMacroEvent", 5, corvane::fuzz::FuzzMacroEventOne);
}
