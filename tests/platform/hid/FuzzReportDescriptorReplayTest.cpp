// Runs the report descriptor fuzz target over its seed corpus, with its checks.

#include "tests/fuzz/FuzzReportDescriptor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

TEST(FuzzReportDescriptor, ReplaysTheCorpus) {
  const std::filesystem::path corpus = CORVANE_REPORT_DESCRIPTOR_CORPUS;
  ASSERT_TRUE(std::filesystem::is_directory(corpus)) << corpus;
  std::size_t inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The parsed layout keeps the parser's limits and no decode reads past its report.
    EXPECT_TRUE(corvane::fuzz::FuzzReportDescriptorOne(bytes.data(), bytes.size()));
    ++inputs;
  }
  EXPECT_GT(inputs, 0u);
}

}  // namespace
