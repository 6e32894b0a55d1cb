/*
 * Carries named window messages between processes of one user over Unix datagram sockets.
 * SendToPeers encodes the message as one record and offers it to each other process's socket file
 * in the shared folder. On the receiving side, EnsureListening binds a socket and starts a thread
 * that polls it, decodes records and posts them to the top-level windows. Records carry the
 * message name, not its number, and each receiver looks up its own id. Sending uses a temporary
 * socket of its own, so it works whether or not the listener runs.
 */
#include "platform/os/BroadcastChannel.h"

#include "platform/os/Broadcast.h"
#include "platform/os/DebugOutputSink.h"
#include "platform/os/RegisteredMessages.h"
#include "platform/os/TextConvert.h"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace corvane::os {
namespace {

constexpr const char* kFolderName = "corvane-broadcast";
constexpr const char* kSuffix = ".sock";

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

// Makes the folder if missing and checks that it is a real folder of this user that nobody
// else can enter.
Status MakePrivateFolder(const std::string& path) {
  // An existing entry is no failure here; the checks below decide whether it can be used.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return MakeError(ErrorCode::IoError, "cannot create " + path + ": " + std::strerror(errno));
  }
  struct stat st {};
  // lstat does not follow a symbolic link, so a link fails the S_ISDIR test even when it points to
  // a directory.
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
    return MakeError(ErrorCode::AccessDenied, path + " is not a folder of this user");
  }
  // Mode 0755 leaves 0055 after the mask and is reset to 0700; mode 0700 leaves 0 and skips chmod.
  if ((st.st_mode & 0077) != 0 && chmod(path.c_str(), 0700) != 0) {
    return MakeError(ErrorCode::AccessDenied, path + " is open to other users");
  }
  return Status::Ok();
}

bool FillAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof(*address));
  address->sun_family = AF_UNIX;
  // A path exactly as long as sun_path is refused too, because the copy below also needs room for
  // the terminating null.
  if (path.size() >= sizeof(address->sun_path)) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

std::string OwnSocketName() { return std::to_string(getpid()) + kSuffix; }

void Log(const std::string& line) { OutputDebugStringA(("broadcast: " + line + "\n").c_str()); }

}  // namespace

BroadcastChannel& BroadcastChannel::Instance() {
  static BroadcastChannel channel;
  return channel;
}

BroadcastChannel::~BroadcastChannel() { Stop(); }

Result<std::string> BroadcastChannel::Folder() {
  std::string base;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A relative value counts as unset. With neither variable usable, user 1000 gets
  // /tmp/corvane-1000/corvane-broadcast, and both levels are made private, outermost first.
  if (IsAbsolute(runtime)) {
    base = runtime;
  } else {
    const char* tmp = std::getenv("TMPDIR");
    base = std::string(IsAbsolute(tmp) ? tmp : "/tmp") + "/corvane-" + std::to_string(getuid());
    TRY(MakePrivateFolder(base));
  }
  std::string folder = base + "/" + kFolderName;
  TRY(MakePrivateFolder(folder));
  return folder;
}

bool BroadcastChannel::EnsureListening() {
  std::lock_guard lock(m_mutex);
  if (m_fd >= 0) return true;
  if (m_failed) return false;  // tried once; every window creation would log the same again
  // Set before the attempt so that each early return below leaves it set; only success clears it.
  m_failed = true;
  Result<std::string> folder = Folder();
  if (!folder) {
    Log(folder.GetError().context);
    return false;
  }
  std::string path = folder.Value() + "/" + OwnSocketName();
  sockaddr_un address{};
  if (!FillAddress(path, &address)) {
    Log("socket path too long: " + path);
    return false;
  }
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // bind fails when the path exists, even if no process holds that socket any more.
  unlink(path.c_str());  // a socket left by a dead process that had our pid
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    Log("cannot bind " + path + ": " + std::strerror(errno));
    close(fd);
    return false;
  }
  // Must be set before the thread starts, because Listen reads m_fd without taking the mutex.
  m_fd = fd;
  m_failed = false;
  m_path = path;
  m_stop.store(false);
  m_listener = std::thread([this] { Listen(); });
  return true;
}

// Joins before closing, so the listener never polls a closed or reused descriptor. The join waits
// for the current poll, 100 ms at most, and for queued records to be drained. Holding the mutex
// meanwhile works because Listen does not lock it.
void BroadcastChannel::Stop() {
  std::lock_guard lock(m_mutex);
  if (m_fd < 0) return;
  m_stop.store(true);
  if (m_listener.joinable()) m_listener.join();
  close(m_fd);
  unlink(m_path.c_str());
  m_fd = -1;
}

