// The request calls: headers, send, body, response, header queries and body reads.

#include "platform/http/InternetObjects.h"
#include "platform/http/ProxyList.h"
#include "platform/http/WinHttp.h"
#include "platform/os/LastError.h"
#include "platform/os/TextConvert.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <cwchar>
#include <limits>
#include <optional>

using namespace corvane::http;

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool IsTokenChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Parses CR LF separated "Name: value" lines; empty lines are skipped. Refuses the whole block
// when a line is malformed or carries a bare CR, LF or other control character.
std::optional<std::vector<RequestHeader>> ParseHeaderBlock(std::wstring_view block) {
  const std::string text = corvane::os::WideToUtf8(block);
  std::vector<RequestHeader> headers;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    start = end + 2;
    if (line.empty()) continue;
    for (char c : line) {
      const auto u = static_cast<unsigned char>(c);
      if ((u < 0x20 && c != '\t') || u == 0x7F) return std::nullopt;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view name = Trim(line.substr(0, colon));
    if (name.empty() || !std::all_of(name.begin(), name.end(), IsTokenChar)) return std::nullopt;
    headers.push_back({std::string(name), std::string(Trim(line.substr(colon + 1)))});
  }
  return headers;
}

std::size_t HeaderBytes(const std::vector<RequestHeader>& headers) {
  std::size_t total = 0;
  for (const RequestHeader& h : headers) total += h.name.size() + h.value.size() + 4;
  return total;
}

BOOL AddHeaders(RequestObject& request, LPCWSTR headers, DWORD length, bool coalesce) {
  const std::size_t count = length == static_cast<DWORD>(-1) ? std::wcslen(headers) : length;
  if (count > kMaxRequestHeaderBytes) return FailWith(ERROR_WINHTTP_HEADER_SIZE_OVERFLOW);
  std::optional<std::vector<RequestHeader>> parsed = ParseHeaderBlock(std::wstring_view(headers, count));
  if (!parsed) return FailWith(ERROR_WINHTTP_INVALID_HEADER);
  std::vector<RequestHeader> merged = request.headers;
  for (RequestHeader& header : *parsed) {
    auto existing = std::find_if(merged.begin(), merged.end(),
                                 [&](const RequestHeader& h) { return EqualsNoCase(h.name, header.name); });
    if (coalesce && existing != merged.end()) existing->value += "; " + header.value;
    else merged.push_back(std::move(header));
  }
  if (HeaderBytes(merged) > kMaxRequestHeaderBytes) return FailWith(ERROR_WINHTTP_HEADER_SIZE_OVERFLOW);
  request.headers = std::move(merged);
  return TRUE;
}

std::shared_ptr<RequestObject> LookupRequest(HINTERNET handle) {
  return LookupInternet<RequestObject>(handle, InternetKind::Request);
}

std::string BuildUrl(const RequestObject& request) {
  const ConnectionObject& connection = *request.connection;
  INTERNET_PORT port = connection.port;
  if (port == INTERNET_DEFAULT_PORT) port = request.secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
  const bool v6 = connection.host.find(':') != std::string::npos;
  std::string url = request.secure ? "https://" : "http://";
  url += v6 ? "[" + connection.host + "]" : connection.host;
  url += ":" + std::to_string(port) + request.path;
  return url;
}

// The body length the server is told: the request's own Content-Length header when it has one.
std::optional<std::uint64_t> DeclaredBodyLength(const RequestObject& request, DWORD totalLength, bool* invalid) {
  *invalid = false;
  for (const RequestHeader& header : request.headers) {
    if (!EqualsNoCase(header.name, "Content-Length")) continue;
    std::uint64_t value = 0;
    const char* end = header.value.data() + header.value.size();
    const auto [ptr, ec] = std::from_chars(header.value.data(), end, value);
    if (ec != std::errc() || ptr != end) {
      *invalid = true;
      return std::nullopt;
    }
    return value;
  }
  return totalLength;
}

