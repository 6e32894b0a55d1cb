// Runs the profile import fuzz target over its seed corpus, with its checks.

#include "tests/fuzz/FuzzProfileImport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

TEST(FuzzProfileImportReplayTest, EverySeedKeepsRowsEntriesAndFilesAgreeing) {
  const std::filesystem::path corpus = std::filesystem::path(CORVANE_SOURCE_DIR) / "tests/fuzz/corpus/FuzzProfileImport";
  ASSERT_TRUE(std::filesystem::is_directory(corpus)) << corpus;
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(corvane::fuzz::FuzzProfileImportOne(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))
        << entry.path();
    ++seeds;
  }
  corvane::fuzz::FuzzProfileImportEnd();
  EXPECT_LT(0, seeds);
}
