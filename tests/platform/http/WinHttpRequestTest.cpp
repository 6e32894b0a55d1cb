#include "TestHttpServer.h"

#include "platform/http/CurlTransfer.h"
#include "platform/http/HttpLimits.h"
#include "platform/http/WinHttp.h"
#include "platform/os/Clock.h"
#include "platform/os/HandleTable.h"
#include "platform/os/LastError.h"
#include "platform/os/Thread.h"
#include "platform/os/WaitableObject.h"

#include <gtest/gtest.h>

#include <future>
#include <string>

namespace corvane::http::test {
namespace {

constexpr wchar_t kUpdateHeaders[] =
    L"Content-Type: application/x-www-form-urlencoded\r\n\r\nAccept:application/prs.Qorix.v1+json\r\n";

struct SeenRequest {
  std::mutex mutex;
  std::string method, contentType, accept, contentLength, userAgent, body, pragma;
  bool hasAccept = false;
};

class WinHttpRequestTest : public ::testing::Test {
protected:
  void SetUp() override {
    httplib::Server& s = m_server.Server();
    s.Post("/api/updates", [this](const httplib::Request& req, httplib::Response& res) {
      Record(req);
      res.set_content(R"({"path":"http://x/f.exe","name":"Mouse","version":"0103"})", "application/json");
    });
    s.Get("/file", [this](const httplib::Request& req, httplib::Response& res) {
      Record(req);
      res.set_content(FileBytes(5000), "application/octet-stream");
    });
    s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(FileBytes(300000), "application/octet-stream");
    });
    s.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      res.set_content("page " + std::string(req.matches[1]), "text/plain");
    });
    s.Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [](std::size_t offset, httplib::DataSink& sink) {
        if (offset == 0) return sink.write("one-", 4);
        if (offset == 4) return sink.write("two", 3);
        sink.done();
        return true;
      });
    });
    s.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
      m_gate.Arrive();
      res.set_content("late", "text/plain");
    });
    s.Get("/stall-body", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(200, "text/plain", [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        if (offset == 0) return sink.write(std::string(100, 'a').data(), 100);
        m_gate.Arrive();
        return sink.write(std::string(100, 'b').data(), 100);
      });
    });
    s.Get("/short", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(300, "application/json", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        if (offset > 0) return false;  // the connection ends 200 bytes early
        return sink.write(R"({"name":"Mouse"})", 16);
      });
    });
    ASSERT_GT(m_server.Start(), 0);
  }
  void TearDown() override {
    m_gate.Open();
    m_server.Stop();
  }

  void Record(const httplib::Request& req) {
    std::lock_guard lock(m_seen.mutex);
    m_seen.method = req.method;
    m_seen.contentType = req.get_header_value("Content-Type");
    m_seen.hasAccept = req.has_header("Accept");
    m_seen.accept = req.get_header_value("Accept");
    m_seen.contentLength = req.get_header_value("Content-Length");
    m_seen.userAgent = req.get_header_value("User-Agent");
    m_seen.pragma = req.get_header_value("Pragma");
    m_seen.body = req.body;
  }

  static std::string FileBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('A' + i % 23);
    return bytes;
  }

  int Port() const { return m_server.Port(); }

  TestHttpServer m_server;
  Gate m_gate;
  SeenRequest m_seen;
};

