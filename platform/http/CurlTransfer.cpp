/*
 * Runs one HTTP exchange through a libcurl multi handle on the thread of whichever call is
 * waiting. Create configures the transfer; then WaitConnected, Write until the announced body is
 * complete, WaitResponseHeaders, and WaitData with Read in turn take it forward. The waiting calls
 * share Drive, which pumps libcurl until a condition holds; libcurl's callbacks meanwhile fill the
 * buffers and set the flags those conditions test. Pausing in both directions ties libcurl's pace
 * to the caller's, and the first error recorded stays the transfer's error.
 */
#include "platform/http/CurlTransfer.h"

#include "platform/http/RedirectPolicy.h"
#include "platform/http/TrustAnchor.h"
#include "platform/http/WinHttp.h"
#include "platform/os/Clock.h"
#include "platform/os/Event.h"
#include "platform/os/Thread.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

namespace corvane::http {
namespace {

std::atomic<std::size_t> g_waitingCalls{0};

// Counts a call for as long as Drive runs, whichever return it leaves by. Not copyable, since a
// copy would subtract twice.
struct WaitingCall {
  WaitingCall() { g_waitingCalls.fetch_add(1, std::memory_order_acq_rel); }
  ~WaitingCall() { g_waitingCalls.fetch_sub(1, std::memory_order_acq_rel); }
  WaitingCall(const WaitingCall&) = delete;
  WaitingCall& operator=(const WaitingCall&) = delete;
};

// Short enough that a virtual clock's advance and a termination request are seen promptly.
constexpr int kPollSliceMs = 20;

// A worker told to stop gives up its exchange at the next slice.
bool StopEventSet(const os::Thread& thread) {
  const os::RefPtr<os::Event> stop = thread.StopEvent();
  return stop && stop->IsSet();
}

// The size test comes first because std::equal is given no end for b. The casts matter because
// tolower is undefined for negative char values.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Also drops the line end that libcurl leaves on header lines, so a blank line becomes empty and
// OnHeader can see the end of a block. The result points into the caller's text.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// libcurl follows every 3xx answer that names a Location.
bool IsRedirect(long status) { return status >= 300 && status < 400; }

// Used for failures libcurl found itself; CollectDone puts an error set by a callback first. An
// unsupported protocol counts as a redirect failure because libcurl reports it when a redirect
// leaves the allowed schemes.
DWORD MapCurlCode(CURLcode code) {
  switch (code) {
    case CURLE_OK: return ERROR_SUCCESS;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return ERROR_WINHTTP_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT: return ERROR_WINHTTP_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT: return ERROR_WINHTTP_TIMEOUT;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE: return ERROR_WINHTTP_SECURE_FAILURE;
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_UNSUPPORTED_PROTOCOL: return ERROR_WINHTTP_REDIRECT_FAILED;
    case CURLE_ABORTED_BY_CALLBACK: return ERROR_WINHTTP_OPERATION_CANCELLED;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING: return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
    case CURLE_FILESIZE_EXCEEDED: return ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW;
    case CURLE_OUT_OF_MEMORY: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_WINHTTP_CONNECTION_ERROR;
  }
}

}  // namespace

std::size_t WaitingCallCount() { return g_waitingCalls.load(std::memory_order_acquire); }

// Zero and negative timeouts mean unbounded and become the cap, so Drive always works with a
// finite deadline.
std::int64_t EffectiveTimeoutMs(int timeoutMs) { return timeoutMs <= 0 ? kUnboundedTimeoutCapMs : timeoutMs; }

// Returns null for a null multi handle or when any option is refused; the destructor then releases
// what Configure had acquired. The multi handle and the cancelled flag are borrowed and must
// outlive the transfer.
std::unique_ptr<CurlTransfer> CurlTransfer::Create(CURLM* multi, const std::atomic<bool>& cancelled,
                                                   TransferSetup setup) {
  if (multi == nullptr) return nullptr;
  std::unique_ptr<CurlTransfer> transfer(new CurlTransfer(multi, cancelled, std::move(setup)));
  if (!transfer->Configure()) return nullptr;
  return transfer;
}

CurlTransfer::CurlTransfer(CURLM* multi, const std::atomic<bool>& cancelled, TransferSetup setup)
    : m_multi(multi), m_cancelled(cancelled), m_setup(std::move(setup)) {
  m_currentUrl = m_setup.url;
  m_body = std::move(m_setup.initialBody);
}

// The easy handle leaves the multi handle before it is cleaned up, and the header list goes last
// because libcurl keeps a pointer to it, not a copy.
CurlTransfer::~CurlTransfer() {
  if (m_added) curl_multi_remove_handle(m_multi, m_easy);
  if (m_easy != nullptr) curl_easy_cleanup(m_easy);
  curl_slist_free_all(m_headerList);
}

bool CurlTransfer::Configure() {
  m_easy = curl_easy_init();
  if (m_easy == nullptr) return false;
  const TransferSetup& s = m_setup;
  bool ok = true;
  // After the first refused option the rest are skipped, and the one test of ok near the end
  // covers them all.
  auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(m_easy, option, value) == CURLE_OK; };

