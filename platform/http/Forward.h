#pragma once
// Declarations of the HTTP layer's types, for headers that only pass them around.

namespace corvane::http {
class CurlTransfer;
class InternetHandleTable;
struct ConnectionObject;
struct InternetObject;
struct ProxySettings;
struct RequestObject;
struct ResponseLimits;
struct SessionObject;
struct Timeouts;
}  // namespace corvane::http
