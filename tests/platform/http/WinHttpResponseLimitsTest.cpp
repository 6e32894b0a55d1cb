/*
 * Checks that a request fails once its response passes the limits on body size, number of header
 * lines or header bytes. The fixture serves responses whose size comes mostly from the request
 * path, and Fetch runs one GET and keeps a failure before the body apart from a failure while
 * reading it. Each test puts small limits in force for its own scope and walks a table of paths
 * and expected errors.
 */
#include "TestHttpServer.h"

#include "platform/http/HttpLimits.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane::http::test {
namespace {

// Puts the earlier limits back when the scope ends, also when an assertion leaves the test early,
// so small limits don't reach later tests. It must be a named local: a temporary would restore
// them at once.
class ScopedResponseLimits {
public:
  explicit ScopedResponseLimits(const ResponseLimits& limits) : m_saved(CurrentResponseLimits()) {
    SetResponseLimits(limits);
  }
  ~ScopedResponseLimits() { SetResponseLimits(m_saved); }

private:
  ResponseLimits m_saved;
};

class WinHttpResponseLimitsTest : public ::testing::Test {
protected:
  void SetUp() override {
    httplib::Server& s = m_server.Server();
    s.Get(R"(/sized/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "text/plain");
    });
    s.Get(R"(/chunked/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      const std::size_t total = std::stoul(req.matches[1]);
      // No length is declared, so the client can only count what arrives. For 1001 the pieces are
      // ten of 100 bytes and one of 1; the call at offset 1001 then ends the body.
      res.set_chunked_content_provider("text/plain", [total](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= total) {
          sink.done();
          return true;
        }
        const std::string piece(std::min<std::size_t>(100, total - offset), 'y');
        return sink.write(piece.data(), piece.size());
      });
    });
    s.Get(R"(/headers/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      for (int i = 0, n = std::stoi(req.matches[1]); i < n; ++i) res.set_header("X-Extra-" + std::to_string(i), "v");
      res.set_content("ok", "text/plain");
    });
    s.Get("/long-header", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("X-Long", std::string(5000, 'h'));
      res.set_content("ok", "text/plain");
    });
    ASSERT_GT(m_server.Start(), 0);
  }

  struct Outcome {
    DWORD receiveError = 0;  // 0: the response was received
    ReadResult read;
  };

  Outcome Fetch(const std::wstring& path) {
    Outcome outcome;
    Exchange x(m_server.Port(), L"GET", path.c_str());
    if (!WinHttpSendRequest(x.request, nullptr, 0, nullptr, 0, 0, 0) || !WinHttpReceiveResponse(x.request, nullptr)) {
      // Read while x still lives, since closing its handles could change the last error.
      outcome.receiveError = GetLastError();
      return outcome;
    }
    outcome.read = ReadAll(x.request);
    return outcome;
  }

  TestHttpServer m_server;
};

TEST_F(WinHttpResponseLimitsTest, BodiesPastTheLimitAreRefused) {
  ScopedResponseLimits limits({1000, 100, 64 * 1024});
  struct Row {
    const char* name;
    std::wstring path;
    DWORD receiveError;
    bool readOk;
    DWORD readError;
  };
  // A declared length is refused before any body is read, so that row's read columns are not
  // checked. A chunked body can fail only in ReadAll.
  const Row rows[] = {
      {"declared length one past the limit", L"/sized/1001", ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW, false, 0},
      {"chunked body one past the limit", L"/chunked/1001", 0, false, ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW},
      {"declared length at the limit", L"/sized/1000", 0, true, 0},
      {"chunked body at the limit", L"/chunked/1000", 0, true, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome outcome = Fetch(row.path);
    EXPECT_EQ(outcome.receiveError, row.receiveError);
    if (row.receiveError != 0) continue;
    EXPECT_EQ(outcome.read.ok, row.readOk);
    EXPECT_EQ(outcome.read.error, row.readError);
    // Checked for the refused chunked body too: the part read before the error must also stay
    // within the limit.
    EXPECT_LE(outcome.read.body.size(), 1000u);
    if (row.readOk) {
      EXPECT_EQ(outcome.read.body.size(), 1000u);
    }
  }
}

TEST_F(WinHttpResponseLimitsTest, HeaderBlocksPastTheLimitsAreRefused) {
  // The server adds Content-Length, Content-Type and Keep-Alive/Connection of its own.
  ScopedResponseLimits limits({1u << 20, 20, 4096});
  struct Row {
    const char* name;
    std::wstring path;
    DWORD receiveError;
  };
  // 25 extra headers alone pass the limit of 20, while 10 leave room for the server's own. The
  // 5000-byte value passes 4096 bytes with few lines, so the count limit can't be what refuses it.
  const Row rows[] = {
      {"too many header lines", L"/headers/25", ERROR_WINHTTP_HEADER_COUNT_EXCEEDED},
      {"header block too long", L"/long-header", ERROR_WINHTTP_HEADER_SIZE_OVERFLOW},
      {"a few extra headers", L"/headers/10", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Fetch(row.path).receiveError, row.receiveError);
  }
}

}  // namespace
}  // namespace corvane::http::test
