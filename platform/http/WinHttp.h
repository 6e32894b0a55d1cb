/*
 * Gives callers the WinHTTP surface for one blocking exchange. Handles nest: a session yields
 * connections, and a connection yields requests. A request is then sent, given any remaining body
 * bytes, asked for its response, and only after that queried for headers and read. Failures show
 * as FALSE or a null handle, with the reason in the last error.
 */
#pragma once
// WinHTTP-shaped types, constants and functions: the synchronous subset the program's update
// client calls. Written for this layer on libcurl; values match what callers expect.

#include "platform/os/Win32Types.h"

#include <cstddef>

using HINTERNET = LPVOID;
using INTERNET_PORT = WORD;
using INTERNET_SCHEME = int;
using LPDWORD = DWORD*;
using HGLOBAL = HANDLE;

// ProxyUrlFor picks a proxy only for the named type; the other two both go direct.
inline constexpr DWORD WINHTTP_ACCESS_TYPE_DEFAULT_PROXY = 0;
inline constexpr DWORD WINHTTP_ACCESS_TYPE_NO_PROXY = 1;
inline constexpr DWORD WINHTTP_ACCESS_TYPE_NAMED_PROXY = 3;

// Being nullptr_t, these convert to whichever pointer type a parameter has, but not to a number.
inline constexpr std::nullptr_t WINHTTP_NO_PROXY_NAME = nullptr;
inline constexpr std::nullptr_t WINHTTP_NO_PROXY_BYPASS = nullptr;
inline constexpr std::nullptr_t WINHTTP_NO_REFERER = nullptr;
inline constexpr std::nullptr_t WINHTTP_DEFAULT_ACCEPT_TYPES = nullptr;
inline constexpr std::nullptr_t WINHTTP_NO_ADDITIONAL_HEADERS = nullptr;
inline constexpr std::nullptr_t WINHTTP_NO_REQUEST_DATA = nullptr;
inline constexpr std::nullptr_t WINHTTP_HEADER_NAME_BY_INDEX = nullptr;
inline constexpr std::nullptr_t WINHTTP_NO_HEADER_INDEX = nullptr;

// WINHTTP_FLAG_ASYNC belongs to WinHttpOpen, the other two to WinHttpOpenRequest.
inline constexpr DWORD WINHTTP_FLAG_ASYNC = 0x10000000;
inline constexpr DWORD WINHTTP_FLAG_REFRESH = 0x00000100;
inline constexpr DWORD WINHTTP_FLAG_SECURE = 0x00800000;

// Zero leaves the port to the scheme: 80 for http and 443 for https.
inline constexpr INTERNET_PORT INTERNET_DEFAULT_PORT = 0;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;
inline constexpr INTERNET_SCHEME INTERNET_SCHEME_HTTP = 1;
inline constexpr INTERNET_SCHEME INTERNET_SCHEME_HTTPS = 2;

inline constexpr DWORD ICU_ESCAPE = 0x80000000;

inline constexpr DWORD WINHTTP_ADDREQ_FLAG_COALESCE_WITH_SEMICOLON = 0x01000000;

inline constexpr DWORD WINHTTP_QUERY_CONTENT_LENGTH = 5;
inline constexpr DWORD WINHTTP_QUERY_STATUS_CODE = 19;
// A modifier combined with an attribute by OR: 19 | 0x20000000 asks for the status code as a DWORD
// instead of text.
inline constexpr DWORD WINHTTP_QUERY_FLAG_NUMBER = 0x20000000;

inline constexpr DWORD WINHTTP_OPTION_PROXY = 38;
inline constexpr DWORD WINHTTP_OPTION_PROXY_USERNAME = 0x1002;
inline constexpr DWORD WINHTTP_OPTION_PROXY_PASSWORD = 0x1003;

// The first two go in dwFlags and the next two in dwAutoDetectFlags. Their values overlap, so a
// mix-up compiles without complaint.
inline constexpr DWORD WINHTTP_AUTOPROXY_AUTO_DETECT = 0x00000001;
inline constexpr DWORD WINHTTP_AUTOPROXY_CONFIG_URL = 0x00000002;
inline constexpr DWORD WINHTTP_AUTO_DETECT_TYPE_DHCP = 0x00000001;
inline constexpr DWORD WINHTTP_AUTO_DETECT_TYPE_DNS_A = 0x00000002;

