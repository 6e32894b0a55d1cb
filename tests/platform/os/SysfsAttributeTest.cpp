/*
 * Checks the helpers that read short attribute files and turn their text into numbers. A file is
 * read up to a bound, trailing white space is trimmed in a separate step, and the parser takes
 * only text made up wholly of digits in the given base.
 */
#include "platform/os/SysfsAttribute.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <optional>

namespace {

using corvane::os::ParseUnsigned;

// Kernel numbers become device paths and record fields: anything but a plain number is refused.
TEST(SysfsAttribute, NumbersAreTakenOnlyWhole) {
  struct Row {
    const char* text;
    int base;
    unsigned max;
    std::optional<unsigned> value;
  };
  // The maximum is inclusive: FFFF passes and 10000 does not. 4294967296 is one more than a 32-bit
  // UINT_MAX and must be refused, not wrapped to 0.
  const Row rows[] = {
      {"1a2c", 16, 0xFFFF, 0x1A2C}, {"FFFF", 16, 0xFFFF, 0xFFFF}, {"10000", 16, 0xFFFF, std::nullopt},
      {"42", 10, 255, 42u},         {"", 10, 255, std::nullopt},  {"+1", 10, 255, std::nullopt},
      {"-1", 10, 255, std::nullopt}, {"0x10", 16, 0xFFFF, std::nullopt}, {"12 ", 10, 255, std::nullopt},
      {" 12", 10, 255, std::nullopt}, {"4294967296", 10, UINT_MAX, std::nullopt}, {"7/", 10, 255, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(ParseUnsigned(row.text, row.base, row.max), row.value);
  }
}

TEST(SysfsAttribute, AFileIsReadWithinItsBoundAndItsValueEndTrimmed) {
  const std::string path = ::testing::TempDir() + "sysfs-attribute";
  std::ofstream(path, std::ios::binary) << "0003 \r\n";
  // The extra character lets a caller tell a file that is too long from one that just fits.
  EXPECT_EQ(corvane::os::ReadSmallFile(path, 3), std::optional<std::string>("0003"));  // one past the bound
  EXPECT_EQ(corvane::os::TrimValueEnd(*corvane::os::ReadSmallFile(path, 64)), "0003");
  std::remove(path.c_str());
  // A missing file gives no value at all, which keeps it apart from an empty one.
  EXPECT_EQ(corvane::os::ReadSmallFile(path, 64), std::nullopt);
}

}  // namespace