  set(CURLOPT_URL, s.url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, kMaxRedirects);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_HTTP_VERSION, s.http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
  // Peer and host verification are libcurl's defaults and stay on.
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string anchor = TestTrustAnchor();
  if (!anchor.empty()) {
    // CURL_BLOB_COPY makes libcurl take its own copy, as anchor is gone when this method returns.
    curl_blob blob{const_cast<char*>(anchor.data()), anchor.size(), CURL_BLOB_COPY};
    set(CURLOPT_CAINFO_BLOB, &blob);
  }

  if (s.verb == "HEAD") {
    set(CURLOPT_NOBODY, 1L);
  } else if (s.sendsBody) {
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(s.bodyTotal));
    set(CURLOPT_READFUNCTION, &CurlTransfer::ReadThunk);
    set(CURLOPT_READDATA, this);
    set(CURLOPT_SEEKFUNCTION, &CurlTransfer::SeekThunk);
    set(CURLOPT_SEEKDATA, this);
    // POST mode supplies the upload through ReadThunk; the custom request replaces just the method
    // word, so a PUT with a body is a POST upload named PUT.
    if (s.verb != "POST") set(CURLOPT_CUSTOMREQUEST, s.verb.c_str());
  } else if (s.verb == "GET") {
    set(CURLOPT_HTTPGET, 1L);
  } else {
    set(CURLOPT_CUSTOMREQUEST, s.verb.c_str());
  }

  for (const std::string& line : s.headerLines) {
    // A failed append returns null and leaves the old list intact, so the member is overwritten
    // only on success and the destructor can still free it.
    curl_slist* next = curl_slist_append(m_headerList, line.c_str());
    if (next == nullptr) return false;
    m_headerList = next;
  }
  set(CURLOPT_HTTPHEADER, m_headerList);
  if (!s.userAgent.empty()) set(CURLOPT_USERAGENT, s.userAgent.c_str());

  set(CURLOPT_PROXY, s.proxyUrl.c_str());  // "" also keeps libcurl from reading the environment
  if (!s.proxyUserName.empty()) set(CURLOPT_PROXYUSERNAME, s.proxyUserName.c_str());
  if (!s.proxyPassword.empty()) set(CURLOPT_PROXYPASSWORD, s.proxyPassword.c_str());
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

  // libcurl's connect timeout includes name resolution, so both limits are added: 5000 ms to
  // resolve and 10000 ms to connect give 15000 ms.
  const std::int64_t connectMs = EffectiveTimeoutMs(s.timeouts.resolveMs) + EffectiveTimeoutMs(s.timeouts.connectMs);
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectMs));
  set(CURLOPT_TIMEOUT_MS, kMaxTransferMs);
  set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(s.limits.maxBodyBytes));

  set(CURLOPT_HEADERFUNCTION, &CurlTransfer::HeaderThunk);
  set(CURLOPT_HEADERDATA, this);
  set(CURLOPT_WRITEFUNCTION, &CurlTransfer::WriteThunk);
  set(CURLOPT_WRITEDATA, this);
  set(CURLOPT_PREREQFUNCTION, &CurlTransfer::PrereqThunk);
  set(CURLOPT_PREREQDATA, this);
  set(CURLOPT_XFERINFOFUNCTION, &CurlTransfer::ProgressThunk);
  set(CURLOPT_XFERINFODATA, this);
  set(CURLOPT_NOPROGRESS, 0L);
  if (!ok) return false;
  // Added last, once every option is in place; m_added tells the destructor whether there is
  // something to remove.
  m_added = curl_multi_add_handle(m_multi, m_easy) == CURLM_OK;
  return m_added;
}

