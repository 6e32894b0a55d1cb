/*
 * Carries out one blocking WinHTTP exchange per HttpRequest call. The arguments are checked and
 * the shared settings copied, then session, connection and request are opened in that order and
 * the request is sent. If the first send fails, one more is tried through the user's own proxy
 * settings, and if that fails too a marker goes into the caller's buffer. A reply is gathered
 * whole before any of it reaches that buffer. The settings are shared between threads under a
 * mutex; the last error is one atomic value for all threads, and a successful request does not
 * clear it.
 */
#include "shell/HttpRequest.h"

#include "platform/http/WinHttp.h"
#include "platform/os/LastError.h"
#include "platform/os/TextConvert.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <mutex>
#include <new>
#include <string>

namespace {

constexpr DWORD kErrorPathNotFound = 3;
constexpr DWORD kErrorInvalidParameter = 87;
constexpr DWORD kErrorInsufficientBuffer = 122;
constexpr DWORD kHostChars = 260;
constexpr DWORD kPathChars = 1300;
constexpr DWORD kProxyTextChars = 260;

std::mutex g_settingsMutex;
HttpClientSettings g_settings;  // guarded by g_settingsMutex
std::atomic<DWORD> g_lastError{0};

// Relaxed order is enough because the error code stands alone: no other data is published through
// it.
void Record(DWORD error) { g_lastError.store(error, std::memory_order_relaxed); }

bool EqualsNoCase(const wchar_t* a, const wchar_t* b) {
  for (; *a != L'\0' && *b != L'\0'; ++a, ++b) {
    if (std::towupper(static_cast<wint_t>(*a)) != std::towupper(static_cast<wint_t>(*b))) return false;
  }
  // True only if both texts ended together, so "GET" does not match "GETS".
  return *a == *b;
}

// The size counts a terminator, so a limit of 260 keeps at most 259 characters. It must be at
// least 1, or the subtraction wraps.
std::wstring Cut(std::wstring text, std::size_t chars) {
  if (text.size() > chars - 1) text.resize(chars - 1);
  return text;
}

// The handles of one exchange, closed in reverse order.
struct Handles {
  HINTERNET session = nullptr;
  HINTERNET connection = nullptr;
  HINTERNET request = nullptr;
  // Runs on every return of HttpRequest, so a half-opened exchange needs no clean-up of its own. A
  // handle that was never opened is still null and is skipped.
  ~Handles() {
    if (request != nullptr) WinHttpCloseHandle(request);
    if (connection != nullptr) WinHttpCloseHandle(connection);
    if (session != nullptr) WinHttpCloseHandle(session);
  }
};

// Needs h.session open. Handles are stored in h as soon as they exist, so after a false return
// their owner still closes them.
bool OpenRequest(Handles& h, const wchar_t* verb, const wchar_t* url) {
  wchar_t host[kHostChars] = {};
  wchar_t path[kPathChars] = {};
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // The lengths tell WinHttpCrackUrl how much room each buffer has; a host or path that does not
  // fit makes it fail, and no connection is opened.
  parts.lpszHostName = host;
  parts.dwHostNameLength = kHostChars;
  parts.lpszUrlPath = path;
  parts.dwUrlPathLength = kPathChars;
  if (!WinHttpCrackUrl(url, 0, 0, &parts)) return false;
  h.connection = WinHttpConnect(h.session, host, parts.nPort, 0);
  if (h.connection == nullptr) return false;
  // Encryption follows the scheme alone, not the port: an http address on port 443 is still sent
  // in the clear.
  const DWORD flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
  h.request = WinHttpOpenRequest(h.connection, verb, path, nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                 flags);
  return h.request != nullptr;
}

void AddHeaders(HINTERNET request, int bodyLength) {
  const std::wstring block = L"Content-Length: " + std::to_wstring(bodyLength) +
                             L"\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n"
                             L"Accept:application/prs.Qorix.v1+json\r\n";
  // A length of -1 makes WinHTTP measure the block up to its terminator.
  if (!WinHttpAddRequestHeaders(request, block.c_str(), static_cast<DWORD>(-1),
                                WINHTTP_ADDREQ_FLAG_COALESCE_WITH_SEMICOLON))
    Record(GetLastError());
}

void SetOptionText(HINTERNET request, DWORD option, const std::wstring& text) {
  if (!WinHttpSetOption(request, option, const_cast<wchar_t*>(text.c_str()), static_cast<DWORD>(text.size())))
    Record(GetLastError());
}

// A failure here is recorded but does not stop the request, which is then sent with whatever
// options did take effect.
void SetConfiguredProxy(HINTERNET request, const HttpClientSettings& settings) {
  WINHTTP_PROXY_INFO proxy{WINHTTP_ACCESS_TYPE_NAMED_PROXY, const_cast<wchar_t*>(settings.proxyName.c_str()), nullptr};
  if (!WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &proxy, sizeof proxy)) Record(GetLastError());
  // Credentials hang on the user name: a password stored without one is not used.
  if (settings.proxyUserName.empty()) return;
  SetOptionText(request, WINHTTP_OPTION_PROXY_USERNAME, settings.proxyUserName);
  if (!settings.proxyPassword.empty()) SetOptionText(request, WINHTTP_OPTION_PROXY_PASSWORD, settings.proxyPassword);
}

