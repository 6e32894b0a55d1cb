/*
 * Checks that GetVersionExW fills a version record whose size field is right and refuses a wrong
 * size or a null pointer.
 */
#include "platform/os/SystemVersion.h"

#include "platform/os/LastError.h"

#include <gtest/gtest.h>

TEST(SystemVersion, ReportsAVersionAboveFivePointTwo) {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  // Starts non-empty, so the terminator checked below must come from the call.
  info.szCSDVersion[0] = L'x';
  ASSERT_TRUE(GetVersionExW(&info));
  EXPECT_TRUE(info.dwMajorVersion > 5 || (info.dwMajorVersion == 5 && info.dwMinorVersion > 2));
  EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(info.szCSDVersion[0], L'\0');
}

TEST(SystemVersion, RefusesAWrongRecordSize) {
  OSVERSIONINFOW info{};
  // One byte short is enough to be refused.
  info.dwOSVersionInfoSize = sizeof info - 1;
  EXPECT_FALSE(GetVersionExW(&info));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(info.dwMajorVersion, 0u);
  EXPECT_FALSE(GetVersionExW(nullptr));
}