// Pumps the transfer until ready holds, it fails or ends, the thread is told to stop, or timeoutMs
// has passed on the current clock. The limit covers this one call, not the whole exchange. A
// timeout or stop is recorded through Fail, so later steps fail with it too.
template <typename Ready>
DWORD CurlTransfer::Drive(Ready ready, std::int64_t timeoutMs) {
  os::Clock& clock = os::CurrentClock();
  const std::uint64_t deadline = clock.NowMs() + static_cast<std::uint64_t>(timeoutMs);
  os::Thread* self = os::Thread::Current();
  const WaitingCall waiting;
  for (;;) {
    if (m_cancelled.load(std::memory_order_acquire)) {
      // Fail keeps an earlier error, so the value returned may be that one and not the
      // cancellation.
      Fail(ERROR_WINHTTP_OPERATION_CANCELLED);
      return m_error;
    }
    if (m_error == ERROR_SUCCESS && !m_done) {
      int running = 0;
      curl_multi_perform(m_multi, &running);
      CollectDone();
    }
    // A step already reached counts even when the transfer failed after it; the next step
    // reports the failure.
    if (ready()) return ERROR_SUCCESS;
    if (m_error != ERROR_SUCCESS) return m_error;
    if (m_done) return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;  // ended without reaching the step
    if ((self->IsLayerThread() && self->TerminateRequested()) || StopEventSet(*self)) {
      Fail(ERROR_WINHTTP_OPERATION_CANCELLED);
      // The next pass skips libcurl because m_error is now set, and returns that error.
      continue;
    }
    const std::uint64_t now = clock.NowMs();
    if (now >= deadline) {
      Fail(ERROR_WINHTTP_TIMEOUT);
      continue;
    }
    // Under a virtual clock the time left says nothing about real waiting, so the full slice is
    // used. On a real clock the last poll is cut to fit: 7 ms left polls for at most 7 ms.
    int slice = kPollSliceMs;
    if (!clock.IsVirtual()) slice = static_cast<int>(std::min<std::uint64_t>(deadline - now, kPollSliceMs));
    curl_multi_poll(m_multi, nullptr, 0, slice, nullptr);
  }
}

// Takes the end of this transfer from the multi handle's message queue and turns its result into
// m_error.
void CurlTransfer::CollectDone() {
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(m_multi, &queued)) {
    if (message->msg != CURLMSG_DONE || message->easy_handle != m_easy) continue;
    m_done = true;
    const CURLcode result = message->data.result;
    if (result == CURLE_OK) continue;
    // A callback that refuses data shows up in libcurl as a general write error, which would map
    // to ERROR_WINHTTP_CONNECTION_ERROR. The reason the callback stored therefore goes first.
    if (m_abortError != ERROR_SUCCESS) Fail(m_abortError);
    else if (m_cancelled.load(std::memory_order_acquire)) Fail(ERROR_WINHTTP_OPERATION_CANCELLED);
    else Fail(MapCurlCode(result));
  }
}

// The first error wins: a cancellation after a timeout still reports the timeout.
void CurlTransfer::Fail(DWORD error) {
  if (m_error == ERROR_SUCCESS) m_error = error;
}

// curl_easy_pause sets both directions at once, so one that must stay paused has to be named
// again. Callers clear the flag of the direction they resume before calling.
void CurlTransfer::Unpause() {
  int mask = CURLPAUSE_CONT;
  if (m_sendPaused) mask |= CURLPAUSE_SEND;
  if (m_recvPaused) mask |= CURLPAUSE_RECV;
  curl_easy_pause(m_easy, mask);
}

// m_connected is set by PrereqThunk, which libcurl calls once the connection is up and before it
// sends the request.
DWORD CurlTransfer::WaitConnected() {
  return Drive([this] { return m_connected; }, EffectiveTimeoutMs(m_setup.timeouts.resolveMs) +
                                                   EffectiveTimeoutMs(m_setup.timeouts.connectMs));
}

DWORD CurlTransfer::Write(const void* data, std::size_t size) {
  if (m_error != ERROR_SUCCESS) return m_error;
  // A chunk past the announced length is refused without harming the transfer: with 100 bytes
  // announced and 60 held, 50 more are rejected and 40 are accepted.
  if (size > m_setup.bodyTotal - m_body.size()) return ERROR_INVALID_PARAMETER;
  // Sent bytes are kept as well, since OnSeek may have to replay the body from the start.
  m_body.append(static_cast<const char*>(data), size);
  if (m_sendPaused) {
    m_sendPaused = false;
    Unpause();
  }
  // Waits until libcurl has taken the bytes, which does not mean that the peer has them. A
  // transfer that ended well also counts, as a server may answer without reading the whole body.
  // The m_error test is needed because Drive asks ready before it looks at errors.
  return Drive([this] { return m_error == ERROR_SUCCESS && (m_bodyOffset >= m_body.size() || m_done); },
               EffectiveTimeoutMs(m_setup.timeouts.sendMs));
}

