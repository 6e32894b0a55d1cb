#pragma once
// The objects behind HINTERNET handles: a session (agent, proxy, time-outs), a connection
// (server and port) and a request (verb, path, headers and its transfer). Children hold their
// parents, so closing a parent handle first is harmless.

#include "platform/http/CurlTransfer.h"
#include "platform/http/WinHttp.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace corvane::http {

struct ProxySettings {
  DWORD accessType = WINHTTP_ACCESS_TYPE_DEFAULT_PROXY;
  std::wstring proxy;   // WinHTTP list: "[scheme=][http://]host[:port]" entries
  std::wstring bypass;  // "<local>" and host patterns with '*'
};

// libcurl's process-wide set-up, done once before the first handle.
void EnsureCurlInitialized();

enum class InternetKind { Session, Connection, Request };

struct InternetObject {
  virtual ~InternetObject() = default;
  virtual InternetKind Kind() const = 0;
};

struct SessionObject final : InternetObject {
  InternetKind Kind() const override { return InternetKind::Session; }

  std::string agent;  // empty: no User-Agent header
  std::mutex mutex;   // guards proxy and timeouts
  ProxySettings proxy;
  Timeouts timeouts;
};

struct ConnectionObject final : InternetObject {
  InternetKind Kind() const override { return InternetKind::Connection; }

  std::shared_ptr<SessionObject> session;
  std::string host;  // without brackets
  INTERNET_PORT port = INTERNET_DEFAULT_PORT;
};

struct RequestHeader {
  std::string name;
  std::string value;
};

// One call at a time runs on a request (callMutex); a close from any thread only sets the
// cancel flag and wakes the transfer's poll.
struct RequestObject final : InternetObject {
  RequestObject();
  ~RequestObject() override;
  InternetKind Kind() const override { return InternetKind::Request; }

  void Cancel();

  std::shared_ptr<ConnectionObject> connection;
  CURLM* multi = nullptr;  // lives as long as the object, so Cancel can always wake it
  std::atomic<bool> cancelled{false};

  std::mutex callMutex;  // guards everything below
  std::string verb;
  std::string path;
  bool secure = false;
  bool http10 = false;
  std::vector<RequestHeader> headers;
  bool hasProxy = false;  // set through WINHTTP_OPTION_PROXY on the request
  ProxySettings proxy;
  std::string proxyUserName;
  std::string proxyPassword;
  bool hasTimeouts = false;
  Timeouts timeouts;
  std::unique_ptr<CurlTransfer> transfer;
  // Set by a successful WinHttpReceiveResponse: headers are answered only after it, however
  // early the transfer got them.
  bool responseReceived = false;
};

// Maps HINTERNET values to objects. Handles are non-zero multiples of 4, never reused soon.
class InternetHandleTable {
public:
  static InternetHandleTable& Instance();

  HINTERNET Insert(std::shared_ptr<InternetObject> object);
  std::shared_ptr<InternetObject> Lookup(HINTERNET handle) const;
  std::shared_ptr<InternetObject> Remove(HINTERNET handle);

  static constexpr std::size_t kMaxHandles = 4096;

private:
  InternetHandleTable() = default;
  mutable std::mutex m_mutex;
  std::uintptr_t m_next = 0x10000;
  std::vector<std::pair<std::uintptr_t, std::shared_ptr<InternetObject>>> m_entries;
};

// The object of a handle as T; sets the last error and returns null when the handle names
// nothing or an object of another kind.
template <typename T>
std::shared_ptr<T> LookupInternet(HINTERNET handle, InternetKind kind);

// Sets the last error and returns FALSE, for the BOOL surfaces.
BOOL FailWith(DWORD error);

}  // namespace corvane::http

#include "platform/os/LastError.h"

template <typename T>
std::shared_ptr<T> corvane::http::LookupInternet(HINTERNET handle, InternetKind kind) {
  std::shared_ptr<InternetObject> object = InternetHandleTable::Instance().Lookup(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (object->Kind() != kind) {
    SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  return std::static_pointer_cast<T>(object);
}