inline constexpr DWORD ERROR_WINHTTP_TIMEOUT = 12002;
inline constexpr DWORD ERROR_WINHTTP_INTERNAL_ERROR = 12004;
inline constexpr DWORD ERROR_WINHTTP_INVALID_URL = 12005;
inline constexpr DWORD ERROR_WINHTTP_UNRECOGNIZED_SCHEME = 12006;
inline constexpr DWORD ERROR_WINHTTP_NAME_NOT_RESOLVED = 12007;
inline constexpr DWORD ERROR_WINHTTP_INVALID_OPTION = 12009;
inline constexpr DWORD ERROR_WINHTTP_OPERATION_CANCELLED = 12017;
// LookupInternet reports this for a live handle of the wrong kind; a handle that names nothing
// gets ERROR_INVALID_HANDLE.
inline constexpr DWORD ERROR_WINHTTP_INCORRECT_HANDLE_TYPE = 12018;
inline constexpr DWORD ERROR_WINHTTP_INCORRECT_HANDLE_STATE = 12019;
inline constexpr DWORD ERROR_WINHTTP_CANNOT_CONNECT = 12029;
inline constexpr DWORD ERROR_WINHTTP_CONNECTION_ERROR = 12030;
inline constexpr DWORD ERROR_WINHTTP_HEADER_NOT_FOUND = 12150;
inline constexpr DWORD ERROR_WINHTTP_INVALID_SERVER_RESPONSE = 12152;
inline constexpr DWORD ERROR_WINHTTP_INVALID_HEADER = 12153;
inline constexpr DWORD ERROR_WINHTTP_INVALID_QUERY_REQUEST = 12154;
inline constexpr DWORD ERROR_WINHTTP_REDIRECT_FAILED = 12156;
inline constexpr DWORD ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT = 12167;
inline constexpr DWORD ERROR_WINHTTP_SECURE_FAILURE = 12175;
inline constexpr DWORD ERROR_WINHTTP_AUTODETECTION_FAILED = 12180;
inline constexpr DWORD ERROR_WINHTTP_HEADER_COUNT_EXCEEDED = 12181;
inline constexpr DWORD ERROR_WINHTTP_HEADER_SIZE_OVERFLOW = 12182;
inline constexpr DWORD ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW = 12184;

// By WinHTTP's convention the caller sets dwStructSize first. A null pointer with a non-zero
// length asks for a pointer into the URL itself; such a part is not zero-terminated, so its length
// must be used. A non-null pointer is a buffer whose length field holds its capacity in
// characters.
struct URL_COMPONENTS {
  DWORD dwStructSize;
  LPWSTR lpszScheme;
  DWORD dwSchemeLength;
  INTERNET_SCHEME nScheme;
  LPWSTR lpszHostName;
  DWORD dwHostNameLength;
  INTERNET_PORT nPort;
  LPWSTR lpszUserName;
  DWORD dwUserNameLength;
  LPWSTR lpszPassword;
  DWORD dwPasswordLength;
  LPWSTR lpszUrlPath;
  DWORD dwUrlPathLength;
  // Holds the part from '?' or '#' on, so a path without it loses the query string.
  LPWSTR lpszExtraInfo;
  DWORD dwExtraInfoLength;
};
using LPURL_COMPONENTS = URL_COMPONENTS*;

// Travels both ways: into WinHttpSetOption with WINHTTP_OPTION_PROXY, and out of
// WinHttpGetProxyForUrl, where the caller then owns the texts.
struct WINHTTP_PROXY_INFO {
  DWORD dwAccessType;
  LPWSTR lpszProxy;
  LPWSTR lpszProxyBypass;
};

