#pragma once
// A cpp-httplib server on 127.0.0.1 with an ephemeral port, run on its own thread for one test,
// and the small client helpers the tests share. Only loopback; the server stops with the object.

#include "platform/http/WinHttp.h"
#include "platform/os/LastError.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace corvane::http::test {

// Bound on every real-time wait of a test, so a broken test fails instead of hanging.
inline constexpr auto kTestWait = std::chrono::seconds(20);

class TestHttpServer {
public:
  TestHttpServer() {
    m_server.set_keep_alive_max_count(4);
    m_server.set_read_timeout(5, 0);
    m_server.set_write_timeout(5, 0);
  }
  ~TestHttpServer() { Stop(); }

  httplib::Server& Server() { return m_server; }

  // Binds and starts serving; returns the port (0 on failure).
  int Start() {
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0) return 0;
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // stop() before the accept loop runs would be lost, so wait until it does.
    const auto deadline = std::chrono::steady_clock::now() + kTestWait;
    while (!m_server.is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    return m_server.is_running() ? m_port : 0;
  }
  void Stop() {
    m_server.stop();
    if (m_thread.joinable()) m_thread.join();
  }
  int Port() const { return m_port; }

private:
  httplib::Server m_server;
  std::thread m_thread;
  int m_port = 0;
};

// A loopback port that is bound but not listening: connections to it are refused while the
// object lives, and nobody else can take the port meanwhile.
class RefusingPort {
public:
  RefusingPort() {
    m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_socket >= 0 && ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      m_port = ntohs(address.sin_port);
  }
  ~RefusingPort() {
    if (m_socket >= 0) ::close(m_socket);
  }
  int Port() const { return m_port; }

private:
  int m_socket = -1;
  int m_port = 0;
};

// A stall a server handler waits in until the test opens it; every wait is bounded.
class Gate {
public:
  // Called by the handler: notes that it arrived and waits for Open (or the bound).
  void Arrive() {
    std::unique_lock lock(m_mutex);
    m_arrived = true;
    m_changed.notify_all();
    m_changed.wait_for(lock, kTestWait, [this] { return m_open; });
  }
  bool WaitArrived() {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, kTestWait, [this] { return m_arrived; });
  }
  void Open() {
    std::lock_guard lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_arrived = false;  // guarded by m_mutex
  bool m_open = false;     // guarded by m_mutex
};

// Session, connection and request handles of one exchange, closed in reverse order.
struct Exchange {
  HINTERNET session = nullptr;
  HINTERNET connection = nullptr;
  HINTERNET request = nullptr;

  Exchange(int port, const wchar_t* verb, const wchar_t* path, DWORD flags = 0,
           const wchar_t* agent = L"WinHTTP Client/1.0") {
    session = WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (session == nullptr) return;
    connection = WinHttpConnect(session, L"127.0.0.1", static_cast<INTERNET_PORT>(port), 0);
    if (connection == nullptr) return;
    request = WinHttpOpenRequest(connection, verb, path, nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                 flags);
  }
  ~Exchange() {
    if (request != nullptr) WinHttpCloseHandle(request);
    if (connection != nullptr) WinHttpCloseHandle(connection);
    if (session != nullptr) WinHttpCloseHandle(session);
  }
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;
};

struct ReadResult {
  bool ok = false;
  DWORD error = 0;
  std::string body;
};

// The read loop of the update client: query what is available, read it, stop at 0.
inline ReadResult ReadAll(HINTERNET request, std::size_t bound = 1u << 24) {
  ReadResult result;
  for (;;) {
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request, &available)) {
      result.error = GetLastError();
      return result;
    }
    if (available == 0) break;
    std::string chunk(available, '\0');
    DWORD read = 0;
    if (!WinHttpReadData(request, chunk.data(), available, &read)) {
      result.error = GetLastError();
      return result;
    }
    result.body.append(chunk.data(), read);
    if (result.body.size() > bound) return result;
  }
  result.ok = true;
  return result;
}

}  // namespace corvane::http::test
