/*
 * Asks the update service whether a newer version exists and fetches the file it offers.
 * CheckUpdate posts the product key and installed version to the base address and hands the answer
 * to ParseReply, whose url can then go to DownloadFile. A download first vets the address, learns
 * the length from a HEAD request, then streams the GET body into a PartialFile, which takes the
 * target's name only after the last byte is on disk. Between steps it polls the current thread's
 * stop event. Two process-wide atomic counters are the only state that calls share.
 */
#include "shell/CUpdateClient.h"

#include "device/CJsonFile.h"
#include "device/DebugOutput.h"
#include "device/JsonAccess.h"
#include "device/TextConversions.h"
#include "platform/http/WinHttp.h"
#include "platform/os/Event.h"
#include "platform/os/Registry.h"
#include "platform/os/TextConvert.h"
#include "platform/os/Thread.h"
#include "shell/HttpRequest.h"
#include "shell/InstalledEntries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr DWORD kVersionTextChars = 260;
constexpr DWORD kUrlPartChars = 512;

// Relaxed order is enough, since no other data is read on the strength of this count.
std::atomic<std::uint64_t> g_yields{0};
// Keeps the partial names of two downloads to the same target apart within one process.
std::atomic<std::uint32_t> g_partialSerial{0};

// A REG_SZ value of HKEY_CURRENT_USER, empty when there is none.
std::wstring ReadUserText(const wchar_t* keyPath, const wchar_t* valueName) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return L"";
  // 260 * 8 = 2080 characters, of which the query may fill 2079. Registry text need not end in a
  // zero, so the last one kept here ends the string built below. A longer value fails the query
  // and reads as empty.
  std::vector<wchar_t> text(kVersionTextChars * 8, L'\0');
  DWORD type = REG_NONE;
  DWORD size = static_cast<DWORD>((text.size() - 1) * sizeof(wchar_t));
  const LONG result = RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || type != REG_SZ) return L"";
  return std::wstring(text.data());
}

// Searching backwards from position 0 tests that one place only, so long texts are not scanned.
bool StartsWith(const std::wstring& text, const wchar_t* prefix) { return text.rfind(prefix, 0) == 0; }

// The size test must come first: with a shorter text the subtraction would wrap round to a huge
// position.
bool EndsWith(const std::wstring& text, const std::wstring& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A number as the service wrote it; anything past 32 bits reads as the largest value, and so does
// a negative one (wcstoull negates it, which turns a large one into a small positive number).
std::uint32_t ReadVersionNumber(const std::wstring& text, int base) {
  // Skips the blanks that wcstoull would skip, so that "  -5" is also seen as negative.
  const std::size_t first = text.find_first_not_of(L" \t\n\v\f\r");
  if (first != std::wstring::npos && text[first] == L'-') return 0xFFFFFFFFu;
  // Text without leading digits gives 0. On overflow wcstoull returns its own largest value, which
  // the next line cuts to 32 bits.
  const unsigned long long value = std::wcstoull(text.c_str(), nullptr, base);
  return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(value);
}

// The format must match the type of value, as nothing checks it here. The longest text made in
// this code is "&version=-2147483648", 20 characters, well within 64.
std::wstring Format(const wchar_t* format, auto value) {
  wchar_t text[64];
  std::swprintf(text, 64, format, value);
  return text;
}

// A thread without a stop event counts as not stopped. The reference keeps the event alive while
// it is asked.
bool StopRequested() {
  const corvane::os::RefPtr<corvane::os::Event> stop = corvane::os::Thread::Current()->StopEvent();
  return stop && stop->IsSet();
}

// Owns one WinHTTP handle, which may be null. Copying is barred because two owners would close it
// twice.
struct Handle {
  HINTERNET value = nullptr;
  explicit Handle(HINTERNET h) : value(h) {}
  ~Handle() {
    if (value != nullptr) WinHttpCloseHandle(value);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

struct DownloadTarget {
  std::wstring host;
  std::wstring path;
  INTERNET_PORT port = 0;
  bool secure = false;
};

// Only http and https; never a plain download for a service reached over TLS.
bool CrackDownloadUrl(const std::wstring& url, DownloadTarget* target) {
  wchar_t scheme[kUrlPartChars] = {}, host[kUrlPartChars] = {}, user[kUrlPartChars] = {},
          password[kUrlPartChars] = {}, path[kUrlPartChars] = {}, extra[kUrlPartChars] = {};
  // Giving each part a buffer and its size makes WinHttpCrackUrl copy the parts out as separate
  // strings. A part too long for its 512 characters fails the call, so the address is refused.
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.lpszScheme = scheme;
  parts.dwSchemeLength = kUrlPartChars;
  parts.lpszHostName = host;
  parts.dwHostNameLength = kUrlPartChars;
  parts.lpszUserName = user;
  parts.dwUserNameLength = kUrlPartChars;
  parts.lpszPassword = password;
  parts.dwPasswordLength = kUrlPartChars;
  parts.lpszUrlPath = path;
  parts.dwUrlPathLength = kUrlPartChars;
  parts.lpszExtraInfo = extra;
  parts.dwExtraInfoLength = kUrlPartChars;
  if (!WinHttpCrackUrl(url.c_str(), 0, ICU_ESCAPE, &parts)) return false;
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) return false;
  target->secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  // The service address is looked up afresh for an http link; an https link skips the lookup. By
  // now target is partly filled, so callers must not use it after false.
  if (!target->secure && StartsWith(CUpdateClient::ServiceBaseAddress(), L"https://")) return false;
  target->host = host;
  target->path = path[0] != L'\0' ? path : L"/";
  target->port = parts.nPort;
  return true;
}

// Status 200 and exactly one Content-Length within the limit; 0 otherwise.
std::uint64_t CheckedLength(HINTERNET request) {
  DWORD status = 0;
  DWORD size = sizeof status;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, nullptr, &status, &size,
                           nullptr) ||
      status != 200)
    return 0;
  DWORD length = 0;
  // The query moves index on to the next header of the same name. If the second query below
  // succeeds, there are two lengths and neither can be relied on.
  DWORD index = 0;
  size = sizeof length;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER, nullptr, &length, &size,
                           &index))
    return 0;
  DWORD second = 0;
  size = sizeof second;
  if (WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER, nullptr, &second, &size,
                          &index))
    return 0;
  return length <= CUpdateClient::kMaxDownloadBytes ? length : 0;
}

