// The one retry of HttpRequest: when the first send fails, the same request goes once more
// through the proxy of the user's own settings (here the proxy environment).

#include "shell/HttpRequest.h"

#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using corvane::http::test::RefusingPort;
using corvane::http::test::TestHttpServer;

// Larger than any reply in the table, so no row is cut short.
constexpr int kReplyBytes = 256;

class ProxyEnvironment {
public:
  explicit ProxyEnvironment(const std::string& httpProxy) {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"}) {
      const char* old = std::getenv(name);
      // The value is copied before the variable is removed, because the pointer from getenv may
      // not outlive a change to the environment. An absent value is kept apart from an empty one,
      // so the destructor can restore either.
      m_saved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
      unsetenv(name);
    }
    // An empty argument leaves all six variables unset, which is the case of a user without a
    // proxy.
    if (!httpProxy.empty()) setenv("http_proxy", httpProxy.c_str(), 1);
  }
  ~ProxyEnvironment() {
    for (const auto& [name, value] : m_saved) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }

private:
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Answers "reply from <name>" to every POST and counts them.
class CountingServer {
public:
  explicit CountingServer(std::string name) : m_reply("reply from " + std::move(name)) {
    // The pattern matches every target, including the full address that a client sends to a proxy.
    // The handler keeps this, so the object must stay where it was built.
    m_server.Server().Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
      // Atomic because the handler runs on a thread of the server while the test reads the count.
      ++m_requests;
      m_lastTarget = req.target;
      res.set_content(m_reply, "application/json");
    });
    m_port = m_server.Start();
  }
  int Port() const { return m_port; }
  int Requests() const { return m_requests.load(); }
  std::string LastTarget() const { return m_lastTarget; }  // read once the request has ended

private:
  std::string m_reply;
  TestHttpServer m_server;
  std::atomic<int> m_requests{0};
  std::string m_lastTarget;
  int m_port = 0;
};

TEST(HttpRequest, AFailedSendIsRetriedOnceThroughTheUsersProxy) {
  CountingServer origin("origin");
  CountingServer proxy("proxy");
  RefusingPort refusing;
  ASSERT_GT(origin.Port(), 0);
  ASSERT_GT(proxy.Port(), 0);
  const std::string proxyAddress = "http://127.0.0.1:" + std::to_string(proxy.Port());
  const std::string refusingAddress = "http://127.0.0.1:" + std::to_string(refusing.Port());
  const std::wstring reachable = updatetest::LocalAddress(origin.Port()) + L"updates";
  const std::wstring unreachable = updatetest::LocalAddress(refusing.Port()) + L"updates";
  // A row with NO_LINK_SERVER expects that text in the buffer but a return value of 0. Other rows
  // expect the reply's length, so "reply from origin" gives 17 and "reply from proxy" 16.
  struct Row {
    const char* what;
    std::wstring url;
    std::string userProxy;
    BOOL configuredProxy;  // the configured proxy name points at the refusing port
    std::string reply;
    int originRequests;
    int proxyRequests;
  } rows[] = {
      {"direct send works: no retry", reachable, proxyAddress, FALSE, "reply from origin", 1, 0},
      {"direct send fails, no user proxy", unreachable, "", FALSE, "NO_LINK_SERVER", 0, 0},
      {"direct send fails, the user's proxy answers", unreachable, proxyAddress, FALSE, "reply from proxy", 0, 1},
      {"direct send fails, the user's proxy refuses too", unreachable, refusingAddress, FALSE, "NO_LINK_SERVER", 0, 0},
      {"configured proxy refuses, the user's proxy answers", reachable, proxyAddress, TRUE, "reply from proxy", 0, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The two servers live through all rows, so a row is judged by how far the counts rise during
    // it.
    const int originBefore = origin.Requests();
    const int proxyBefore = proxy.Requests();
    // Set before the settings are initialised, and restored at the end of each pass, before the
    // next row saves the environment again.
    ProxyEnvironment environment(row.userProxy);
    InitHttpSettings();
    HttpClientSettings settings = CurrentHttpSettings();
    // The configured name points at the refusing port in every row, but it matters only where the
    // last argument of HttpRequest is TRUE. The first row passes FALSE and still reaches the
    // origin.
    settings.proxyName = L"127.0.0.1:" + std::to_wstring(refusing.Port());
    SetHttpSettings(settings);
    std::vector<char> reply(kReplyBytes, '\0');
    const int stored = HttpRequest(L"POST", row.url.c_str(), "a=1", 3, reply.data(), kReplyBytes, row.configuredProxy);
    EXPECT_EQ(std::string(reply.data()), row.reply);
    EXPECT_EQ(stored, row.reply == "NO_LINK_SERVER" ? 0 : static_cast<int>(row.reply.size()));
    EXPECT_EQ(origin.Requests() - originBefore, row.originRequests);
    EXPECT_EQ(proxy.Requests() - proxyBefore, row.proxyRequests);
    if (row.proxyRequests == 1) {
      // The proxy gets the request for the original address.
      EXPECT_EQ(proxy.LastTarget().rfind("http://127.0.0.1:", 0), 0u);
      EXPECT_NE(proxy.LastTarget().find("/api/updates"), std::string::npos);
    }
  }
}

}  // namespace
