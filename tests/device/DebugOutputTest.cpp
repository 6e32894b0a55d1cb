/*
 * Sends a literal, a std::wstring and a null pointer through DebugOutput and reads them back from
 * the shared sink, cleared first so earlier lines don't count.
 */
#include "device/DebugOutput.h"

#include "platform/os/DebugOutputSink.h"

#include <gtest/gtest.h>

using corvane::os::DebugOutputSink;

TEST(DebugOutput, PassesTheLineUnchanged) {
  DebugOutputSink::Clear();
  DebugOutput(L"readjsonFile 错误吗：：2\n");
  DebugOutput(std::wstring(L"second"));
  DebugOutput(static_cast<const wchar_t*>(nullptr));
  const std::vector<std::wstring> lines = DebugOutputSink::Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], L"readjsonFile 错误吗：：2\n");
  EXPECT_EQ(lines[1], L"second");
  EXPECT_EQ(lines[2], L"");
}
