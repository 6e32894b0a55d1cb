// WinHttpOpen, WinHttpConnect, WinHttpOpenRequest, WinHttpCloseHandle and the settings calls.

#include "platform/http/InternetObjects.h"
#include "platform/http/ProxyList.h"
#include "platform/http/WinHttp.h"
#include "platform/os/LastError.h"
#include "platform/os/TextConvert.h"

#include <cctype>
#include <cwchar>

using namespace corvane::http;

namespace {

constexpr std::size_t kMaxHostChars = 255;
constexpr std::size_t kMaxAgentChars = 512;

// Text that goes into a request line or header must not carry line breaks or controls.
bool IsHeaderSafe(std::string_view text) {
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7F) return false;
  }
  return true;
}

bool IsTokenChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::string EscapePath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  if (path.empty() || path.front() != '/') out += '/';
  for (char c : path) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F || std::string_view("\"<>\\^`{|}").find(c) != std::string_view::npos) {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

bool IsValidTimeout(int value) { return value >= -1; }

}  // namespace

HINTERNET WinHttpOpen(LPCWSTR agent, DWORD accessType, LPCWSTR proxyName, LPCWSTR proxyBypass, DWORD flags) {
  if (flags != 0) {  // only synchronous sessions exist here
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto session = std::make_shared<SessionObject>();
  if (agent != nullptr) {
    if (std::wcslen(agent) > kMaxAgentChars) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    session->agent = corvane::os::WideToUtf8(agent);
    if (!IsHeaderSafe(session->agent)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  switch (accessType) {
    case WINHTTP_ACCESS_TYPE_DEFAULT_PROXY:
    case WINHTTP_ACCESS_TYPE_NO_PROXY: break;
    case WINHTTP_ACCESS_TYPE_NAMED_PROXY:
      if (proxyName == nullptr || !IsValidProxyList(proxyName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      session->proxy.proxy = proxyName;
      if (proxyBypass != nullptr) session->proxy.bypass = proxyBypass;
      break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
  session->proxy.accessType = accessType;
  EnsureCurlInitialized();
  HINTERNET handle = InternetHandleTable::Instance().Insert(std::move(session));
  if (handle == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return handle;
}

HINTERNET WinHttpConnect(HINTERNET sessionHandle, LPCWSTR serverName, INTERNET_PORT port, DWORD reserved) {
  auto session = LookupInternet<SessionObject>(sessionHandle, InternetKind::Session);
  if (!session) return nullptr;
  if (serverName == nullptr || *serverName == L'\0' || reserved != 0 || std::wcslen(serverName) > kMaxHostChars) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string host = corvane::os::WideToUtf8(serverName);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const bool v6 = host.find(':') != std::string::npos;  // an IPv6 literal, never "host:port"
  for (char c : host) {
    const bool ok = v6 ? (std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')
                       : (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_');
    if (!ok) {
      SetLastError(ERROR_WINHTTP_INVALID_URL);
      return nullptr;
    }
  }
  auto connection = std::make_shared<ConnectionObject>();
  connection->session = std::move(session);
  connection->host = std::move(host);
  connection->port = port;
  HINTERNET handle = InternetHandleTable::Instance().Insert(std::move(connection));
  if (handle == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return handle;
}

HINTERNET WinHttpOpenRequest(HINTERNET connectionHandle, LPCWSTR verb, LPCWSTR objectName, LPCWSTR version,
                             LPCWSTR referrer, LPCWSTR* acceptTypes, DWORD flags) {
  auto connection = LookupInternet<ConnectionObject>(connectionHandle, InternetKind::Connection);
  if (!connection) return nullptr;
  auto fail = [](DWORD error) -> HINTERNET {
    SetLastError(error);
    return nullptr;
  };
  if ((flags & ~(WINHTTP_FLAG_SECURE | WINHTTP_FLAG_REFRESH)) != 0) return fail(ERROR_INVALID_PARAMETER);
  auto request = std::make_shared<RequestObject>();
  if (request->multi == nullptr) return fail(ERROR_NOT_ENOUGH_MEMORY);
  request->verb = verb != nullptr ? corvane::os::WideToUtf8(verb) : "GET";
  if (request->verb.empty() || request->verb.size() > 32) return fail(ERROR_INVALID_PARAMETER);
  for (char c : request->verb)
    if (!IsTokenChar(c)) return fail(ERROR_INVALID_PARAMETER);
  const std::string object = objectName != nullptr ? corvane::os::WideToUtf8(objectName) : "/";
  if (object.size() > kMaxUrlChars) return fail(ERROR_WINHTTP_INVALID_URL);
  request->path = EscapePath(object);
  if (version != nullptr) {
    const std::wstring_view v(version);
    if (v == L"HTTP/1.0") request->http10 = true;
    else if (v != L"HTTP/1.1") return fail(ERROR_INVALID_PARAMETER);
  }
  if (referrer != nullptr) {
    std::string value = corvane::os::WideToUtf8(referrer);
    if (!IsHeaderSafe(value)) return fail(ERROR_INVALID_PARAMETER);
    request->headers.push_back({"Referer", std::move(value)});
  }
  if (acceptTypes != nullptr) {
    std::string value;
    for (LPCWSTR* type = acceptTypes; *type != nullptr; ++type) {
      if (!value.empty()) value += ", ";
      value += corvane::os::WideToUtf8(*type);
    }
    if (!IsHeaderSafe(value) || value.size() > kMaxRequestHeaderBytes) return fail(ERROR_INVALID_PARAMETER);
    if (!value.empty()) request->headers.push_back({"Accept", std::move(value)});
  }
  if ((flags & WINHTTP_FLAG_REFRESH) != 0) {  // always to the origin, past any cache on the way
    request->headers.push_back({"Pragma", "no-cache"});
    request->headers.push_back({"Cache-Control", "no-cache"});
  }
  request->secure = (flags & WINHTTP_FLAG_SECURE) != 0;
  {
    std::lock_guard lock(connection->session->mutex);
    request->timeouts = connection->session->timeouts;
  }
  request->connection = std::move(connection);
  HINTERNET handle = InternetHandleTable::Instance().Insert(std::move(request));
  if (handle == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return handle;
}

BOOL WinHttpCloseHandle(HINTERNET handle) {
  std::shared_ptr<InternetObject> object = InternetHandleTable::Instance().Remove(handle);
  if (!object) return FailWith(ERROR_INVALID_HANDLE);
  // A call blocked on this request sees the flag and returns; the object dies with its last user.
  if (object->Kind() == InternetKind::Request) static_cast<RequestObject&>(*object).Cancel();
  return TRUE;
}

BOOL WinHttpSetTimeouts(HINTERNET handle, int resolveTimeout, int connectTimeout, int sendTimeout,
                        int receiveTimeout) {
  if (!IsValidTimeout(resolveTimeout) || !IsValidTimeout(connectTimeout) || !IsValidTimeout(sendTimeout) ||
      !IsValidTimeout(receiveTimeout))
    return FailWith(ERROR_INVALID_PARAMETER);
  const Timeouts timeouts{resolveTimeout, connectTimeout, sendTimeout, receiveTimeout};
  std::shared_ptr<InternetObject> object = InternetHandleTable::Instance().Lookup(handle);
  if (!object) return FailWith(ERROR_INVALID_HANDLE);
  if (object->Kind() == InternetKind::Session) {
    auto& session = static_cast<SessionObject&>(*object);
    std::lock_guard lock(session.mutex);
    session.timeouts = timeouts;
    return TRUE;
  }
  if (object->Kind() == InternetKind::Request) {
    auto& request = static_cast<RequestObject&>(*object);
    std::lock_guard lock(request.callMutex);
    request.timeouts = timeouts;
    return TRUE;
  }
  return FailWith(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
}

namespace {

BOOL SetProxyOption(InternetObject& object, const void* buffer, DWORD length) {
  if (buffer == nullptr || length < sizeof(WINHTTP_PROXY_INFO)) return FailWith(ERROR_INSUFFICIENT_BUFFER);
  const auto& info = *static_cast<const WINHTTP_PROXY_INFO*>(buffer);
  ProxySettings settings;
  settings.accessType = info.dwAccessType;
  if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
    if (info.lpszProxy == nullptr || !IsValidProxyList(info.lpszProxy)) return FailWith(ERROR_INVALID_PARAMETER);
    settings.proxy = info.lpszProxy;
    if (info.lpszProxyBypass != nullptr) settings.bypass = info.lpszProxyBypass;
  } else if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NO_PROXY &&
             info.dwAccessType != WINHTTP_ACCESS_TYPE_DEFAULT_PROXY) {
    return FailWith(ERROR_INVALID_PARAMETER);
  }
  if (object.Kind() == InternetKind::Session) {
    auto& session = static_cast<SessionObject&>(object);
    std::lock_guard lock(session.mutex);
    session.proxy = std::move(settings);
    return TRUE;
  }
  if (object.Kind() != InternetKind::Request) return FailWith(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
  auto& request = static_cast<RequestObject&>(object);
  std::lock_guard lock(request.callMutex);
  request.proxy = std::move(settings);
  request.hasProxy = true;
  return TRUE;
}

// Proxy credentials are kept for the transfer only and never written anywhere else.
BOOL SetProxyCredential(InternetObject& object, DWORD option, const void* buffer, DWORD length) {
  if (object.Kind() != InternetKind::Request) return FailWith(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
  if (buffer == nullptr || length > 1024) return FailWith(ERROR_INVALID_PARAMETER);
  const std::wstring_view text(static_cast<const wchar_t*>(buffer), length);
  auto& request = static_cast<RequestObject&>(object);
  std::lock_guard lock(request.callMutex);
  (option == WINHTTP_OPTION_PROXY_USERNAME ? request.proxyUserName : request.proxyPassword) =
      corvane::os::WideToUtf8(text.substr(0, text.find(L'\0')));
  return TRUE;
}

}  // namespace

BOOL WinHttpSetOption(HINTERNET handle, DWORD option, LPVOID buffer, DWORD bufferLength) {
  std::shared_ptr<InternetObject> object = InternetHandleTable::Instance().Lookup(handle);
  if (!object) return FailWith(ERROR_INVALID_HANDLE);
  switch (option) {
    case WINHTTP_OPTION_PROXY: return SetProxyOption(*object, buffer, bufferLength);
    case WINHTTP_OPTION_PROXY_USERNAME:
    case WINHTTP_OPTION_PROXY_PASSWORD: return SetProxyCredential(*object, option, buffer, bufferLength);
    default: return FailWith(ERROR_WINHTTP_INVALID_OPTION);
  }
}