DWORD PrepareSetup(RequestObject& request, std::uint64_t bodyTotal, TransferSetup* setup) {
  SessionObject& session = *request.connection->session;
  setup->url = BuildUrl(request);
  setup->verb = request.verb;
  setup->http10 = request.http10;
  setup->bodyTotal = bodyTotal;
  setup->sendsBody = request.verb == "POST" || bodyTotal > 0;
  if (request.verb == "HEAD" && bodyTotal > 0) return ERROR_INVALID_PARAMETER;
  bool hasAccept = false;
  for (const RequestHeader& header : request.headers) {
    if (EqualsNoCase(header.name, "Content-Length")) continue;  // libcurl sends the body length itself
    hasAccept = hasAccept || EqualsNoCase(header.name, "Accept");
    setup->headerLines.push_back(header.name + ": " + header.value);
  }
  if (!hasAccept) setup->headerLines.emplace_back("Accept:");  // no Accept unless asked for
  setup->headerLines.emplace_back("Expect:");
  ProxySettings proxy;
  {
    std::lock_guard lock(session.mutex);
    setup->userAgent = session.agent;
    proxy = request.hasProxy ? request.proxy : session.proxy;
  }
  setup->proxyUrl = ProxyUrlFor(proxy, request.secure, request.connection->host);
  if (!setup->proxyUrl.empty()) {
    setup->proxyUserName = request.proxyUserName;
    setup->proxyPassword = request.proxyPassword;
  }
  setup->timeouts = request.timeouts;
  setup->limits = CurrentResponseLimits();
  return ERROR_SUCCESS;
}

}  // namespace

BOOL WinHttpAddRequestHeaders(HINTERNET handle, LPCWSTR headers, DWORD headersLength, DWORD modifiers) {
  auto request = LookupRequest(handle);
  if (!request) return FALSE;
  if (headers == nullptr || (modifiers & ~WINHTTP_ADDREQ_FLAG_COALESCE_WITH_SEMICOLON) != 0)
    return FailWith(ERROR_INVALID_PARAMETER);
  std::lock_guard lock(request->callMutex);
  return AddHeaders(*request, headers, headersLength, modifiers != 0);
}

BOOL WinHttpSendRequest(HINTERNET handle, LPCWSTR headers, DWORD headersLength, LPVOID optional,
                        DWORD optionalLength, DWORD totalLength, DWORD_PTR /*context*/) {
  auto request = LookupRequest(handle);
  if (!request) return FALSE;
  if (optional == nullptr && optionalLength != 0) return FailWith(ERROR_INVALID_PARAMETER);
  std::lock_guard lock(request->callMutex);
  request->transfer.reset();
  request->responseReceived = false;
  if (request->cancelled.load(std::memory_order_acquire)) return FailWith(ERROR_WINHTTP_OPERATION_CANCELLED);
  if (headers != nullptr && headersLength != 0 && !AddHeaders(*request, headers, headersLength, false)) return FALSE;
  bool invalid = false;
  const std::optional<std::uint64_t> declared = DeclaredBodyLength(*request, totalLength, &invalid);
  if (invalid) return FailWith(ERROR_WINHTTP_INVALID_HEADER);
  if (*declared > kMaxRequestBodyBytes || optionalLength > *declared) return FailWith(ERROR_INVALID_PARAMETER);
  TransferSetup setup;
  if (const DWORD error = PrepareSetup(*request, *declared, &setup); error != ERROR_SUCCESS) return FailWith(error);
  if (optionalLength > 0) setup.initialBody.assign(static_cast<const char*>(optional), optionalLength);
  std::unique_ptr<CurlTransfer> transfer = CurlTransfer::Create(request->multi, request->cancelled, std::move(setup));
  if (!transfer) return FailWith(ERROR_WINHTTP_INTERNAL_ERROR);
  if (const DWORD error = transfer->WaitConnected(); error != ERROR_SUCCESS) return FailWith(error);
  request->transfer = std::move(transfer);
  return TRUE;
}