void BroadcastChannel::Listen() {
  // One byte more than the largest valid record: 24 + 1024 + 1 = 1049.
  std::vector<std::uint8_t> buffer(kBroadcastRecordHeaderSize + kMaxNameBytes + 1);
  while (!m_stop.load()) {
    pollfd p{m_fd, POLLIN, 0};
    // A time-out and an interrupted poll both go back to the m_stop test.
    if (poll(&p, 1, kPollIntervalMs) <= 0) continue;
    for (;;) {
      // Reads until the queue is empty, so one wake-up serves several records. An empty datagram
      // gives n == 0, which is not an end of stream: it fails Decode and is counted as dropped.
      const ssize_t n = recv(m_fd, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
      if (n < 0) break;
      // MSG_TRUNC reports the full length, so an oversized record is seen and dropped.
      std::optional<BroadcastArrival> arrival;
      if (static_cast<std::size_t>(n) <= buffer.size()) {
        arrival = Decode(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
      }
      if (!arrival || !Deliver(*arrival)) m_dropped.fetch_add(1, std::memory_order_relaxed);
    }
  }
}

std::vector<std::uint8_t> BroadcastChannel::Encode(const std::wstring& name, WPARAM wParam, LPARAM lParam) {
  const std::string utf8 = WideToUtf8(name);
  // The limit applies to UTF-8 bytes, not characters. An empty result tells SendToPeers that there
  // is nothing to send.
  if (utf8.empty() || utf8.size() > kMaxNameBytes) return {};
  BroadcastRecordHeader header{kMagic, kVersion, static_cast<std::uint16_t>(utf8.size()),
                               static_cast<std::uint64_t>(wParam), static_cast<std::int64_t>(lParam)};
  std::vector<std::uint8_t> bytes(kBroadcastRecordHeaderSize + utf8.size());
  std::memcpy(bytes.data(), &header, kBroadcastRecordHeaderSize);
  std::memcpy(bytes.data() + kBroadcastRecordHeaderSize, utf8.data(), utf8.size());
  return bytes;
}

std::optional<BroadcastArrival> BroadcastChannel::Decode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kBroadcastRecordHeaderSize) return std::nullopt;
  BroadcastRecordHeader header{};
  // Copied out because the span promises no alignment for the header's 64-bit fields.
  std::memcpy(&header, bytes.data(), kBroadcastRecordHeaderSize);
  if (header.magic != kMagic || header.version != kVersion) return std::nullopt;
  if (header.nameBytes == 0 || header.nameBytes > kMaxNameBytes) return std::nullopt;
  // The length must match exactly: a 2-byte name needs 26 bytes, and both 25 and 27 are refused.
  if (bytes.size() != kBroadcastRecordHeaderSize + header.nameBytes) return std::nullopt;
  std::string utf8(reinterpret_cast<const char*>(bytes.data() + kBroadcastRecordHeaderSize), header.nameBytes);
  if (utf8.find('\0') != std::string::npos) return std::nullopt;
  return BroadcastArrival{Utf8ToWide(utf8), static_cast<WPARAM>(header.wParam), static_cast<LPARAM>(header.lParam)};
}

bool BroadcastChannel::Deliver(const BroadcastArrival& arrival) {
  // Only names this process registered itself: another process never picks our message ids.
  const UINT id = RegisteredMessages::Find(arrival.name);
  if (id == 0) return false;
  DeliverToTopLevelWindows(id, arrival.wParam, arrival.lParam, BroadcastDelivery::Post);
  m_delivered.fetch_add(1, std::memory_order_relaxed);
  return true;
}

std::size_t BroadcastChannel::SendToPeers(const std::wstring& name, WPARAM wParam, LPARAM lParam) {
  const std::vector<std::uint8_t> record = Encode(name, wParam, lParam);
  Result<std::string> folder = Folder();
  if (record.empty() || !folder) return 0;
  DIR* dir = opendir(folder.Value().c_str());
  if (dir == nullptr) return 0;
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    closedir(dir);
    return 0;
  }
  const std::string own = OwnSocketName();
  std::size_t reached = 0;
  while (dirent* entry = readdir(dir)) {
    const std::string file = entry->d_name;
    // Skips our own socket and the dot entries. The length test also refuses a bare ".sock", which
    // has nothing before the suffix.
    if (file == own || file.size() <= std::strlen(kSuffix) || !file.ends_with(kSuffix)) continue;
    const std::string path = folder.Value() + "/" + file;
    sockaddr_un address{};
    if (!FillAddress(path, &address)) continue;
    // Does not block: a peer whose queue is full is logged and skipped, so it cannot hold up the
    // others. Success means that the record was queued, not that the peer knew the name or posted
    // it.
    if (sendto(fd, record.data(), record.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
               reinterpret_cast<const sockaddr*>(&address), sizeof(address)) >= 0) {
      ++reached;
    } else if (errno == ECONNREFUSED || errno == ENOENT) {
      unlink(path.c_str());  // its process has gone
    } else {
      Log("cannot reach " + path + ": " + std::strerror(errno));
    }
  }
  close(fd);
  closedir(dir);
  return reached;
}

}  // namespace corvane::os
