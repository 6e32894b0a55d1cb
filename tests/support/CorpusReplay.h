#pragma once
// Runs a fuzz target's seed corpus (tests/fuzz/corpus/<name>), and every input the target once
// crashed on, through the entry point the fuzzer drives: each input it refuses is a failure.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace corvane::test {

inline std::filesystem::path CorpusFolder(const std::string& name) {
  // Not from __FILE__: a compiler cache may make it relative to the build folder.
  return std::filesystem::path(CORVANE_SOURCE_DIR) / "tests" / "fuzz" / "corpus" / name;
}

inline std::string CorpusBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <typename Run>
bool RunOnBytes(const std::string& bytes, Run run) {
  return run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Every file of the corpus, in name order; at least minSeeds of them must be there.
template <typename Run>
void ReplayCorpus(const std::string& name, std::size_t minSeeds, Run run) {
  const std::filesystem::path folder = CorpusFolder(name);
  std::vector<std::filesystem::path> seeds;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.is_regular_file()) seeds.push_back(entry.path());
  }
  std::sort(seeds.begin(), seeds.end());
  ASSERT_GE(seeds.size(), minSeeds) << "corpus missing at " << folder;
  for (const auto& seed : seeds) {
    SCOPED_TRACE(seed.filename().string());
    EXPECT_TRUE(RunOnBytes(CorpusBytes(seed), run));
  }
}

}  // namespace corvane::test
