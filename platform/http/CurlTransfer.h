#pragma once
// One HTTP exchange on a libcurl easy handle, driven step by step from the caller's thread:
// connect, stream the body, wait for the final response's headers, read the body. Every step
// waits in bounded poll slices against a deadline on the layer's clock and gives up when the
// request is cancelled or the calling thread is asked to terminate. One thread at a time.

#include "platform/http/HttpLimits.h"
#include "platform/os/Win32Types.h"

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvane::http {

struct Timeouts {
  int resolveMs = 0;
  int connectMs = 60000;
  int sendMs = 30000;
  int receiveMs = 30000;
};

struct ResponseHeader {
  std::string name;
  std::string value;
};

struct TransferSetup {
  std::string url;
  std::string verb;  // upper case
  bool http10 = false;
  bool sendsBody = false;  // POST-style upload of bodyTotal bytes
  std::uint64_t bodyTotal = 0;
  std::string initialBody;
  std::vector<std::string> headerLines;  // "Name: value"
  std::string userAgent;                 // empty: none
  std::string proxyUrl;                  // empty: direct
  std::string proxyUserName;
  std::string proxyPassword;
  Timeouts timeouts;
  ResponseLimits limits;
};

// Calls of the whole process currently waiting inside a transfer step (tests use it to know
// that a call is blocked before they close its handle).
std::size_t WaitingCallCount();

// Effective milliseconds of a WinHTTP time-out (0 and -1 are bounded by the cap).
std::int64_t EffectiveTimeoutMs(int timeoutMs);

class CurlTransfer {
public:
  // Returns null when libcurl cannot set the transfer up.
  static std::unique_ptr<CurlTransfer> Create(CURLM* multi, const std::atomic<bool>& cancelled, TransferSetup setup);
  ~CurlTransfer();
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  // Each returns ERROR_SUCCESS or the WinHTTP error that ends the exchange.
  DWORD WaitConnected();
  DWORD Write(const void* data, std::size_t size);
  DWORD WaitResponseHeaders();
  // Waits until body bytes are buffered or the body ended; *available 0 means the end.
  DWORD WaitData(std::size_t* available);
  // Takes up to size buffered bytes; call after WaitData.
  std::size_t Read(void* buffer, std::size_t size);

  bool HeadersComplete() const { return m_headersComplete; }
  const std::vector<ResponseHeader>& Headers() const { return m_headers; }
  // The final response's status, once HeadersComplete().
  long StatusCode() const { return m_status; }

private:
  CurlTransfer(CURLM* multi, const std::atomic<bool>& cancelled, TransferSetup setup);
  bool Configure();
  template <typename Ready>
  DWORD Drive(Ready ready, std::int64_t timeoutMs);
  void CollectDone();
  void Fail(DWORD error);
  void Unpause();
  std::size_t Buffered() const { return m_buffer.size() - m_readOffset; }

  std::size_t OnHeader(const char* data, std::size_t size);
  bool EndOfHeaderBlock();
  std::size_t OnBody(const char* data, std::size_t size);
  std::size_t OnRead(char* buffer, std::size_t size);
  int OnSeek(curl_off_t offset, int origin);

  static std::size_t HeaderThunk(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t WriteThunk(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t ReadThunk(char* buffer, std::size_t size, std::size_t count, void* self);
  static int SeekThunk(void* self, curl_off_t offset, int origin);
  static int PrereqThunk(void* self, char*, char*, int, int);
  static int ProgressThunk(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

  CURLM* m_multi;
  CURL* m_easy = nullptr;
  curl_slist* m_headerList = nullptr;
  const std::atomic<bool>& m_cancelled;
  TransferSetup m_setup;
  bool m_added = false;

  std::string m_currentUrl;
  int m_redirects = 0;
  bool m_connected = false;
  bool m_done = false;
  DWORD m_error = ERROR_SUCCESS;  // sticky once set
  DWORD m_abortError = ERROR_SUCCESS;

  std::string m_body;
  std::size_t m_bodyOffset = 0;
  bool m_sendPaused = false;

  std::vector<ResponseHeader> m_pending;  // headers of the response being received
  std::size_t m_pendingBytes = 0;
  std::vector<ResponseHeader> m_headers;  // the final response's
  bool m_headersComplete = false;
  long m_status = 0;

  std::string m_buffer;
  std::size_t m_readOffset = 0;
  std::uint64_t m_received = 0;
  bool m_recvPaused = false;
};

}  // namespace corvane::http
