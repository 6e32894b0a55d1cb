// The user's proxy settings. On this platform they are the http_proxy, https_proxy and
// no_proxy environment variables; automatic proxy discovery (WPAD, PAC scripts) does not exist.

#include "platform/http/InternetObjects.h"
#include "platform/http/WinHttp.h"
#include "platform/os/LastError.h"
#include "platform/os/TextConvert.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

using namespace corvane::http;

namespace {

constexpr std::size_t kMaxProxyTextChars = 2048;

std::string Environment(const char* lower, const char* upper) {
  const char* value = std::getenv(lower);
  if (value == nullptr || *value == '\0') value = std::getenv(upper);
  if (value == nullptr) return {};
  return std::string(value).substr(0, kMaxProxyTextChars);
}

// "http://user:secret@host:port/" -> "host:port"; credentials are dropped, never passed on.
std::string ProxyHostPort(std::string value) {
  const std::size_t scheme = value.find("://");
  if (scheme != std::string::npos) {
    if (value.compare(0, scheme, "http") != 0) return {};  // only plain HTTP proxies
    value.erase(0, scheme + 3);
  }
  value = value.substr(0, value.find('/'));
  const std::size_t at = value.rfind('@');
  if (at != std::string::npos) value.erase(0, at + 1);
  return value;
}

LPWSTR GlobalText(const std::string& text) {
  if (text.empty()) return nullptr;
  const std::wstring wide = corvane::os::Utf8ToWide(text);
  auto* copy = static_cast<wchar_t*>(std::calloc(wide.size() + 1, sizeof(wchar_t)));
  if (copy != nullptr) std::wmemcpy(copy, wide.c_str(), wide.size());
  return copy;
}

}  // namespace

BOOL WinHttpGetIEProxyConfigForCurrentUser(WINHTTP_CURRENT_USER_IE_PROXY_CONFIG* config) {
  if (config == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
  *config = {};
  std::string proxy;
  const std::string http = ProxyHostPort(Environment("http_proxy", "HTTP_PROXY"));
  const std::string https = ProxyHostPort(Environment("https_proxy", "HTTPS_PROXY"));
  if (!http.empty()) proxy = "http=" + http;
  if (!https.empty()) proxy += (proxy.empty() ? "https=" : ";https=") + https;
  std::string bypass;
  std::string noProxy = Environment("no_proxy", "NO_PROXY");
  std::size_t start = 0;
  while (start < noProxy.size()) {
    std::size_t end = noProxy.find(',', start);
    if (end == std::string::npos) end = noProxy.size();
    std::string item = noProxy.substr(start, end - start);
    start = end + 1;
    item.erase(0, item.find_first_not_of(" \t"));
    item.erase(item.find_last_not_of(" \t") + 1);
    if (item.empty()) continue;
    if (item.front() == '.') item = "*" + item;
    bypass += (bypass.empty() ? "" : ";") + item;
  }
  config->lpszProxy = GlobalText(proxy);
  config->lpszProxyBypass = GlobalText(bypass);
  if ((!proxy.empty() && config->lpszProxy == nullptr) || (!bypass.empty() && config->lpszProxyBypass == nullptr)) {
    GlobalFree(config->lpszProxy);
    GlobalFree(config->lpszProxyBypass);
    *config = {};
    return FailWith(ERROR_NOT_ENOUGH_MEMORY);
  }
  return TRUE;
}

BOOL WinHttpGetProxyForUrl(HINTERNET session, LPCWSTR url, WINHTTP_AUTOPROXY_OPTIONS* options,
                           WINHTTP_PROXY_INFO* proxyInfo) {
  if (!LookupInternet<SessionObject>(session, InternetKind::Session)) return FALSE;
  if (url == nullptr || options == nullptr || proxyInfo == nullptr ||
      (options->dwFlags & (WINHTTP_AUTOPROXY_AUTO_DETECT | WINHTTP_AUTOPROXY_CONFIG_URL)) == 0)
    return FailWith(ERROR_INVALID_PARAMETER);
  // Nothing here can find or run a proxy script, so discovery fails as it does on a network
  // without one.
  if ((options->dwFlags & WINHTTP_AUTOPROXY_AUTO_DETECT) != 0) return FailWith(ERROR_WINHTTP_AUTODETECTION_FAILED);
  return FailWith(ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT);
}

HGLOBAL GlobalFree(HGLOBAL memory) {
  std::free(memory);
  return nullptr;
}