// Texts returned here are released with GlobalFree.
struct WINHTTP_CURRENT_USER_IE_PROXY_CONFIG {
  // Detection, script address and fixed proxy are independent settings, and several can be present
  // at once.
  BOOL fAutoDetect;
  LPWSTR lpszAutoConfigUrl;
  LPWSTR lpszProxy;
  LPWSTR lpszProxyBypass;
};

struct WINHTTP_AUTOPROXY_OPTIONS {
  DWORD dwFlags;
  // Counts only when dwFlags has WINHTTP_AUTOPROXY_AUTO_DETECT, just as the script address counts
  // only with WINHTTP_AUTOPROXY_CONFIG_URL.
  DWORD dwAutoDetectFlags;
  LPCWSTR lpszAutoConfigUrl;
  LPVOID lpvReserved;
  DWORD dwReserved;
  BOOL fAutoLogonIfChallenged;
};

HINTERNET WinHttpOpen(LPCWSTR agent, DWORD accessType, LPCWSTR proxyName, LPCWSTR proxyBypass, DWORD flags);
HINTERNET WinHttpConnect(HINTERNET session, LPCWSTR serverName, INTERNET_PORT port, DWORD reserved);
HINTERNET WinHttpOpenRequest(HINTERNET connection, LPCWSTR verb, LPCWSTR objectName, LPCWSTR version,
                             LPCWSTR referrer, LPCWSTR* acceptTypes, DWORD flags);
// May be called while another thread is blocked on the request: the close cancels it and wakes its
// poll.
BOOL WinHttpCloseHandle(HINTERNET handle);

// A negative time-out other than -1 is refused; 0 and -1 mean "no time-out", which this layer
// bounds by kUnboundedTimeoutCapMs.
BOOL WinHttpSetTimeouts(HINTERNET handle, int resolveTimeout, int connectTimeout, int sendTimeout,
                        int receiveTimeout);
// The option decides how the buffer is read: a WINHTTP_PROXY_INFO for the proxy, text for the user
// name and password.
BOOL WinHttpSetOption(HINTERNET handle, DWORD option, LPVOID buffer, DWORD bufferLength);

// headersLength is in characters; (DWORD)-1 means zero-terminated.
BOOL WinHttpAddRequestHeaders(HINTERNET request, LPCWSTR headers, DWORD headersLength, DWORD modifiers);
// totalLength covers the whole body, including the optional bytes sent here: a total of 1000 with
// 200 optional bytes leaves 800 for WinHttpWriteData.
BOOL WinHttpSendRequest(HINTERNET request, LPCWSTR headers, DWORD headersLength, LPVOID optional,
                        DWORD optionalLength, DWORD totalLength, DWORD_PTR context);
BOOL WinHttpWriteData(HINTERNET request, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten);
BOOL WinHttpReceiveResponse(HINTERNET request, LPVOID reserved);
// bufferLength is in bytes. Content-Length and the status code only; *index walks repeated
// Content-Length headers.
BOOL WinHttpQueryHeaders(HINTERNET request, DWORD infoLevel, LPCWSTR name, LPVOID buffer, LPDWORD bufferLength,
                         LPDWORD index);
// Success with zero bytes available marks the end of the body.
BOOL WinHttpQueryDataAvailable(HINTERNET request, LPDWORD bytesAvailable);
// TRUE with zero bytes read is likewise the end, so a read loop must test both the result and the
// count.
BOOL WinHttpReadData(HINTERNET request, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead);

// urlLength 0 means zero-terminated.
BOOL WinHttpCrackUrl(LPCWSTR url, DWORD urlLength, DWORD flags, LPURL_COMPONENTS components);

// Each non-null text in config becomes the caller's to release.
BOOL WinHttpGetIEProxyConfigForCurrentUser(WINHTTP_CURRENT_USER_IE_PROXY_CONFIG* config);
BOOL WinHttpGetProxyForUrl(HINTERNET session, LPCWSTR url, WINHTTP_AUTOPROXY_OPTIONS* options,
                           WINHTTP_PROXY_INFO* proxyInfo);

// Releases a text returned by the proxy functions above; returns null on success.
HGLOBAL GlobalFree(HGLOBAL memory);
