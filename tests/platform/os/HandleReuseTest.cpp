#include "platform/os/Event.h"
#include "platform/os/HandleTable.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// A stale handle kept in a record must not name a new, unrelated object soon after it was closed.
TEST(HandleTable, ClosedHandleValuesAreNotReusedAtOnce) {
  std::set<HANDLE> closed;
  for (int i = 0; i < 64; ++i) {
    HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    closed.insert(h);
    CloseHandle(h);
  }
  std::vector<HANDLE> fresh;
  for (int i = 0; i < 64; ++i) {
    HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(closed.count(h), 0u);
    fresh.push_back(h);
  }
  for (HANDLE h : fresh) CloseHandle(h);
}

}  // namespace