// The update query as the client sends it: header block with a semicolon merge, the body
// (with its terminating zero) written after the send, then the whole reply read back.
TEST_F(WinHttpRequestTest, PostsFormBodyWithUpdateHeadersAndReadsJsonReply) {
  const std::string body("app_key=PC_1_Q204_M1_2&version=102", 35);  // terminating zero included
  Exchange x(Port(), L"POST", L"/api/updates");
  ASSERT_NE(x.request, nullptr);
  const std::wstring headers = L"Content-Length: " + std::to_wstring(body.size()) + L"\r\n" + kUpdateHeaders;
  ASSERT_TRUE(WinHttpAddRequestHeaders(x.request, headers.c_str(), static_cast<DWORD>(-1),
                                       WINHTTP_ADDREQ_FLAG_COALESCE_WITH_SEMICOLON));
  ASSERT_TRUE(WinHttpSendRequest(x.request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0));
  DWORD written = 0;
  ASSERT_TRUE(WinHttpWriteData(x.request, body.data(), static_cast<DWORD>(body.size()), &written));
  EXPECT_EQ(written, body.size());
  ASSERT_TRUE(WinHttpReceiveResponse(x.request, nullptr));
  const ReadResult reply = ReadAll(x.request);
  ASSERT_TRUE(reply.ok) << reply.error;
  EXPECT_EQ(reply.body, R"({"path":"http://x/f.exe","name":"Mouse","version":"0103"})");

  std::lock_guard lock(m_seen.mutex);
  EXPECT_EQ(m_seen.method, "POST");
  EXPECT_EQ(m_seen.contentType, "application/x-www-form-urlencoded");
  EXPECT_EQ(m_seen.accept, "application/prs.Qorix.v1+json");
  EXPECT_EQ(m_seen.contentLength, "35");
  EXPECT_EQ(m_seen.userAgent, "WinHTTP Client/1.0");
  EXPECT_EQ(m_seen.body, body);
}

TEST_F(WinHttpRequestTest, PostWithZeroLengthSendsContentLengthZeroAndNoBody) {
  Exchange x(Port(), L"POST", L"/api/updates");
  ASSERT_TRUE(WinHttpAddRequestHeaders(x.request, L"Content-Length: 0\r\n", static_cast<DWORD>(-1), 0));
  ASSERT_TRUE(WinHttpSendRequest(x.request, nullptr, 0, nullptr, 0, 0, 0));
  ASSERT_TRUE(WinHttpReceiveResponse(x.request, nullptr));
  EXPECT_TRUE(ReadAll(x.request).ok);
  std::lock_guard lock(m_seen.mutex);
  EXPECT_EQ(m_seen.contentLength, "0");
  EXPECT_TRUE(m_seen.body.empty());
  EXPECT_FALSE(m_seen.hasAccept);  // default accept types send no Accept header
}

TEST_F(WinHttpRequestTest, HeadGivesContentLengthAsNumberAndText) {
  Exchange x(Port(), L"HEAD", L"/file", WINHTTP_FLAG_REFRESH, nullptr);
  ASSERT_TRUE(WinHttpSendRequest(x.request, nullptr, 0, nullptr, 0, 0, 0));
  DWORD size = 0;
  DWORD length = sizeof size;
  EXPECT_FALSE(WinHttpQueryHeaders(x.request, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                                   WINHTTP_HEADER_NAME_BY_INDEX, &size, &length, WINHTTP_NO_HEADER_INDEX));
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_STATE);  // before the response
  ASSERT_TRUE(WinHttpReceiveResponse(x.request, nullptr));
  ASSERT_TRUE(WinHttpQueryHeaders(x.request, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                                  WINHTTP_HEADER_NAME_BY_INDEX, &size, &length, WINHTTP_NO_HEADER_INDEX));
  EXPECT_EQ(size, 5000u);
  wchar_t text[8] = {};
  DWORD textLength = 2;
  EXPECT_FALSE(WinHttpQueryHeaders(x.request, WINHTTP_QUERY_CONTENT_LENGTH, nullptr, text, &textLength, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(textLength, 5 * sizeof(wchar_t));
  ASSERT_TRUE(WinHttpQueryHeaders(x.request, WINHTTP_QUERY_CONTENT_LENGTH, nullptr, text, &textLength, nullptr));
  EXPECT_STREQ(text, L"5000");
  EXPECT_EQ(ReadAll(x.request).body, "");  // a HEAD has no body
  std::lock_guard lock(m_seen.mutex);
  EXPECT_EQ(m_seen.method, "HEAD");
  EXPECT_EQ(m_seen.pragma, "no-cache");
  EXPECT_TRUE(m_seen.userAgent.empty());
}

TEST_F(WinHttpRequestTest, ChunkedReplyHasNoContentLength) {
  Exchange x(Port(), L"GET", L"/chunked");
  ASSERT_TRUE(WinHttpSendRequest(x.request, nullptr, 0, nullptr, 0, 0, 0));
  ASSERT_TRUE(WinHttpReceiveResponse(x.request, nullptr));
  DWORD size = 0;
  DWORD length = sizeof size;
  EXPECT_FALSE(WinHttpQueryHeaders(x.request, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER, nullptr,
                                   &size, &length, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_HEADER_NOT_FOUND);
  EXPECT_EQ(ReadAll(x.request).body, "one-two");
}

TEST_F(WinHttpRequestTest, GetReadsFileInChunksOf1024) {
  Exchange x(Port(), L"GET", L"/file", WINHTTP_FLAG_REFRESH, nullptr);
  ASSERT_TRUE(WinHttpSendRequest(x.request, nullptr, 0, nullptr, 0, 0, 0));
  ASSERT_TRUE(WinHttpReceiveResponse(x.request, nullptr));
  std::string file;
  std::vector<DWORD> sizes;
  for (int i = 0; i < 100; ++i) {
    char chunk[1024] = {};
    DWORD read = 0;
    ASSERT_TRUE(WinHttpReadData(x.request, chunk, sizeof chunk, &read));
    if (read == 0) break;
    sizes.push_back(read);
    file.append(chunk, read);
  }
  EXPECT_EQ(file, FileBytes(5000));
  ASSERT_FALSE(sizes.empty());
  for (std::size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_LE(sizes[i], 1024u);
}

TEST_F(WinHttpRequestTest, LargeBodyArrivesWholeThroughTheReceiveWindow) {
  Exchange x(Port(), L"GET", L"/big");
  ASSERT_TRUE(WinHttpSendRequest(x.request, nullptr, 0, nullptr, 0, 0, 0));
  ASSERT_TRUE(WinHttpReceiveResponse(x.request, nullptr));
  const ReadResult reply = ReadAll(x.request);
  ASSERT_TRUE(reply.ok) << reply.error;
  EXPECT_EQ(reply.body, FileBytes(300000));
}

TEST_F(WinHttpRequestTest, ABodyClosedBeforeItsLengthFailsTheRead) {
  Exchange x(Port(), L"GET", L"/short");
  ASSERT_TRUE(WinHttpSendRequest(x.request, nullptr, 0, nullptr, 0, 0, 0));
  ASSERT_TRUE(WinHttpReceiveResponse(x.request, nullptr));
  const ReadResult reply = ReadAll(x.request);
  EXPECT_FALSE(reply.ok);
  EXPECT_NE(reply.error, 0u);
  EXPECT_EQ(reply.body, R"({"name":"Mouse"})");  // what came is given, then the failure
}

TEST_F(WinHttpRequestTest, ErrorPagesAreReturnedAsBodies) {
  for (const char* status : {"200", "404", "500"}) {
    SCOPED_TRACE(status);
    const std::wstring path = L"/status/" + std::wstring(status, status + 3);
    Exchange x(Port(), L"GET", path.c_str());
    ASSERT_TRUE(WinHttpSendRequest(x.request, nullptr, 0, nullptr, 0, 0, 0));
    ASSERT_TRUE(WinHttpReceiveResponse(x.request, nullptr));
    EXPECT_EQ(ReadAll(x.request).body, std::string("page ") + status);
  }
}

TEST_F(WinHttpRequestTest, ClosedPortFailsTheSendWithCannotConnect) {
  RefusingPort closed;
  ASSERT_GT(closed.Port(), 0);
  Exchange x(closed.Port(), L"POST", L"/api/updates");
  EXPECT_FALSE(WinHttpSendRequest(x.request, nullptr, 0, nullptr, 0, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_CANNOT_CONNECT);
  EXPECT_FALSE(WinHttpReceiveResponse(x.request, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
}

TEST_F(WinHttpRequestTest, StalledServerTimesOutOnTheLayerClock) {
  os::ScopedVirtualClock clock;
  Exchange x(Port(), L"GET", L"/stall");
  ASSERT_TRUE(WinHttpSetTimeouts(x.request, 0, 60000, 30000, 5000));
  ASSERT_TRUE(WinHttpSendRequest(x.request, nullptr, 0, nullptr, 0, 0, 0));
  auto receive = std::async(std::launch::async, [&] {
    const BOOL ok = WinHttpReceiveResponse(x.request, nullptr);
    return ok ? ERROR_SUCCESS : GetLastError();
  });
  ASSERT_TRUE(m_gate.WaitArrived());
  // The call starts its 5 s at some virtual time after this test's start, so it can only give
  // up once the clock has moved at least that far; the server stays stalled all along.
  std::uint64_t advanced = 0;
  while (advanced < 20000 && receive.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
    clock->Advance(100);
    advanced += 100;
  }
  ASSERT_EQ(receive.wait_for(kTestWait), std::future_status::ready);
  EXPECT_GE(advanced, 5000u);
  EXPECT_EQ(receive.get(), ERROR_WINHTTP_TIMEOUT);
  m_gate.Open();
}

// Blocks in ReceiveResponse (or in ReadData once the body stalls), closes the request from this
// thread and returns what the blocked call reported.
DWORD CancelBlockedCall(int port, Gate& gate, const wchar_t* path, bool readBody) {
  Exchange x(port, L"GET", path);
  if (x.request == nullptr || !WinHttpSendRequest(x.request, nullptr, 0, nullptr, 0, 0, 0)) return GetLastError();
  HINTERNET request = x.request;
  std::atomic<bool> lastCall{false};  // set just before the call that stalls
  auto blocked = std::async(std::launch::async, [request, readBody, &lastCall] {
    if (!readBody) {
      lastCall = true;
      return WinHttpReceiveResponse(request, nullptr) ? ERROR_SUCCESS : GetLastError();
    }
    if (!WinHttpReceiveResponse(request, nullptr)) return GetLastError();
    char buffer[512];
    DWORD read = 0;
    std::size_t total = 0;
    while (total < 100) {  // the first 100 bytes arrive, then the body stalls
      if (!WinHttpReadData(request, buffer, sizeof buffer, &read)) return GetLastError();
      if (read == 0) return ERROR_SUCCESS;
      total += read;
    }
    lastCall = true;
    return WinHttpReadData(request, buffer, sizeof buffer, &read) ? ERROR_SUCCESS : GetLastError();
  });
  // Close only once that call waits inside the layer, not before it started.
  const auto deadline = std::chrono::steady_clock::now() + kTestWait;
  while ((!lastCall || WaitingCallCount() == 0) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  EXPECT_TRUE(gate.WaitArrived());
  EXPECT_TRUE(WinHttpCloseHandle(request));
  x.request = nullptr;
  if (blocked.wait_for(kTestWait) != std::future_status::ready) {
    gate.Open();
    return ERROR_WINHTTP_TIMEOUT;
  }
  EXPECT_FALSE(WinHttpReceiveResponse(request, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  return blocked.get();
}

TEST_F(WinHttpRequestTest, ClosingTheRequestCancelsACallWaitingForHeaders) {
  EXPECT_EQ(CancelBlockedCall(Port(), m_gate, L"/stall", false), ERROR_WINHTTP_OPERATION_CANCELLED);
}

TEST_F(WinHttpRequestTest, ClosingTheRequestCancelsACallWaitingForBody) {
  EXPECT_EQ(CancelBlockedCall(Port(), m_gate, L"/stall-body", true), ERROR_WINHTTP_OPERATION_CANCELLED);
}

struct WorkerCall {
  int port = 0;
  std::atomic<bool> lastCall{false};
  std::atomic<DWORD> error{0};
};

DWORD WINAPI StalledWorker(LPVOID parameter) {
  auto& call = *static_cast<WorkerCall*>(parameter);
  Exchange x(call.port, L"GET", L"/stall");
  if (!WinHttpSendRequest(x.request, nullptr, 0, nullptr, 0, 0, 0)) return 1;
  call.lastCall = true;
  call.error = WinHttpReceiveResponse(x.request, nullptr) ? ERROR_SUCCESS : GetLastError();
  Sleep(60000);  // the termination ends the worker here
  return 2;
}

// The settings window ends a worker that does not stop in time; a worker blocked in a transfer
// gives the call up and unwinds at its next wait.
TEST_F(WinHttpRequestTest, TerminatingAWorkerEndsItsBlockedCall) {
  WorkerCall call;
  call.port = Port();
  HANDLE thread = CreateThread(nullptr, 0, StalledWorker, &call, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  const auto deadline = std::chrono::steady_clock::now() + kTestWait;
  while ((!call.lastCall || WaitingCallCount() == 0) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  ASSERT_TRUE(m_gate.WaitArrived());
  ASSERT_TRUE(TerminateThread(thread, 7));
  ASSERT_EQ(WaitForSingleObject(thread, 20000), WAIT_OBJECT_0);
  DWORD exitCode = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &exitCode));
  EXPECT_EQ(exitCode, 7u);
  EXPECT_EQ(call.error.load(), ERROR_WINHTTP_OPERATION_CANCELLED);
  CloseHandle(thread);
}

}  // namespace
}  // namespace corvane::http::test
