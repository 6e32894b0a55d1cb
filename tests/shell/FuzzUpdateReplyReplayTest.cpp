// Runs the update reply fuzz target's seeds, and every input it once crashed on, through the
// same entry point the fuzzer drives.
#include "tests/fuzz/FuzzUpdateReply.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

TEST(FuzzCorpusReplay, UpdateReplySeeds) {
  const std::filesystem::path folder = std::filesystem::path(CORVANE_SOURCE_DIR) / "tests/fuzz/corpus/FuzzUpdateReply";
  std::vector<std::filesystem::path> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) seeds.push_back(entry.path());
  std::sort(seeds.begin(), seeds.end());
  ASSERT_GE(seeds.size(), 5u);
  for (const auto& seed : seeds) {
    SCOPED_TRACE(seed.filename().string());
    std::ifstream in(seed, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(corvane::fuzz::FuzzUpdateReplyOne(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  }
}

}  // namespace