// The one retry through the user's own proxy settings.
bool SendThroughUserProxy(const Handles& h, const wchar_t* url) {
  // WinHTTP allocates the three strings of this structure and leaves them to the caller, hence the
  // GlobalFree calls at the end, which both branches must reach.
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) {
    Record(GetLastError());
    return false;
  }
  bool sent = false;
  // A configuration script takes precedence. If its lookup fails, the named proxy is not tried; if
  // neither is set, nothing is sent and the error of the first attempt stays recorded.
  if (config.lpszAutoConfigUrl != nullptr) {
    WINHTTP_AUTOPROXY_OPTIONS options{WINHTTP_AUTOPROXY_AUTO_DETECT | WINHTTP_AUTOPROXY_CONFIG_URL,
                                      WINHTTP_AUTO_DETECT_TYPE_DHCP, config.lpszAutoConfigUrl, nullptr, 0, TRUE};
    WINHTTP_PROXY_INFO found{};
    if (WinHttpGetProxyForUrl(h.session, url, &options, &found)) {
      // This replaces any proxy that SetConfiguredProxy put on the same request handle.
      if (WinHttpSetOption(h.request, WINHTTP_OPTION_PROXY, &found, sizeof found))
        sent = WinHttpSendRequest(h.request, nullptr, 0, nullptr, 0, 0, 0) != FALSE;
      if (!sent) Record(GetLastError());
      GlobalFree(found.lpszProxy);
      GlobalFree(found.lpszProxyBypass);
    } else {
      Record(GetLastError());
    }
  } else if (config.lpszProxy != nullptr) {
    std::wstring server = Cut(config.lpszProxy, kProxyTextChars);
    std::wstring bypass = config.lpszProxyBypass != nullptr ? Cut(config.lpszProxyBypass, kProxyTextChars) : L"";
    // Points into server and bypass, so both must stay alive and unchanged until the option is
    // set.
    WINHTTP_PROXY_INFO named{WINHTTP_ACCESS_TYPE_NAMED_PROXY, server.data(), bypass.empty() ? nullptr : bypass.data()};
    if (WinHttpSetOption(h.request, WINHTTP_OPTION_PROXY, &named, sizeof named)) {
      sent = WinHttpSendRequest(h.request, nullptr, 0, nullptr, 0, 0, 0) != FALSE;
      if (!sent) Record(GetLastError());
    } else {
      Record(GetLastError());
    }
  }
  GlobalFree(config.lpszAutoConfigUrl);
  GlobalFree(config.lpszProxy);
  GlobalFree(config.lpszProxyBypass);
  return sent;
}

// The whole body, or false when it does not fit limit bytes or the transfer broke off (a body
// cut short may still parse, so nothing of it is kept).
bool ReadBody(HINTERNET request, std::size_t limit, std::string* body) {
  for (;;) {
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request, &available)) {
      body->clear();
      Record(GetLastError());
      return false;
    }
    if (available == 0) return true;
    // The body never grows past limit, so the subtraction cannot wrap. With a limit of 1023 and
    // 1000 bytes held, 23 more are accepted and 24 are refused.
    if (available > limit - body->size()) {
      body->clear();
      Record(kErrorInsufficientBuffer);
      return false;
    }
    const std::size_t start = body->size();
    body->resize(start + available);
    DWORD read = 0;
    if (!WinHttpReadData(request, body->data() + start, available, &read)) {
      body->clear();
      Record(GetLastError());
      return false;
    }
    // Drops the part of the enlarged string that the read did not fill; otherwise zero bytes would
    // end up inside the body.
    body->resize(start + read);
    if (read == 0) return true;
  }
}

}  // namespace

void InitHttpSettings() {
  {
    std::lock_guard lock(g_settingsMutex);
    g_settings = HttpClientSettings{};
  }
  Record(0);
}

DWORD GetHttpLastError() { return g_lastError.load(std::memory_order_relaxed); }