DWORD CurlTransfer::WaitResponseHeaders() {
  // With body bytes still owed, libcurl would stay paused in OnRead and the wait could not
  // succeed.
  if (m_body.size() < m_setup.bodyTotal) return m_error != ERROR_SUCCESS ? m_error : ERROR_WINHTTP_INCORRECT_HANDLE_STATE;
  return Drive([this] { return m_headersComplete; }, EffectiveTimeoutMs(m_setup.timeouts.receiveMs));
}

// Success with *available at 0 means the end of the body. Bytes already buffered are handed out
// before a failure is reported, so the error appears once they have been read.
DWORD CurlTransfer::WaitData(std::size_t* available) {
  *available = Buffered();
  if (*available > 0) return ERROR_SUCCESS;
  const DWORD error = Drive([this] { return Buffered() > 0 || (m_done && m_error == ERROR_SUCCESS); },
                            EffectiveTimeoutMs(m_setup.timeouts.receiveMs));
  *available = Buffered();
  return *available > 0 ? ERROR_SUCCESS : error;
}

// Does not wait: it copies what is buffered, up to size, and returns 0 when nothing is.
std::size_t CurlTransfer::Read(void* buffer, std::size_t size) {
  const std::size_t count = std::min(size, Buffered());
  std::memcpy(buffer, m_buffer.data() + m_readOffset, count);
  m_readOffset += count;
  if (m_readOffset == m_buffer.size()) {
    m_buffer.clear();
    m_readOffset = 0;
  } else if (m_readOffset > kReceiveWindowBytes) {
    // Consumed bytes are cut off only after more than a window of them has gathered, so small
    // reads do not shift the buffer each time.
    m_buffer.erase(0, m_readOffset);
    m_readOffset = 0;
  }
  // Runs after the trimming because Unpause can append to m_buffer at once.
  if (m_recvPaused && Buffered() < kReceiveWindowBytes) {
    m_recvPaused = false;
    Unpause();  // may deliver held bytes through OnBody at once
  }
  return count;
}

// Receives one header line per call and gathers the block in m_pending. Returning anything but
// size makes libcurl abort; m_abortError then holds the reason for CollectDone.
std::size_t CurlTransfer::OnHeader(const char* data, std::size_t size) {
  if (m_abortError != ERROR_SUCCESS) return 0;
  const std::string_view line(data, size);
  if (line.rfind("HTTP/", 0) == 0) {  // status line: a new response starts
    m_pending.clear();
    m_pendingBytes = 0;
    return size;
  }
  const std::string_view text = Trim(line);
  if (text.empty()) return EndOfHeaderBlock() ? size : 0;
  m_pendingBytes += size;
  if (m_pending.size() + 1 > m_setup.limits.maxHeaderCount) {
    m_abortError = ERROR_WINHTTP_HEADER_COUNT_EXCEEDED;
    return 0;
  }
  if (m_pendingBytes > m_setup.limits.maxHeaderBytes) {
    m_abortError = ERROR_WINHTTP_HEADER_SIZE_OVERFLOW;
    return 0;
  }
  // Tests line, since text has lost the leading blank that marks a fold. A value "b" followed by a
  // line "  c" becomes "b c".
  if ((line.front() == ' ' || line.front() == '\t') && !m_pending.empty()) {  // folded line
    m_pending.back().value += ' ';
    m_pending.back().value += text;
    return size;
  }
  // Splits at the first colon, so a URL in a value keeps its own. A line with no colon or an empty
  // name is refused.
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) {
    m_abortError = ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
    return 0;
  }
  m_pending.push_back({std::string(Trim(text.substr(0, colon))), std::string(Trim(text.substr(colon + 1)))});
  return size;
}