// Returns once the response headers are in, so the caller can query them at once. The caller owns
// the handle; on failure it is closed here and null is returned.
HINTERNET SendRequest(HINTERNET connection, const wchar_t* verb, const DownloadTarget& target) {
  const DWORD flags = WINHTTP_FLAG_REFRESH | (target.secure ? WINHTTP_FLAG_SECURE : 0);
  HINTERNET request = WinHttpOpenRequest(connection, verb, target.path.c_str(), L"HTTP/1.1", WINHTTP_NO_REFERER,
                                         WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
  if (request == nullptr) return nullptr;
  if (!WinHttpSendRequest(request, nullptr, 0, nullptr, 0, 0, 0) || !WinHttpReceiveResponse(request, nullptr)) {
    WinHttpCloseHandle(request);
    return nullptr;
  }
  return request;
}

// The bytes of one download, in a file only this user can read, created new beside the target.
class PartialFile {
public:
  explicit PartialFile(const std::wstring& target) : m_target(corvane::os::WideToUtf8(target)) {
    // For target "/tmp/a.bin", process 812 and serial 3 this gives "/tmp/a.bin.812.3.part".
    // Staying in the target's folder keeps the later rename within one file system.
    m_path = m_target + "." + std::to_string(::getpid()) + "." + std::to_string(g_partialSerial.fetch_add(1)) + ".part";
    // O_EXCL makes the open fail if the name exists, even as a link, so nothing already there is
    // written over.
    m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  }
  // Any path that leaves before a successful Commit removes the partial file; the target is then
  // untouched.
  ~PartialFile() {
    if (m_fd >= 0) ::close(m_fd);
    if (!m_kept) ::unlink(m_path.c_str());
  }
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;

  bool IsOpen() const { return m_fd >= 0; }
  // write may take fewer bytes than asked, so the rest is offered again until none is left.
  bool Write(const char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t written = ::write(m_fd, data, size);
      if (written <= 0) return false;
      data += written;
      size -= static_cast<std::size_t>(written);
    }
    return true;
  }
  // Puts the complete file in the target's place.
  bool Commit() {
    // The data is flushed before the rename, so the target's name does not come to stand for bytes
    // not yet on disk. The file is closed even if the flush failed, and m_fd is cleared so the
    // destructor does not close it again.
    const bool synced = ::fsync(m_fd) == 0;
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    if (!synced || !closed || ::rename(m_path.c_str(), m_target.c_str()) != 0) return false;
    m_kept = true;
    return true;
  }

private:
  std::string m_target;
  std::string m_path;
  int m_fd = -1;
  bool m_kept = false;
};

