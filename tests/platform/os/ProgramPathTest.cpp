/*
 * Tests how the program's own path is found, overridden for tests and copied into a caller's
 * buffer. The override is shared by the whole process, so the fixture clears it after each test by
 * setting an empty path.
 */
#include "platform/os/ProgramPath.h"

#include "platform/os/LastError.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace corvane::os {
namespace {

class ProgramPathTest : public ::testing::Test {
protected:
  ~ProgramPathTest() override { ProgramPath::SetFileForTesting({}); }
};

TEST_F(ProgramPathTest, ReportsTheRunningExecutable) {
  std::string file = ProgramPath::File();
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file[0], '/');
  EXPECT_EQ(file, std::filesystem::read_symlink("/proc/self/exe").string());
  // The folder keeps its trailing slash.
  EXPECT_EQ(ProgramPath::Folder(), file.substr(0, file.rfind('/') + 1));
}

TEST_F(ProgramPathTest, OverrideMovesTheProgramAndRelativeOverridesAreIgnored) {
  ProgramPath::SetFileForTesting("/opt/corvane/bin/Corvane");
  EXPECT_EQ(ProgramPath::Folder(), "/opt/corvane/bin/");
  ProgramPath::SetFileForTesting("relative/Corvane");
  EXPECT_NE(ProgramPath::File(), "relative/Corvane");
}

// The path has 20 characters and needs 21 places with its terminator. Sizes 20 and 21 both return
// 20, so only the last error tells a cut path from a complete one.
TEST_F(ProgramPathTest, ModuleFileNameCutsLongPathsAndTerminatesThem) {
  ProgramPath::SetFileForTesting("/opt/corvane/Corvane");
  const std::wstring full = L"/opt/corvane/Corvane";
  struct Row {
    const char* name;
    DWORD size;
    DWORD result;
    DWORD error;
    std::wstring text;
  } rows[] = {
      {"one short", 20, 20, ERROR_INSUFFICIENT_BUFFER, full.substr(0, 19)},
      {"exact", 21, 20, ERROR_SUCCESS, full},
      {"roomy", 260, 20, ERROR_SUCCESS, full},
      {"single", 1, 1, ERROR_INSUFFICIENT_BUFFER, L""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Four spare characters follow the stated size, so a write past it changes a '#'.
    std::wstring buffer(row.size + 4, L'#');
    // Starts nonzero so that the rows expecting ERROR_SUCCESS prove the call resets the error
    // itself.
    SetLastError(12345);
    EXPECT_EQ(GetModuleFileNameW(nullptr, buffer.data(), row.size), row.result);
    EXPECT_EQ(GetLastError(), row.error);
    EXPECT_EQ(buffer.c_str(), row.text);
    EXPECT_EQ(buffer[row.size], L'#') << "wrote past the buffer";
  }
  wchar_t buffer[8];
  EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(0x10000), buffer, 8), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

}  // namespace
}  // namespace corvane::os
