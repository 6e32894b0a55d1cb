#pragma once
// The small synchronous HTTP client of the update query: one request with a form body, the
// reply body in the caller's buffer. The settings are one guarded record, copied for every
// request; the last error is atomic. Worker threads only (a request blocks up to its time-outs
// and gives up when the calling worker's stop event is set).

#include "platform/os/Win32Types.h"

#include <atomic>
#include <string>

struct HttpClientSettings {
  static constexpr std::size_t kProxyNameChars = 260;
  static constexpr std::size_t kCredentialChars = 50;
  static constexpr std::size_t kAgentChars = 50;

  std::wstring proxyName;
  std::wstring proxyUserName;
  std::wstring proxyPassword;
  std::wstring agentName = L"WinHTTP Client/1.0";
  std::int32_t resolveTimeout = 0;
  std::int32_t connectTimeout = 60000;
  std::int32_t sendTimeout = 30000;
  std::int32_t receiveTimeout = 30000;
};

// The marker written at the start of the reply when nothing could be sent (no terminator).
inline constexpr char kNoLinkServer[] = "NO_LINK_SERVER";
inline constexpr int kNoLinkServerLength = 14;

// Resets the settings and the last error.
void InitHttpSettings();
DWORD GetHttpLastError();
// A copy of the settings as they are now; the next request uses what SetHttpSettings stored.
HttpClientSettings CurrentHttpSettings();
// Texts are cut to their field sizes.
void SetHttpSettings(const HttpClientSettings& settings);

// A new zero-filled wide copy (array delete), or null for null text or no memory.
wchar_t* AnsiToWideAlloc(const char* text);

// Sends method ("GET" or "POST", any case) to url with body and appends the reply to reply, which
// the caller has zero-filled; at most replySize - 1 bytes are stored, so the reply stays a
// zero-terminated text. Returns the bytes stored; 0 for no reply, a reply past the buffer or one
// that broke off before its end (then nothing is stored) or nothing sent ("NO_LINK_SERVER" then leads the buffer); -1 when refused
// before any connection.
int HttpRequest(const wchar_t* method, const wchar_t* url, const char* body, int bodyLength, char* reply,
                int replySize, BOOL useConfiguredProxy);
