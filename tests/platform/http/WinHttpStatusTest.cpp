/*
 * Checks how a response's status and headers are queried, and how a blocked receive is cancelled.
 * The first test reads one 404 response as a number, as text and by header index. The second gives
 * the current thread a stop event, sets it from a helper thread once the server has the request,
 * and expects the pending receive to fail.
 */
#include "TestHttpServer.h"
#include "platform/http/TrustAnchor.h"
#include "platform/os/Event.h"
#include "platform/os/Thread.h"

#include <gtest/gtest.h>

namespace corvane::http::test {
namespace {

TEST(WinHttpStatus, StatusCodeAsNumberAndText) {
  TestHttpServer server;
  server.Server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("gone", "text/plain");
  });
  const int port = server.Start();
  ASSERT_GT(port, 0);
  Exchange x(port, L"GET", L"/missing");
  ASSERT_TRUE(WinHttpSendRequest(x.request, nullptr, 0, nullptr, 0, 0, 0));
  ASSERT_TRUE(WinHttpReceiveResponse(x.request, nullptr));
  DWORD status = 0;
  DWORD size = sizeof status;
  ASSERT_TRUE(WinHttpQueryHeaders(x.request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, nullptr, &status,
                                  &size, nullptr));
  EXPECT_EQ(status, 404u);
  wchar_t text[8] = {};
  DWORD textSize = sizeof text;
  ASSERT_TRUE(WinHttpQueryHeaders(x.request, WINHTTP_QUERY_STATUS_CODE, nullptr, text, &textSize, nullptr));
  EXPECT_STREQ(text, L"404");
  // One Content-Length: index 0 is it, index 1 is not found.
  DWORD index = 0;
  DWORD length = 0;
  // The size is in bytes and is written by each query, so it is set again for the new buffer.
  size = sizeof length;
  ASSERT_TRUE(WinHttpQueryHeaders(x.request, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER, nullptr, &length,
                                  &size, &index));
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(index, 1u);
  EXPECT_FALSE(WinHttpQueryHeaders(x.request, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER, nullptr,
                                   &length, &size, &index));
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_HEADER_NOT_FOUND);
}

TEST(WinHttpStatus, AWaitGivesUpWhenTheWorkersStopEventIsSet) {
  // Declared before the server so that it is destroyed after it: the handler uses the gate by
  // reference.
  Gate gate;
  TestHttpServer server;
  server.Server().Get("/stall", [&](const httplib::Request&, httplib::Response& res) {
    gate.Arrive();
    res.set_content("late", "text/plain");
  });
  const int port = server.Start();
  ASSERT_GT(port, 0);
  auto stop = os::RefPtr<os::Event>::Adopt(new os::Event(os::Event::ResetMode::Manual, false));
  os::Thread::Current()->SetStopEvent(stop);
  Exchange x(port, L"GET", L"/stall");
  ASSERT_TRUE(WinHttpSendRequest(x.request, nullptr, 0, nullptr, 0, 0, 0));
  // The event is set only after the request has reached the handler, so the cancel meets a request
  // already under way.
  std::thread stopper([&] {
    if (gate.WaitArrived()) stop->Set();
  });
  EXPECT_FALSE(WinHttpReceiveResponse(x.request, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_OPERATION_CANCELLED);
  stopper.join();
  // The test's thread goes on to run other tests, whose waits would otherwise find this event
  // still set.
  os::Thread::Current()->SetStopEvent(nullptr);
  gate.Open();
}

}  // namespace
}  // namespace corvane::http::test
