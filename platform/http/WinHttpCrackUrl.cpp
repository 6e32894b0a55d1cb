// WinHttpCrackUrl: splits an http or https URL into its parts, into the caller's buffers or as
// pointers into the URL.

#include "platform/http/HttpLimits.h"
#include "platform/http/InternetObjects.h"
#include "platform/http/WinHttp.h"
#include "platform/os/LastError.h"
#include "platform/os/TextConvert.h"

#include <cwchar>
#include <cwctype>

using namespace corvane::http;

namespace {

struct Part {
  std::size_t offset = 0;
  std::size_t length = 0;
};

struct CrackedUrl {
  Part scheme, user, password, host, path, extra;
  INTERNET_SCHEME nScheme = 0;
  INTERNET_PORT port = 0;
};

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

Part Slice(std::size_t begin, std::size_t end) { return {begin, end - begin}; }

DWORD Parse(std::wstring_view url, CrackedUrl* out) {
  const std::size_t schemeEnd = url.find(L"://");
  if (schemeEnd == std::wstring_view::npos || schemeEnd == 0) return ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
  const std::wstring_view scheme = url.substr(0, schemeEnd);
  if (EqualsNoCase(scheme, L"http")) out->nScheme = INTERNET_SCHEME_HTTP;
  else if (EqualsNoCase(scheme, L"https")) out->nScheme = INTERNET_SCHEME_HTTPS;
  else return ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
  out->scheme = Slice(0, schemeEnd);

  const std::size_t authorityBegin = schemeEnd + 3;
  std::size_t authorityEnd = url.find_first_of(L"/?#", authorityBegin);
  if (authorityEnd == std::wstring_view::npos) authorityEnd = url.size();
  std::size_t hostBegin = authorityBegin;
  const std::size_t at = url.substr(0, authorityEnd).rfind(L'@');
  if (at != std::wstring_view::npos && at >= authorityBegin) {
    const std::size_t colon = url.substr(0, at).find(L':', authorityBegin);
    if (colon != std::wstring_view::npos) {
      out->user = Slice(authorityBegin, colon);
      out->password = Slice(colon + 1, at);
    } else {
      out->user = Slice(authorityBegin, at);
    }
    hostBegin = at + 1;
  }
  std::size_t hostEnd = authorityEnd;
  std::size_t portBegin = std::wstring_view::npos;
  if (hostBegin < authorityEnd && url[hostBegin] == L'[') {
    const std::size_t close = url.find(L']', hostBegin);
    if (close == std::wstring_view::npos || close >= authorityEnd) return ERROR_WINHTTP_INVALID_URL;
    hostEnd = close + 1;
    if (hostEnd < authorityEnd) {
      if (url[hostEnd] != L':') return ERROR_WINHTTP_INVALID_URL;
      portBegin = hostEnd + 1;
    }
  } else {
    const std::size_t colon = url.substr(0, authorityEnd).find(L':', hostBegin);
    if (colon != std::wstring_view::npos) {
      hostEnd = colon;
      portBegin = colon + 1;
    }
  }
  if (hostEnd == hostBegin) return ERROR_WINHTTP_INVALID_URL;
  for (std::size_t i = hostBegin; i < hostEnd; ++i)
    if (url[i] <= L' ' || url[i] == 0x7F) return ERROR_WINHTTP_INVALID_URL;
  out->host = Slice(hostBegin, hostEnd);
  out->port = out->nScheme == INTERNET_SCHEME_HTTPS ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
  if (portBegin != std::wstring_view::npos) {
    if (portBegin == authorityEnd || authorityEnd - portBegin > 5) return ERROR_WINHTTP_INVALID_URL;
    unsigned port = 0;
    for (std::size_t i = portBegin; i < authorityEnd; ++i) {
      if (url[i] < L'0' || url[i] > L'9') return ERROR_WINHTTP_INVALID_URL;
      port = port * 10 + static_cast<unsigned>(url[i] - L'0');
    }
    if (port == 0 || port > 65535) return ERROR_WINHTTP_INVALID_URL;
    out->port = static_cast<INTERNET_PORT>(port);
  }
  std::size_t extraBegin = url.find_first_of(L"?#", authorityEnd);
  if (extraBegin == std::wstring_view::npos) extraBegin = url.size();
  out->path = Slice(authorityEnd, extraBegin);
  out->extra = Slice(extraBegin, url.size());
  return ERROR_SUCCESS;
}

// Spaces and non-ASCII characters as %xx of their UTF-8 bytes.
std::wstring Escape(std::wstring_view text) {
  static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
  std::wstring out;
  for (wchar_t c : text) {
    if (c > L' ' && c < 0x7F) {
      out += c;
      continue;
    }
    for (unsigned char byte : corvane::os::WideToUtf8(std::wstring_view(&c, 1))) {
      out += L'%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

// Fills one component; returns false when the caller's buffer is too small (length then holds
// the characters needed, terminator included).
bool Fill(LPCWSTR url, const Part& part, bool escape, LPWSTR* pointer, DWORD* length) {
  if (*pointer == nullptr) {
    if (*length == 0) return true;  // not wanted
    *pointer = const_cast<LPWSTR>(url + part.offset);
    *length = static_cast<DWORD>(part.length);
    return true;
  }
  const std::wstring_view raw(url + part.offset, part.length);
  const std::wstring value = escape ? Escape(raw) : std::wstring(raw);
  if (value.size() + 1 > *length) {
    *length = static_cast<DWORD>(value.size() + 1);
    return false;
  }
  std::wmemcpy(*pointer, value.c_str(), value.size() + 1);
  *length = static_cast<DWORD>(value.size());
  return true;
}

}  // namespace

BOOL WinHttpCrackUrl(LPCWSTR url, DWORD urlLength, DWORD flags, LPURL_COMPONENTS components) {
  if (url == nullptr || components == nullptr || components->dwStructSize != sizeof(URL_COMPONENTS) ||
      (flags & ~ICU_ESCAPE) != 0)
    return FailWith(ERROR_INVALID_PARAMETER);
  const std::size_t length = urlLength != 0 ? urlLength : std::wcslen(url);
  if (length > kMaxUrlChars) return FailWith(ERROR_WINHTTP_INVALID_URL);
  CrackedUrl cracked;
  if (const DWORD error = Parse(std::wstring_view(url, length), &cracked); error != ERROR_SUCCESS)
    return FailWith(error);
  const bool escape = (flags & ICU_ESCAPE) != 0;
  URL_COMPONENTS& c = *components;
  bool fits = Fill(url, cracked.scheme, false, &c.lpszScheme, &c.dwSchemeLength);
  fits = Fill(url, cracked.host, false, &c.lpszHostName, &c.dwHostNameLength) && fits;
  fits = Fill(url, cracked.user, false, &c.lpszUserName, &c.dwUserNameLength) && fits;
  fits = Fill(url, cracked.password, false, &c.lpszPassword, &c.dwPasswordLength) && fits;
  fits = Fill(url, cracked.path, escape, &c.lpszUrlPath, &c.dwUrlPathLength) && fits;
  fits = Fill(url, cracked.extra, escape, &c.lpszExtraInfo, &c.dwExtraInfoLength) && fits;
  c.nScheme = cracked.nScheme;
  c.nPort = cracked.port;
  if (!fits) return FailWith(ERROR_INSUFFICIENT_BUFFER);
  return TRUE;
}