// Sorts the finished block into interim, redirect or final. Only a final one sets
// m_headersComplete, which is how OnBody knows whether body bytes belong to the caller. Returning
// false aborts the transfer.
bool CurlTransfer::EndOfHeaderBlock() {
  long status = 0;
  curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 100 && status < 200) {  // interim response; the real one follows
    m_pending.clear();
    m_pendingBytes = 0;
    return true;
  }
  auto location = std::find_if(m_pending.begin(), m_pending.end(),
                               [](const ResponseHeader& h) { return EqualsNoCase(h.name, "Location"); });
  if (IsRedirect(status) && location != m_pending.end()) {
    // libcurl follows it; check first that it stays within http/https, never drops TLS and is bounded.
    std::optional<std::string> target;
    // Judged against the URL that sent this answer, not the first one, so each hop of a chain is
    // checked. Once the hops are used up, target stays empty and fails like a refused one.
    if (m_redirects < kMaxRedirects) target = AllowedRedirect(m_currentUrl, location->value);
    m_pending.clear();
    m_pendingBytes = 0;
    if (!target) {
      m_abortError = ERROR_WINHTTP_REDIRECT_FAILED;
      return false;
    }
    m_currentUrl = std::move(*target);
    ++m_redirects;
    return true;
  }
  // A 3xx answer without a Location also ends here and is given to the caller as it is.
  m_status = status;
  m_headers = std::move(m_pending);
  m_pending.clear();
  m_headersComplete = true;
  // The length in a HEAD answer describes a body that will not come, so the limit does not apply.
  if (m_setup.verb == "HEAD") return true;
  for (const ResponseHeader& header : m_headers) {
    if (!EqualsNoCase(header.name, "Content-Length")) continue;
    std::uint64_t declared = 0;
    const auto [end, ec] = std::from_chars(header.value.data(), header.value.data() + header.value.size(), declared);
    // Refuses an oversized body before its first byte arrives; a number too big for 64 bits counts
    // as oversized. A value that is not a number passes, as OnBody still counts the bytes.
    if (ec == std::errc::result_out_of_range || (ec == std::errc() && declared > m_setup.limits.maxBodyBytes)) {
      m_abortError = ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW;
      return false;
    }
  }
  return true;
}

std::size_t CurlTransfer::OnBody(const char* data, std::size_t size) {
  if (m_abortError != ERROR_SUCCESS) return 0;
  if (!m_headersComplete) return size;  // body of a redirect being followed
  // Limits the total received, not what is buffered: with a limit of 1000 and 900 received, a
  // chunk of 200 is refused whole.
  if (m_received + size > m_setup.limits.maxBodyBytes) {
    m_abortError = ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW;
    return 0;
  }
  // Tested before appending, so one chunk may carry the buffer past the window. A paused chunk is
  // neither stored nor counted, because libcurl delivers it again after Unpause.
  if (Buffered() >= kReceiveWindowBytes) {
    m_recvPaused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  m_buffer.append(data, size);
  m_received += size;
  return size;
}

std::size_t CurlTransfer::OnRead(char* buffer, std::size_t size) {
  if (m_cancelled.load(std::memory_order_acquire)) return CURL_READFUNC_ABORT;
  const std::size_t available = m_body.size() - m_bodyOffset;
  if (available == 0) {
    // Returning 0 would tell libcurl the body is over, so while bytes are still owed the upload
    // pauses until Write adds some.
    if (m_body.size() < m_setup.bodyTotal) {
      m_sendPaused = true;
      return CURL_READFUNC_PAUSE;
    }
    return 0;
  }
  const std::size_t count = std::min(size, available);
  std::memcpy(buffer, m_body.data() + m_bodyOffset, count);
  m_bodyOffset += count;
  return count;
}

// Moves the point from which OnRead goes on. An offset equal to the body size is allowed and
// leaves nothing to send for now.
int CurlTransfer::OnSeek(curl_off_t offset, int origin) {
  // A followed 307/308 sends the body again from the start.
  if (origin != SEEK_SET || offset < 0 || static_cast<std::uint64_t>(offset) > m_body.size())
    return CURL_SEEKFUNC_CANTSEEK;
  m_bodyOffset = static_cast<std::size_t>(offset);
  return CURL_SEEKFUNC_OK;
}

// Configure registers this as the callback pointer, so the object must stay at its address while
// libcurl holds the handle.
std::size_t CurlTransfer::HeaderThunk(char* data, std::size_t size, std::size_t count, void* self) {
  return static_cast<CurlTransfer*>(self)->OnHeader(data, size * count);
}

std::size_t CurlTransfer::WriteThunk(char* data, std::size_t size, std::size_t count, void* self) {
  return static_cast<CurlTransfer*>(self)->OnBody(data, size * count);
}

std::size_t CurlTransfer::ReadThunk(char* buffer, std::size_t size, std::size_t count, void* self) {
  return static_cast<CurlTransfer*>(self)->OnRead(buffer, size * count);
}

int CurlTransfer::SeekThunk(void* self, curl_off_t offset, int origin) {
  return static_cast<CurlTransfer*>(self)->OnSeek(offset, origin);
}

int CurlTransfer::PrereqThunk(void* self, char*, char*, int, int) {
  static_cast<CurlTransfer*>(self)->m_connected = true;
  return CURL_PREREQFUNC_OK;
}

// A nonzero return makes libcurl abort, so a cancellation takes effect inside curl_multi_perform
// too, not just at Drive's next pass.
int CurlTransfer::ProgressThunk(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<CurlTransfer*>(self)->m_cancelled.load(std::memory_order_acquire) ? 1 : 0;
}

}  // namespace corvane::http
