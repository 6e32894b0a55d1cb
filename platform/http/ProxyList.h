#pragma once
// WinHTTP proxy lists and bypass lists, turned into the proxy libcurl uses for one request.

#include "platform/http/InternetObjects.h"

#include <string>
#include <string_view>

namespace corvane::http {

// "http://host:port" for a request to host over http or https; "" to go direct (no proxy,
// a bypassed host, or no entry for that scheme).
std::string ProxyUrlFor(const ProxySettings& settings, bool secure, std::string_view host);
// True when every entry of a WinHTTP proxy list reads as "[scheme=][http://]host[:port]".
bool IsValidProxyList(std::wstring_view list);
bool BypassesProxy(std::wstring_view bypassList, std::string_view host);

}  // namespace corvane::http
