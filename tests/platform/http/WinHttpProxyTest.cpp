#include "TestHttpServer.h"

#include "platform/http/ProxyList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace corvane::http::test {
namespace {

class ScopedEnvironment {
public:
  ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"}) {
      const char* old = std::getenv(name);
      m_saved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
      unsetenv(name);
    }
    for (const auto& [name, value] : values) setenv(name, value, 1);
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : m_saved) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }

private:
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

struct IeConfig {
  BOOL ok = FALSE;
  BOOL autoDetect = TRUE;
  std::wstring autoConfigUrl, proxy, bypass;
  bool nullProxy = false;
};

IeConfig ReadIeConfig() {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  IeConfig result;
  result.ok = WinHttpGetIEProxyConfigForCurrentUser(&config);
  result.autoDetect = config.fAutoDetect;
  result.nullProxy = config.lpszProxy == nullptr;
  if (config.lpszAutoConfigUrl != nullptr) result.autoConfigUrl = config.lpszAutoConfigUrl;
  if (config.lpszProxy != nullptr) result.proxy = config.lpszProxy;
  if (config.lpszProxyBypass != nullptr) result.bypass = config.lpszProxyBypass;
  GlobalFree(config.lpszAutoConfigUrl);
  GlobalFree(config.lpszProxy);
  GlobalFree(config.lpszProxyBypass);
  return result;
}

TEST(WinHttpProxy, UserSettingsComeFromTheEnvironmentWithoutCredentials) {
  {
    ScopedEnvironment env({});
    const IeConfig config = ReadIeConfig();
    EXPECT_TRUE(config.ok);
    EXPECT_FALSE(config.autoDetect);
    EXPECT_TRUE(config.nullProxy);
  }
  {
    ScopedEnvironment env({{"http_proxy", "http://user:secret@proxy.example:3128/"},
                           {"HTTPS_PROXY", "proxy2.example:8443"},
                           {"no_proxy", "localhost, .corp.example"}});
    const IeConfig config = ReadIeConfig();
    EXPECT_TRUE(config.ok);
    EXPECT_EQ(config.proxy, L"http=proxy.example:3128;https=proxy2.example:8443");
    EXPECT_EQ(config.proxy.find(L"secret"), std::wstring::npos);
    EXPECT_EQ(config.bypass, L"localhost;*.corp.example");
    EXPECT_TRUE(config.autoConfigUrl.empty());
  }
}

TEST(WinHttpProxy, AutomaticDiscoveryFailsCleanly) {
  HINTERNET session = WinHttpOpen(L"t", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, nullptr, nullptr, 0);
  WINHTTP_AUTOPROXY_OPTIONS options{};
  options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT | WINHTTP_AUTOPROXY_CONFIG_URL;
  options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP;
  options.lpszAutoConfigUrl = L"http://wpad.example/proxy.pac";
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info{};
  EXPECT_FALSE(WinHttpGetProxyForUrl(session, L"http://update.example/api/updates", &options, &info));
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_AUTODETECTION_FAILED);
  EXPECT_EQ(info.lpszProxy, nullptr);
  WinHttpCloseHandle(session);
}

TEST(ProxyList, ChoosesTheEntryForTheSchemeAndHonoursTheBypassList) {
  struct Row {
    const char* name;
    std::wstring proxy, bypass;
    bool secure;
    const char* host;
    std::string expected;
  };
  const Row rows[] = {
      {"plain entry", L"proxy:3128", L"", false, "a.example", "http://proxy:3128"},
      {"default port", L"http://proxy", L"", true, "a.example", "http://proxy:80"},
      {"per scheme", L"http=p1:1;https=p2:2", L"", true, "a.example", "http://p2:2"},
      {"no entry for the scheme goes direct", L"https=p2:2", L"", false, "a.example", ""},
      {"<local> bypasses dotless hosts", L"proxy:1", L"<local>", false, "intranet", ""},
      {"<local> keeps dotted hosts", L"proxy:1", L"<local>", false, "a.example", "http://proxy:1"},
      {"wildcard bypass", L"proxy:1", L"*.corp.example;other", false, "Build.CORP.example", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ProxySettings settings{WINHTTP_ACCESS_TYPE_NAMED_PROXY, row.proxy, row.bypass};
    EXPECT_EQ(ProxyUrlFor(settings, row.secure, row.host), row.expected);
  }
  EXPECT_FALSE(IsValidProxyList(L"socks5://p:1"));
  EXPECT_FALSE(IsValidProxyList(L"p:99999"));
  EXPECT_FALSE(IsValidProxyList(L"user@p:1"));
  EXPECT_FALSE(IsValidProxyList(L""));
  EXPECT_TRUE(IsValidProxyList(L"http=p:1 https=q:2"));
}

// The update client's retry: the direct send fails, the same request goes again through the
// named proxy, which receives the absolute URL and the proxy credentials.
TEST(WinHttpProxy, SendFailsDirectThenSucceedsThroughNamedProxy) {
  TestHttpServer proxy;
  std::mutex mutex;
  std::string target, authorization;
  proxy.Server().Post(".*", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    target = req.target;
    authorization = req.get_header_value("Proxy-Authorization");
    res.set_content("{\"name\":\"via proxy\"}", "application/json");
  });
  ASSERT_GT(proxy.Start(), 0);
  RefusingPort origin;
  Exchange x(origin.Port(), L"POST", L"/api/updates");
  ASSERT_TRUE(WinHttpAddRequestHeaders(x.request, L"Content-Length: 0\r\n", static_cast<DWORD>(-1), 0));
  EXPECT_FALSE(WinHttpSendRequest(x.request, nullptr, 0, nullptr, 0, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_CANNOT_CONNECT);

  std::wstring proxyName = L"127.0.0.1:" + std::to_wstring(proxy.Port());
  WINHTTP_PROXY_INFO info{WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxyName.data(), nullptr};
  ASSERT_TRUE(WinHttpSetOption(x.request, WINHTTP_OPTION_PROXY, &info, sizeof info));
  std::wstring user = L"user", password = L"pass";
  ASSERT_TRUE(WinHttpSetOption(x.request, WINHTTP_OPTION_PROXY_USERNAME, user.data(), 4));
  ASSERT_TRUE(WinHttpSetOption(x.request, WINHTTP_OPTION_PROXY_PASSWORD, password.data(), 4));
  ASSERT_TRUE(WinHttpSendRequest(x.request, nullptr, 0, nullptr, 0, 0, 0));
  ASSERT_TRUE(WinHttpReceiveResponse(x.request, nullptr));
  EXPECT_EQ(ReadAll(x.request).body, "{\"name\":\"via proxy\"}");
  std::lock_guard lock(mutex);
  EXPECT_EQ(target, "http://127.0.0.1:" + std::to_string(origin.Port()) + "/api/updates");
  EXPECT_EQ(authorization, "Basic dXNlcjpwYXNz");  // user:pass
}

}  // namespace
}  // namespace corvane::http::test
