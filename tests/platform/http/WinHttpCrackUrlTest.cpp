#include "platform/http/WinHttp.h"
#include "platform/os/LastError.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Cracked {
  std::wstring scheme, host, user, password, path, extra;
  INTERNET_SCHEME nScheme = 0;
  INTERNET_PORT port = 0;
};

// Cracks into buffers of the given size; returns the error (0 on success).
DWORD Crack(const wchar_t* url, DWORD flags, Cracked* out, DWORD bufferChars = 512) {
  std::wstring scheme(bufferChars, L'\0'), host(bufferChars, L'\0'), user(bufferChars, L'\0'),
      password(bufferChars, L'\0'), path(bufferChars, L'\0'), extra(bufferChars, L'\0');
  URL_COMPONENTS c{};
  c.dwStructSize = sizeof c;
  c.lpszScheme = scheme.data();
  c.dwSchemeLength = bufferChars;
  c.lpszHostName = host.data();
  c.dwHostNameLength = bufferChars;
  c.lpszUserName = user.data();
  c.dwUserNameLength = bufferChars;
  c.lpszPassword = password.data();
  c.dwPasswordLength = bufferChars;
  c.lpszUrlPath = path.data();
  c.dwUrlPathLength = bufferChars;
  c.lpszExtraInfo = extra.data();
  c.dwExtraInfoLength = bufferChars;
  if (!WinHttpCrackUrl(url, 0, flags, &c)) return GetLastError();
  *out = {scheme.c_str(), host.c_str(), user.c_str(), password.c_str(), path.c_str(), extra.c_str(), c.nScheme, c.nPort};
  return 0;
}

TEST(WinHttpCrackUrl, SplitsHttpAndHttpsUrls) {
  struct Row {
    const wchar_t* url;
    DWORD flags;
    DWORD error;
    Cracked expected;
  };
  const Row rows[] = {
      {L"ftp://host/file", 0, ERROR_WINHTTP_UNRECOGNIZED_SCHEME, {}},
      {L"no scheme at all", 0, ERROR_WINHTTP_UNRECOGNIZED_SCHEME, {}},
      {L"http:///path", 0, ERROR_WINHTTP_INVALID_URL, {}},
      {L"http://host:0/", 0, ERROR_WINHTTP_INVALID_URL, {}},
      {L"http://host:65536/", 0, ERROR_WINHTTP_INVALID_URL, {}},
      {L"http://host:8x/", 0, ERROR_WINHTTP_INVALID_URL, {}},
      {L"http://ho st/", 0, ERROR_WINHTTP_INVALID_URL, {}},
      {L"http://update.example.com/api/updates", 0, 0,
       {L"http", L"update.example.com", L"", L"", L"/api/updates", L"", INTERNET_SCHEME_HTTP, 80}},
      {L"HTTPS://files.example.com/fw/m1.exe?sig=1#top", 0, 0,
       {L"HTTPS", L"files.example.com", L"", L"", L"/fw/m1.exe", L"?sig=1#top", INTERNET_SCHEME_HTTPS, 443}},
      {L"http://me:pw@127.0.0.1:8080", 0, 0,
       {L"http", L"127.0.0.1", L"me", L"pw", L"", L"", INTERNET_SCHEME_HTTP, 8080}},
      {L"http://[::1]:81/a", 0, 0, {L"http", L"[::1]", L"", L"", L"/a", L"", INTERNET_SCHEME_HTTP, 81}},
      {L"http://h/new file\u00e9.exe?q=a b", ICU_ESCAPE, 0,
       {L"http", L"h", L"", L"", L"/new%20file%C3%A9.exe", L"?q=a%20b", INTERNET_SCHEME_HTTP, 80}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.url);
    Cracked got;
    ASSERT_EQ(Crack(row.url, row.flags, &got), row.error);
    if (row.error != 0) continue;
    EXPECT_EQ(got.scheme, row.expected.scheme);
    EXPECT_EQ(got.host, row.expected.host);
    EXPECT_EQ(got.user, row.expected.user);
    EXPECT_EQ(got.password, row.expected.password);
    EXPECT_EQ(got.path, row.expected.path);
    EXPECT_EQ(got.extra, row.expected.extra);
    EXPECT_EQ(got.nScheme, row.expected.nScheme);
    EXPECT_EQ(got.port, row.expected.port);
  }
}

TEST(WinHttpCrackUrl, SmallBufferReportsTheLengthNeeded) {
  wchar_t host[4] = {};
  URL_COMPONENTS c{};
  c.dwStructSize = sizeof c;
  c.lpszHostName = host;
  c.dwHostNameLength = 4;
  EXPECT_FALSE(WinHttpCrackUrl(L"http://host.example/", 0, 0, &c));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(c.dwHostNameLength, 13u);
  EXPECT_EQ(host[0], L'\0');  // nothing written past or into a buffer that is too small
}

TEST(WinHttpCrackUrl, NullBuffersWithLengthPointIntoTheUrl) {
  const wchar_t* url = L"http://host.example:81/path?x";
  URL_COMPONENTS c{};
  c.dwStructSize = sizeof c;
  c.dwHostNameLength = 1;
  c.dwUrlPathLength = 1;
  ASSERT_TRUE(WinHttpCrackUrl(url, 0, 0, &c));
  EXPECT_EQ(std::wstring(c.lpszHostName, c.dwHostNameLength), L"host.example");
  EXPECT_EQ(c.lpszHostName, url + 7);
  EXPECT_EQ(std::wstring(c.lpszUrlPath, c.dwUrlPathLength), L"/path");
  EXPECT_EQ(c.lpszScheme, nullptr);  // not asked for
  EXPECT_EQ(c.nPort, 81);
}

TEST(WinHttpCrackUrl, RefusesBadArguments) {
  URL_COMPONENTS c{};
  c.dwStructSize = sizeof c - 1;
  EXPECT_FALSE(WinHttpCrackUrl(L"http://h/", 0, 0, &c));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  c.dwStructSize = sizeof c;
  EXPECT_FALSE(WinHttpCrackUrl(nullptr, 0, 0, &c));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(WinHttpCrackUrl(L"http://h/", 0, 0x1, &c));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