BOOL WinHttpWriteData(HINTERNET handle, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten) {
  auto request = LookupRequest(handle);
  if (!request) return FALSE;
  if ((buffer == nullptr && bytesToWrite != 0) || bytesWritten == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
  *bytesWritten = 0;
  std::lock_guard lock(request->callMutex);
  if (!request->transfer || request->transfer->HeadersComplete()) return FailWith(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  if (const DWORD error = request->transfer->Write(buffer, bytesToWrite); error != ERROR_SUCCESS)
    return FailWith(error);
  *bytesWritten = bytesToWrite;
  return TRUE;
}

BOOL WinHttpReceiveResponse(HINTERNET handle, LPVOID reserved) {
  auto request = LookupRequest(handle);
  if (!request) return FALSE;
  if (reserved != nullptr) return FailWith(ERROR_INVALID_PARAMETER);
  std::lock_guard lock(request->callMutex);
  if (!request->transfer) return FailWith(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  if (const DWORD error = request->transfer->WaitResponseHeaders(); error != ERROR_SUCCESS) return FailWith(error);
  request->responseReceived = true;
  return TRUE;
}

namespace {

// Writes value as a number or as wide text, the way the caller asked.
BOOL StoreHeaderValue(const std::string& value, bool number, LPVOID buffer, LPDWORD bufferLength) {
  if (number) {
    DWORD parsed = 0;
    const char* end = value.data() + value.size();
    const auto [ptr, ec] = std::from_chars(value.data(), end, parsed);
    if (ec != std::errc() || ptr != end) return FailWith(ERROR_INVALID_DATA);  // also past 32 bits
    if (buffer == nullptr || *bufferLength < sizeof(DWORD)) {
      *bufferLength = sizeof(DWORD);
      return FailWith(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, &parsed, sizeof parsed);
    *bufferLength = sizeof(DWORD);
    return TRUE;
  }
  const std::wstring text = corvane::os::Utf8ToWide(value);
  const DWORD needed = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  if (buffer == nullptr || *bufferLength < needed) {
    *bufferLength = needed;
    return FailWith(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(buffer, text.c_str(), needed);
  *bufferLength = needed - sizeof(wchar_t);
  return TRUE;
}

}  // namespace

BOOL WinHttpQueryHeaders(HINTERNET handle, DWORD infoLevel, LPCWSTR /*name*/, LPVOID buffer, LPDWORD bufferLength,
                         LPDWORD index) {
  auto request = LookupRequest(handle);
  if (!request) return FALSE;
  if (bufferLength == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
  const DWORD modifiers = infoLevel & 0xFFFF0000u;
  const DWORD level = infoLevel & 0xFFFFu;
  if ((level != WINHTTP_QUERY_CONTENT_LENGTH && level != WINHTTP_QUERY_STATUS_CODE) ||
      (modifiers & ~WINHTTP_QUERY_FLAG_NUMBER) != 0)
    return FailWith(ERROR_WINHTTP_INVALID_QUERY_REQUEST);
  std::lock_guard lock(request->callMutex);
  if (!request->transfer || !request->responseReceived || !request->transfer->HeadersComplete())
    return FailWith(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  const bool number = (modifiers & WINHTTP_QUERY_FLAG_NUMBER) != 0;
  if (level == WINHTTP_QUERY_STATUS_CODE) {
    if (index != nullptr && *index != 0) return FailWith(ERROR_WINHTTP_HEADER_NOT_FOUND);
    if (!StoreHeaderValue(std::to_string(request->transfer->StatusCode()), number, buffer, bufferLength)) return FALSE;
    if (index != nullptr) ++*index;
    return TRUE;
  }
  const DWORD wanted = index != nullptr ? *index : 0;
  DWORD seen = 0;
  for (const ResponseHeader& header : request->transfer->Headers()) {
    if (!EqualsNoCase(header.name, "Content-Length")) continue;
    if (seen++ != wanted) continue;
    if (!StoreHeaderValue(header.value, number, buffer, bufferLength)) return FALSE;
    if (index != nullptr) ++*index;
    return TRUE;
  }
  return FailWith(ERROR_WINHTTP_HEADER_NOT_FOUND);
}

BOOL WinHttpQueryDataAvailable(HINTERNET handle, LPDWORD bytesAvailable) {
  auto request = LookupRequest(handle);
  if (!request) return FALSE;
  std::lock_guard lock(request->callMutex);
  if (!request->transfer || !request->transfer->HeadersComplete())
    return FailWith(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  std::size_t available = 0;
  if (const DWORD error = request->transfer->WaitData(&available); error != ERROR_SUCCESS) return FailWith(error);
  if (bytesAvailable != nullptr)
    *bytesAvailable = static_cast<DWORD>(std::min<std::size_t>(available, std::numeric_limits<DWORD>::max()));
  return TRUE;
}

BOOL WinHttpReadData(HINTERNET handle, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead) {
  auto request = LookupRequest(handle);
  if (!request) return FALSE;
  if ((buffer == nullptr && bytesToRead != 0) || bytesRead == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
  *bytesRead = 0;
  std::lock_guard lock(request->callMutex);
  if (!request->transfer || !request->transfer->HeadersComplete())
    return FailWith(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  if (bytesToRead == 0) return TRUE;
  std::size_t available = 0;
  if (const DWORD error = request->transfer->WaitData(&available); error != ERROR_SUCCESS) return FailWith(error);
  *bytesRead = static_cast<DWORD>(request->transfer->Read(buffer, bytesToRead));
  return TRUE;
}
