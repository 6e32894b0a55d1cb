// Runs the macro file fuzzer's seeds, and every input it once crashed on, through its entry point.
#include "tests/fuzz/FuzzMacroFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

TEST(FuzzMacroFileReplay, SeedsAndTheHostileTable) {
  const std::filesystem::path folder = std::filesystem::path(CORVANE_SOURCE_DIR) / "tests/fuzz/corpus/FuzzMacroFile";
  std::vector<std::filesystem::path> seeds;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.is_regular_file()) seeds.push_back(entry.path());
  std::sort(seeds.begin(), seeds.end());
  ASSERT_GE(seeds.size(), 10u) << "corpus missing at " << folder;
  for (const auto& seed : seeds) {
    SCOPED_TRACE(seed.filename().string());
    std::ifstream in(seed, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(corvane::fuzz::FuzzMacroFileOne(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  }
  // Inputs no file holds: empty, a zero byte inside, past the size limit.
  const std::string inline_rows[] = {"", std::string("{\"Events\":[]}\0junk", 18), std::string((8u << 20) + 1, ' ')};
  for (const std::string& bytes : inline_rows) {
    SCOPED_TRACE(bytes.size());
    EXPECT_TRUE(corvane::fuzz::FuzzMacroFileOne(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  }
  std::filesystem::remove_all(corvane::fuzz::FuzzMacro().folder, ec);
}

}  // namespace