// Streams the body of get into the partial file with progress; true when total bytes arrived.
bool ReceiveBody(HINTERNET get, PartialFile& file, std::uint64_t total, UpdateProgressFunction callback, void* item,
                 std::uint64_t* received) {
  char chunk[CUpdateClient::kChunkBytes];
  int chunks = 0;
  // With total 3000 and full reads, the chunks are 1024, 1024 and 952 bytes. Progress is reported
  // at 1024 and 2048, and Download reports 3000 after Commit.
  while (*received < total) {
    if (StopRequested()) return false;
    DWORD read = 0;
    if (!WinHttpReadData(get, chunk, sizeof chunk, &read) || read == 0) return false;
    // Checked before writing, so the file cannot grow past the announced length.
    if (read > total - *received || !file.Write(chunk, read)) return false;
    *received += read;
    // The final report comes once the checked file is in place.
    if (*received < total) callback(static_cast<double>(total), static_cast<double>(*received), item);
    // With full chunks this is one pause for every 5120 bytes.
    if (++chunks % CUpdateClient::kChunksPerYield == 0) {
      g_yields.fetch_add(1, std::memory_order_relaxed);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return true;
}

// On failure received still holds the bytes written so far. The handles close in reverse order of
// declaration: request, connection, session.
bool Download(const std::wstring& url, const std::wstring& filePath, UpdateProgressFunction callback, void* item,
              std::uint64_t* received) {
  DownloadTarget target;
  if (!CrackDownloadUrl(url, &target)) return false;
  Handle session(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (session.value == nullptr) return false;
  Handle connection(WinHttpConnect(session.value, target.host.c_str(), target.port, 0));
  if (connection.value == nullptr) return false;
  std::uint64_t announced = 0;
  {
    // The inner block closes the HEAD request before the GET request is opened on the same
    // connection.
    Handle head(SendRequest(connection.value, L"HEAD", target));
    if (head.value == nullptr) return false;
    announced = CheckedLength(head.value);
  }
  if (announced == 0 || StopRequested()) return false;
  Handle get(SendRequest(connection.value, L"GET", target));
  // Both answers must announce the same length; a file that changed between them is refused before
  // anything is created on disk.
  if (get.value == nullptr || CheckedLength(get.value) != announced) return false;
  PartialFile file(filePath);
  if (!file.IsOpen()) return false;
  if (!ReceiveBody(get.value, file, announced, callback, item, received)) return false;
  if (!file.Commit()) return false;
  callback(static_cast<double>(announced), static_cast<double>(announced), item);
  return true;
}

}  // namespace

std::wstring CUpdateClient::ServiceBaseAddress() {
  std::wstring base = ReadUserText(kSettingsKeyPath, kServerValue);
  if (base.empty()) base = kDefaultServer;
  const bool scheme = StartsWith(base, L"http://") || StartsWith(base, L"https://");
  if (!scheme || !EndsWith(base, L"/api/")) return L"";
  return base;
}

// Blocks until the request ends. Without a usable address it sends nothing and returns the name
// "NO_LINK_SERVER".
UpdateInfo CUpdateClient::CheckUpdate(std::wstring appKey, std::int32_t installedVersion, std::int32_t hexadecimal) {
  UpdateInfo info;
  const std::wstring base = ServiceBaseAddress();
  if (base.empty()) {
    info.name = L"NO_LINK_SERVER";
    return info;
  }
  std::unique_ptr<char[]> narrowUrl = CStringToOemAlloc(base + L"updates");
  std::unique_ptr<wchar_t[]> url(AnsiToWideAlloc(narrowUrl.get()));
  if (!url) {
    info.name = L"NO_LINK_SERVER";
    return info;
  }
  // Version 4131 is sent as "&version=1023" in hexadecimal mode and as "&version=4131" otherwise.
  const std::wstring body =
      L"app_key=" + appKey +
      (hexadecimal != 0 ? Format(L"&version=%x", static_cast<unsigned>(installedVersion)) : Format(L"&version=%d", installedVersion));
  const std::string narrowBody = WideToOemString(body.c_str());
  std::vector<char> reply(kReplyBufferBytes, '\0');
  InitHttpSettings();
  // The length passed counts the body's terminating zero.
  const int stored = HttpRequest(L"POST", url.get(), narrowBody.c_str(), static_cast<int>(narrowBody.size() + 1),
                                 reply.data(), kReplyBufferBytes, FALSE);
  return ParseReply(reply.data(), stored, installedVersion, hexadecimal);
}

UpdateInfo CUpdateClient::ParseReply(const char* reply, int storedBytes, std::int32_t installedVersion,
                                     std::int32_t hexadecimal) {
  UpdateInfo info;
  // With no bytes counted, the text in the buffer becomes the name, so reply must be
  // zero-terminated here. CheckUpdate's buffer starts zero-filled.
  if (storedBytes <= 0) {
    info.name = Utf8ToCString(reply);
    return info;
  }
  corvane::Result<Json::Value> parsed =
      CJsonFile::ParseJsonText(std::string_view(reply, static_cast<std::size_t>(storedBytes)));
  if (!parsed.IsOk() || !parsed.Value().isObject()) return info;
  const Json::Value& root = parsed.Value();
  const char* textMembers[] = {"path", "name", "version_name", "version"};
  // All four lengths are checked before any is copied, so an oversized reply yields a default
  // UpdateInfo, not a half-filled one.
  for (const char* member : textMembers) {
    if (corvane::device::TextOf(root, member).size() > kMaxReplyTextBytes) return info;
  }
  auto text = [&](const char* member) { return Utf8ToCString(corvane::device::TextOf(root, member).c_str()); };
  info.url = text("path");
  info.name = text("name");
  info.versionName = text("version_name");
  const std::wstring offered = text("version");
  info.newVersion = L"V" + offered;
  const Json::Value& id = corvane::device::MemberOf(root, "device_id");
  info.device_id = id.isInt() ? id.asInt() : 0;
  std::uint32_t number = 0;
  // The mode must match the one used for the query. Offered "1024" reads as 4132 in hexadecimal,
  // which beats an installed 4131, shown as "V1023". In decimal mode the version name replaces "V"
  // plus the number.
  if (hexadecimal != 0) {
    number = ReadVersionNumber(offered, 16);
    info.curVersion = Format(L"V%04x", static_cast<unsigned>(installedVersion));
  } else {
    number = ReadVersionNumber(offered, 10);
    info.curVersion = Format(L"V%d", installedVersion);
    info.newVersion = info.versionName;
  }
  // 1 means the offer is newer, 7 that it is not; equal versions give 7. The cast turns the capped
  // value 0xFFFFFFFF into -1, so an unreadable number does not beat an installed version of 0 or
  // more.
  info.status = static_cast<std::int32_t>(number) > installedVersion ? 1 : 7;
  return info;
}

// Platform "P", type 2, project "A", model "B" and one 1 give "P_2_A_B_1". An installed version of
// 0 gives the text "NULL" instead.
std::wstring CUpdateClient::MakeAppKey(UpdateDeviceInfo info) {
  if (info.installedVersion == 0) return L"NULL";
  return info.platform + Format(L"_%d", info.type) + L"_" + info.project + L"_" + info.model +
         Format(L"_%d", info.one);
}

// Joins the digits around the dots: "1.2.10" becomes 1210. Missing text, or any character but
// digits and dots, gives 0.
std::int32_t CUpdateClient::GetInstalledVersion() {
  std::wstring text = ReadUserText(kUninstallKeyPath, kDisplayVersionValue);
  if (text.empty() || text.size() >= kVersionTextChars) return 0;
  std::string digits;
  for (wchar_t c : text) {
    if (c == L'.') continue;
    if (c < L'0' || c > L'9') return 0;
    digits += static_cast<char>(c);
  }
  if (digits.empty()) return 0;
  const unsigned long long value = std::strtoull(digits.c_str(), nullptr, 10);
  return value > 0x7FFFFFFFull || digits.size() > 10 ? 0 : static_cast<std::int32_t>(value);
}

// Without a callback nothing is downloaded. Otherwise the last call tells the outcome: total equal
// to received on success, total 0 on failure. It runs on the calling thread.
void CUpdateClient::DownloadFile(std::wstring url, std::wstring filePath, UpdateProgressFunction callback,
                                 void* item) {
  if (callback == nullptr) return;
  std::uint64_t received = 0;
  if (Download(url, filePath, callback, item, &received)) return;
  // Not the link's fault: the window that started it was closed.
  if (StopRequested()) DebugOutput(L"update download: stopped after " + std::to_wstring(received) + L" bytes");
  callback(0, static_cast<double>(received), item);
}

// Runs the same test as Download, without network traffic.
bool CUpdateClient::AcceptsDownloadUrl(const std::wstring& url) {
  DownloadTarget target;
  return CrackDownloadUrl(url, &target);
}

std::uint64_t CUpdateClient::YieldCount() { return g_yields.load(std::memory_order_relaxed); }
