// Runs the fuzz targets' seed corpus, and every input a fuzzer once crashed on, through the same
// entry points the fuzzers drive.
#include "tests/fuzz/FuzzMacroEvent.h"
#include "tests/fuzz/FuzzProfileJson.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::filesystem::path CorpusFolder(const std::string& target) {
  return std::filesystem::path(CORVANE_SOURCE_DIR) / "tests" / "fuzz" / "corpus" / target;
}

std::vector<std::filesystem::path> Seeds(const std::string& target) {
  std::vector<std::filesystem::path> seeds;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(CorpusFolder(target), ec)) {
    if (entry.is_regular_file()) seeds.push_back(entry.path());
  }
  std::sort(seeds.begin(), seeds.end());
  return seeds;
}

std::string Bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <typename Run>
void Replay(const std::string& target, Run run) {
  const std::vector<std::filesystem::path> seeds = Seeds(target);
  ASSERT_GE(seeds.size(), 5u) << "corpus missing at " << CorpusFolder(target);
  for (const auto& seed : seeds) {
    SCOPED_TRACE(seed.filename().string());
    const std::string bytes = Bytes(seed);
    EXPECT_TRUE(run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  }
}

}  // namespace

TEST(FuzzCorpusReplay, ProfileJsonSeeds) {
  Replay("FuzzProfileJson", corvane::fuzz::FuzzProfileJsonOne);
  std::error_code ec;
  std::filesystem::remove_all(corvane::fuzz::FuzzProfileFolder(), ec);
}

TEST(FuzzCorpusReplay, MacroEventSeeds) { Replay("FuzzMacroEvent", corvane::fuzz::FuzzMacroEventOne); }
