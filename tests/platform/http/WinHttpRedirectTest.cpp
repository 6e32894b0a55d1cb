#include "TestHttpServer.h"

#include "platform/http/RedirectPolicy.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane::http::test {
namespace {

class WinHttpRedirectTest : public ::testing::Test {
protected:
  void SetUp() override {
    httplib::Server& s = m_server.Server();
    auto redirect = [](int status, std::string location) {
      return [status, location](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_header("Location", location);
        res.set_content("moved", "text/plain");
      };
    };
    auto echo = [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(m_mutex);
      m_lastMethod = req.method;
      res.set_content(req.method + ":" + req.body, "text/plain");
    };
    s.Get("/target", echo);
    s.Post("/target", echo);
    s.Get("/found", redirect(302, "/target"));
    s.Get("/chain", redirect(301, "/found"));
    s.Post("/see-other", redirect(303, "/target"));
    s.Post("/temporary", redirect(307, "/target"));
    s.Get("/loop", redirect(302, "/loop"));
    s.Get("/to-ftp", redirect(302, "ftp://127.0.0.1/file"));
    s.Get("/to-file", redirect(302, "file:///etc/passwd"));
    ASSERT_GT(m_server.Start(), 0);
  }

  struct Outcome {
    DWORD error = 0;
    std::string body;
  };

  Outcome Run(const wchar_t* verb, const wchar_t* path, const std::string& body = {}) {
    Outcome outcome;
    Exchange x(m_server.Port(), verb, path);
    const std::wstring headers = L"Content-Length: " + std::to_wstring(body.size()) + L"\r\n";
    DWORD written = 0;
    if (!WinHttpAddRequestHeaders(x.request, headers.c_str(), static_cast<DWORD>(-1), 0) ||
        !WinHttpSendRequest(x.request, nullptr, 0, nullptr, 0, 0, 0) ||
        (!body.empty() && !WinHttpWriteData(x.request, body.data(), static_cast<DWORD>(body.size()), &written)) ||
        !WinHttpReceiveResponse(x.request, nullptr)) {
      outcome.error = GetLastError();
      return outcome;
    }
    const ReadResult read = ReadAll(x.request);
    outcome.error = read.error;
    outcome.body = read.body;
    return outcome;
  }

  TestHttpServer m_server;
  std::mutex m_mutex;
  std::string m_lastMethod;
};

TEST_F(WinHttpRedirectTest, FollowsRedirectsWithinHttpAndRefusesTheRest) {
  struct Row {
    const char* name;
    const wchar_t* verb;
    const wchar_t* path;
    std::string body;
    DWORD error;
    std::string reply;
  };
  const Row rows[] = {
      {"endless loop", L"GET", L"/loop", "", ERROR_WINHTTP_REDIRECT_FAILED, ""},
      {"to another scheme", L"GET", L"/to-ftp", "", ERROR_WINHTTP_REDIRECT_FAILED, ""},
      {"to a local file", L"GET", L"/to-file", "", ERROR_WINHTTP_REDIRECT_FAILED, ""},
      {"one hop", L"GET", L"/found", "", 0, "GET:"},
      {"two hops", L"GET", L"/chain", "", 0, "GET:"},
      {"303 turns a POST into a GET", L"POST", L"/see-other", "a=1", 0, "GET:"},
      {"307 sends the body again", L"POST", L"/temporary", "a=1", 0, "POST:a=1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome outcome = Run(row.verb, row.path, row.body);
    EXPECT_EQ(outcome.error, row.error);
    EXPECT_EQ(outcome.body, row.reply);
  }
}

TEST(RedirectPolicy, KeepsRedirectsWithinHttpAndNeverDropsTls) {
  struct Row {
    const char* from;
    const char* location;
    std::optional<std::string> expected;
  };
  const Row rows[] = {
      {"https://a.example/x", "http://a.example/y", std::nullopt},
      {"https://a.example/x", "HTTP://a.example/y", std::nullopt},
      {"http://a.example/x", "ftp://a.example/y", std::nullopt},
      {"http://a.example/x", "file:///etc/passwd", std::nullopt},
      {"http://a.example/x", "javascript:alert(1)", std::nullopt},
      {"https://a.example/x", "//b.example/y", "https://b.example/y"},
      {"https://a.example/d/x", "y?z=1", "https://a.example/d/y?z=1"},
      {"http://a.example/x", "https://b.example/y", "https://b.example/y"},
      {"http://a.example/x", "/y", "http://a.example/y"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.from) + " -> " + row.location);
    EXPECT_EQ(AllowedRedirect(row.from, row.location), row.expected);
  }
}

}  // namespace
}  // namespace corvane::http::test