HttpClientSettings CurrentHttpSettings() {
  std::lock_guard lock(g_settingsMutex);
  return g_settings;
}

void SetHttpSettings(const HttpClientSettings& settings) {
  // Copying and cutting are done before the lock is taken, so it is held just for the move.
  // Requests already running keep the copy they started with.
  HttpClientSettings copy = settings;
  copy.proxyName = Cut(copy.proxyName, HttpClientSettings::kProxyNameChars);
  copy.proxyUserName = Cut(copy.proxyUserName, HttpClientSettings::kCredentialChars);
  copy.proxyPassword = Cut(copy.proxyPassword, HttpClientSettings::kCredentialChars);
  copy.agentName = Cut(copy.agentName, HttpClientSettings::kAgentChars);
  std::lock_guard lock(g_settingsMutex);
  g_settings = std::move(copy);
}

wchar_t* AnsiToWideAlloc(const char* text) {
  if (text == nullptr) return nullptr;
  const std::wstring wide = corvane::os::Utf8ToWide(text);
  // The array is zero-filled and one longer than the text, which supplies the terminator that
  // std::copy does not write.
  auto* copy = new (std::nothrow) wchar_t[wide.size() + 1]();
  if (copy != nullptr) std::copy(wide.begin(), wide.end(), copy);
  return copy;
}

int HttpRequest(const wchar_t* method, const wchar_t* url, const char* body, int bodyLength, char* reply,
                int replySize, BOOL useConfiguredProxy) {
  if (url == nullptr || *url == L'\0') {
    Record(kErrorPathNotFound);
    return -1;
  }
  // HTTP verbs are case-sensitive, so the upper-case literal is sent rather than the caller's
  // spelling.
  const wchar_t* verb = nullptr;
  if (method != nullptr && EqualsNoCase(method, L"GET")) verb = L"GET";
  else if (method != nullptr && EqualsNoCase(method, L"POST")) verb = L"POST";
  // The buffer must hold the 14-byte marker and a terminator, so 15 is the smallest size accepted.
  // A null body is fine as long as its length is 0.
  if (verb == nullptr || reply == nullptr || replySize < kNoLinkServerLength + 1 || bodyLength < 0 ||
      (body == nullptr && bodyLength > 0)) {
    Record(kErrorInvalidParameter);
    return -1;
  }
  // One copy serves the whole exchange, so a change made meanwhile by another thread cannot mix
  // old and new values.
  const HttpClientSettings settings = CurrentHttpSettings();
  Handles h;
  h.session = WinHttpOpen(settings.agentName.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                          WINHTTP_NO_PROXY_BYPASS, 0);
  if (h.session == nullptr) {
    Record(GetLastError());
    return -1;
  }
  WinHttpSetTimeouts(h.session, settings.resolveTimeout, settings.connectTimeout, settings.sendTimeout,
                     settings.receiveTimeout);
  bool sent = false;
  if (OpenRequest(h, verb, url)) {
    AddHeaders(h.request, bodyLength);
    if (useConfiguredProxy) SetConfiguredProxy(h.request, settings);
    sent = WinHttpSendRequest(h.request, nullptr, 0, nullptr, 0, 0, 0) != FALSE;
    if (!sent) {
      Record(GetLastError());
      sent = SendThroughUserProxy(h, url);
    }
  }
  if (!sent) {
    // Overwrites the start of the buffer instead of appending. The marker is what tells this 0
    // apart from the 0 of an empty reply.
    std::memcpy(reply, kNoLinkServer, kNoLinkServerLength);
    return 0;
  }
  if (bodyLength > 0) {
    DWORD written = 0;
    if (!WinHttpWriteData(h.request, body, static_cast<DWORD>(bodyLength), &written)) Record(GetLastError());
  }
  if (!WinHttpReceiveResponse(h.request, nullptr)) return 0;
  std::string received;
  // Collected in a separate string so that a transfer that breaks off leaves the caller's buffer
  // untouched.
  if (!ReadBody(h.request, static_cast<std::size_t>(replySize) - 1, &received)) return 0;
  const std::size_t stored = strnlen(reply, static_cast<std::size_t>(replySize) - 1);  // appended after what is there
  // The last byte is never written, so the caller's zero there ends the text. With a buffer of 100
  // bytes and 14 already in use, up to 85 fit.
  if (received.size() > static_cast<std::size_t>(replySize) - 1 - stored) {
    Record(kErrorInsufficientBuffer);
    return 0;
  }
  std::memcpy(reply + stored, received.data(), received.size());
  return static_cast<int>(received.size());
}
