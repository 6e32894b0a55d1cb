#include "TestHttpServer.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvane::http::test {
namespace {

TEST(WinHttpHandles, CallsRefuseWrongHandlesAndStates) {
  HINTERNET session = WinHttpOpen(L"agent", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, nullptr, nullptr, 0);
  ASSERT_NE(session, nullptr);
  HINTERNET connection = WinHttpConnect(session, L"127.0.0.1", 1, 0);
  ASSERT_NE(connection, nullptr);
  HINTERNET request = WinHttpOpenRequest(connection, L"GET", L"/", nullptr, nullptr, nullptr, 0);
  ASSERT_NE(request, nullptr);
  DWORD value = 0;
  DWORD length = sizeof value;

  struct Row {
    const char* name;
    std::function<BOOL()> call;
    DWORD error;
  };
  const Row rows[] = {
      {"null handle", [&] { return static_cast<BOOL>(WinHttpCloseHandle(nullptr)); }, ERROR_INVALID_HANDLE},
      {"session used as request",
       [&] { return static_cast<BOOL>(WinHttpReceiveResponse(session, nullptr)); },
       ERROR_WINHTTP_INCORRECT_HANDLE_TYPE},
      {"connection used as session",
       [&] { return static_cast<BOOL>(WinHttpConnect(connection, L"h", 80, 0) != nullptr); },
       ERROR_WINHTTP_INCORRECT_HANDLE_TYPE},
      {"read before send",
       [&] { return static_cast<BOOL>(WinHttpReadData(request, &value, 4, &length)); },
       ERROR_WINHTTP_INCORRECT_HANDLE_STATE},
      {"receive before send",
       [&] { return static_cast<BOOL>(WinHttpReceiveResponse(request, nullptr)); },
       ERROR_WINHTTP_INCORRECT_HANDLE_STATE},
      {"unknown option",
       [&] { return static_cast<BOOL>(WinHttpSetOption(request, 0x7777, &value, 4)); },
       ERROR_WINHTTP_INVALID_OPTION},
      {"time-out below -1",
       [&] { return static_cast<BOOL>(WinHttpSetTimeouts(session, 0, -2, 0, 0)); },
       ERROR_INVALID_PARAMETER},
      {"timeouts on a connection",
       [&] { return static_cast<BOOL>(WinHttpSetTimeouts(connection, 0, 0, 0, 0)); },
       ERROR_WINHTTP_INCORRECT_HANDLE_TYPE},
      {"header with a bare line feed",
       [&] { return static_cast<BOOL>(WinHttpAddRequestHeaders(request, L"X-A: 1\nHost: evil", -1, 0)); },
       ERROR_WINHTTP_INVALID_HEADER},
      {"header without a colon",
       [&] { return static_cast<BOOL>(WinHttpAddRequestHeaders(request, L"Nonsense\r\n", -1, 0)); },
       ERROR_WINHTTP_INVALID_HEADER},
      {"unsupported header modifier",
       [&] { return static_cast<BOOL>(WinHttpAddRequestHeaders(request, L"X: 1", -1, 0x80000000u)); },
       ERROR_INVALID_PARAMETER},
      {"asynchronous session",
       [&] { return static_cast<BOOL>(WinHttpOpen(L"a", 0, nullptr, nullptr, WINHTTP_FLAG_ASYNC) != nullptr); },
       ERROR_INVALID_PARAMETER},
      {"named proxy without a name",
       [&] { return static_cast<BOOL>(WinHttpOpen(L"a", WINHTTP_ACCESS_TYPE_NAMED_PROXY, nullptr, nullptr, 0) != nullptr); },
       ERROR_INVALID_PARAMETER},
      {"agent with a line break",
       [&] { return static_cast<BOOL>(WinHttpOpen(L"a\r\nX: 1", 0, nullptr, nullptr, 0) != nullptr); },
       ERROR_INVALID_PARAMETER},
      {"host with a port", [&] { return static_cast<BOOL>(WinHttpConnect(session, L"host:80", 80, 0) != nullptr); },
       ERROR_WINHTTP_INVALID_URL},
      {"host with a slash",
       [&] { return static_cast<BOOL>(WinHttpConnect(session, L"evil/host", 80, 0) != nullptr); },
       ERROR_WINHTTP_INVALID_URL},
      {"verb with a space",
       [&] { return static_cast<BOOL>(WinHttpOpenRequest(connection, L"G T", L"/", nullptr, nullptr, nullptr, 0) != nullptr); },
       ERROR_INVALID_PARAMETER},
      {"unknown HTTP version",
       [&] { return static_cast<BOOL>(WinHttpOpenRequest(connection, L"GET", L"/", L"HTTP/2", nullptr, nullptr, 0) != nullptr); },
       ERROR_INVALID_PARAMETER},
      {"non-numeric Content-Length",
       [&] {
         WinHttpAddRequestHeaders(request, L"Content-Length: 1x", -1, 0);
         return WinHttpSendRequest(request, nullptr, 0, nullptr, 0, 0, 0);
       },
       ERROR_WINHTTP_INVALID_HEADER},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetLastError(0);
    EXPECT_FALSE(row.call());
    EXPECT_EQ(GetLastError(), row.error);
  }
  EXPECT_TRUE(WinHttpCloseHandle(request));
  EXPECT_FALSE(WinHttpCloseHandle(request));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_TRUE(WinHttpCloseHandle(connection));
  EXPECT_TRUE(WinHttpCloseHandle(session));
}

}  // namespace
}  // namespace corvane::http::test
