/*
 * Keeps the HID bus in step with the hidraw nodes and moves reports both ways. Rescan compares a
 * fresh scan with m_nodes, drops nodes that changed or failed, then opens and plugs new ones. The
 * reader thread in Run polls every node, routes input by report id and calls Rescan when a node is
 * lost or the interval has passed. Output reports come in on the callers' threads and go straight
 * to the shared NodeFile. Nodes are handed around as shared pointers, so a snapshot stays usable
 * after a node is dropped.
 */
#include "platform/hid/HidrawBackend.h"

#include "platform/hid/HidBackend.h"
#include "platform/hid/ReportDescriptorParser.h"
#include "platform/os/Clock.h"
#include "platform/os/DebugOutputSink.h"
#include "platform/os/TextConvert.h"

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvane::hid {

namespace {

constexpr std::size_t kReadBufferBytes = 16384;  // the kernel's largest hidraw report
constexpr int kWriteTimeoutMs = 1000;
constexpr int kReportsPerWake = 64;  // so one chatty node cannot starve the others

void Log(const std::string& line) { OutputDebugStringA(("hidraw: " + line + "\n").c_str()); }

bool IsGoneError(int error) { return error == ENODEV || error == EIO || error == EPIPE || error == ECONNRESET; }

// A node is a character device; a UNIX socket at the node's path stands in for one (tests and
// tools playing a device in another process). Anything else is refused.
int OpenDeviceNode(const std::filesystem::path& path, bool* isSocket) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  if (S_ISCHR(st.st_mode)) {
    *isSocket = false;
    // Non-blocking, so that ReadNode can read until EAGAIN without hanging the one thread that
    // serves all nodes.
    return ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  }
  if (!S_ISSOCK(st.st_mode)) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  // The terminating zero must fit as well, hence >= here and the + 1 in the copy.
  if (text.size() >= sizeof(address.sun_path)) return -1;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  // SOCK_SEQPACKET keeps message boundaries, so one read returns one report, as it does on a
  // hidraw node.
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return -1;
  }
  *isSocket = true;
  return fd;
}

// Owns the descriptor, shared by a Node and all its interfaces. It closes only when the last of
// them lets go, so a late write cannot hit an unrelated file that was given the same number. The
// gone flag is never cleared; a node that returns gets a new NodeFile.
class NodeFile {
public:
  NodeFile(int fd, bool isSocket) : m_fd(fd), m_isSocket(isSocket) {}
  ~NodeFile() { ::close(m_fd); }
  int Fd() const { return m_fd; }
  bool IsGone() const { return m_gone.load(std::memory_order_acquire); }
  void MarkGone() { m_gone.store(true, std::memory_order_release); }

  DWORD Write(std::span<const std::uint8_t> report) {
    if (IsGone()) return ERROR_DEVICE_NOT_CONNECTED;
    // Held across poll and write, so one writer cannot use up the room another has just waited
    // for. Writers to the same node therefore queue behind a slow one.
    std::lock_guard lock(m_writeLock);
    pollfd p{m_fd, POLLOUT, 0};
    const int ready = ::poll(&p, 1, kWriteTimeoutMs);
    if (ready == 0) return ERROR_TIMEOUT;
    if (ready < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return ERROR_DEVICE_NOT_CONNECTED;
    // Writing to a socket whose peer has closed raises SIGPIPE, which ends the process by default.
    // MSG_NOSIGNAL turns that into EPIPE, but send works only on sockets.
    const ssize_t n = m_isSocket ? ::send(m_fd, report.data(), report.size(), MSG_NOSIGNAL)
                                 : ::write(m_fd, report.data(), report.size());
    if (n < 0) return IsGoneError(errno) ? ERROR_DEVICE_NOT_CONNECTED : ERROR_GEN_FAILURE;
    // A report is one unit, so a partial write counts as a failure and the rest is not sent
    // afterwards.
    return static_cast<std::size_t>(n) == report.size() ? ERROR_SUCCESS : ERROR_GEN_FAILURE;
  }

private:
  const int m_fd;
  const bool m_isSocket;
  std::atomic<bool> m_gone{false};
  std::mutex m_writeLock;
};

class HidrawInterface final : public HidInterface {
public:
  HidrawInterface(HidInterfaceDescription description, std::shared_ptr<NodeFile> file)
      : HidInterface(std::move(description)), m_file(std::move(file)) {}
  DWORD SendOutputReport(std::span<const std::uint8_t> report) override { return m_file->Write(report); }

private:
  const std::shared_ptr<NodeFile> m_file;
};

std::unique_ptr<HidrawBackend>& GlobalBackend() {
  static std::unique_ptr<HidrawBackend> backend;
  return backend;
}

std::mutex& GlobalLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

// interfaces and inputIds run in parallel: entry i of both belongs to top-level collection i.
// Apart from the gone flag inside file, a node is filled before it enters m_nodes and not changed
// afterwards, which lets PluggedPaths read plugged from a snapshot.
struct HidrawBackend::Node {
  HidrawNode found;
  std::shared_ptr<NodeFile> file;
  bool usesReportIds = false;
  std::vector<std::shared_ptr<HidInterface>> interfaces;  // one per top-level collection
  std::vector<std::vector<std::uint8_t>> inputIds;        // input report ids of each
  std::vector<std::wstring> plugged;                      // paths this node put on the bus
};

Result<std::unique_ptr<HidrawBackend>> HidrawBackend::Create(HidrawRoots roots) {
  // Test runs set this so that nothing can reach the machine's real devices.
  if (const char* forbid = std::getenv("CORVANE_FORBID_REAL_HIDRAW"); forbid != nullptr && *forbid == '1') {
    const HidrawRoots system = HidrawRoots::System();
    std::error_code error;
    // equivalent compares the folders themselves, not their spelling, so a link to the system
    // folder is refused too. One match is enough.
    if (std::filesystem::equivalent(roots.sysfs, system.sysfs, error) ||
        std::filesystem::equivalent(roots.devices, system.devices, error)) {
      Log("refusing the system's hidraw folders while CORVANE_FORBID_REAL_HIDRAW=1 (a test reached the real devices)");
      return MakeError(ErrorCode::AccessDenied, "hidraw: real device folders are forbidden here");
    }
  }
  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) return MakeError(ErrorCode::IoError, "hidraw: eventfd failed");
  return std::unique_ptr<HidrawBackend>(new HidrawBackend(std::move(roots), wake));
}

HidrawBackend::~HidrawBackend() {
  // The thread polls m_wakeFd, so it has to be joined before the descriptor is closed.
  Stop();
  ::close(m_wakeFd);
}

Status HidrawBackend::Start() {
  if (m_thread.joinable()) return Status::Ok();
  m_stop.store(false);
  // The first scan runs on the caller's thread, so devices already present are on the bus when
  // Start returns.
  Rescan();
  m_thread = std::thread([this] { Run(); });
  return Status::Ok();
}

void HidrawBackend::Stop() {
  if (m_thread.joinable()) {
    // The flag is set before the wake-up write, so the thread finds it set when poll returns. The
    // join comes before the drops, so no read is still delivering to a node being unplugged.
    m_stop.store(true);
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(m_wakeFd, &one, sizeof(one));
    m_thread.join();
  }
  std::lock_guard scan(m_scanLock);
  // Nodes() returns a copy, which allows Drop to erase from m_nodes during the loop.
  for (const auto& node : Nodes()) Drop(node);
}

std::vector<std::shared_ptr<HidrawBackend::Node>> HidrawBackend::Nodes() const {
  std::lock_guard lock(m_lock);
  return m_nodes;
}

std::vector<std::wstring> HidrawBackend::PluggedPaths() const {
  std::vector<std::wstring> paths;
  for (const auto& node : Nodes()) paths.insert(paths.end(), node->plugged.begin(), node->plugged.end());
  return paths;
}

// Builds a node without plugging it. A null result leaves the node out of m_nodes, so the next
// Rescan tries it again.
std::shared_ptr<HidrawBackend::Node> HidrawBackend::OpenNode(const HidrawNode& found) {
  Result<ReportDescriptor> parsed = ReportDescriptorParser::Parse(found.reportDescriptor);
  if (!parsed) {
    LogFailureOnce(found.name, "the device's report descriptor is unusable: " + parsed.GetError().context);
    return nullptr;
  }
  bool isSocket = false;
  const int fd = OpenDeviceNode(found.deviceNode, &isSocket);
  if (fd < 0) {
    LogFailureOnce(found.name, "cannot open " + found.deviceNode.string() + ": " + std::strerror(errno));
    return nullptr;
  }
  auto node = std::make_shared<Node>();
  node->found = found;
  node->file = std::make_shared<NodeFile>(fd, isSocket);
  const auto& collections = parsed.Value().collections;
  // Report ids apply to a whole device: once one collection uses them, every report starts with an
  // id byte.
  for (const TopLevelCollection& tlc : collections) node->usesReportIds = node->usesReportIds || tlc.usesReportIds;
  for (std::size_t i = 0; i < collections.size(); ++i) {
    HidInterfaceDescription description;
    // The collection number counts from 1 and is given only when there are several, while the
    // index counts from 0 in hex. Two collections get 1 with 0000 and 2 with 0001; a single one
    // gets no number and 0000.
    const std::optional<unsigned> col = collections.size() > 1 ? std::optional<unsigned>(static_cast<unsigned>(i + 1))
                                                               : std::nullopt;
    wchar_t index[8];
    std::swprintf(index, std::size(index), L"%04zx", i);
    description.path = MakeInterfacePath(found.vendorId, found.productId, found.interfaceNumber, col,
                                         os::Utf8ToWide(found.name) + L"&0&" + index);
    description.vendorId = found.vendorId;
    description.productId = found.productId;
    description.versionNumber = found.versionNumber;
    description.reportDescriptor = found.reportDescriptor;
    description.topLevelCollection = i;
    std::vector<std::uint8_t> ids;
    for (const ReportSize& r : collections[i].reports) {
      if (r.type == ReportType::Input) ids.push_back(r.reportId);
    }
    node->inputIds.push_back(std::move(ids));
    node->interfaces.push_back(std::make_shared<HidrawInterface>(std::move(description), node->file));
  }
  return node;
}

void HidrawBackend::LogFailureOnce(const std::string& name, const std::string& line) {
  if (m_reportedFailures.insert(name).second) Log(name + ": " + line);
}

// The caller holds m_scanLock and its own reference to the node. Marking the file gone first makes
// new writes fail at once, and m_lock is taken only after the bus calls.
void HidrawBackend::Drop(const std::shared_ptr<Node>& node) {
  node->file->MarkGone();
  for (const std::wstring& path : node->plugged) HidBus::Instance().Unplug(path);
  std::lock_guard lock(m_lock);
  std::erase(m_nodes, node);
}

void HidrawBackend::Rescan() {
  std::lock_guard scan(m_scanLock);
  const std::vector<HidrawNode> found = HidrawScanner::Scan(m_roots);
  // A node that went away may fail differently when it comes back: log it again then.
  std::erase_if(m_reportedFailures, [&](const std::string& name) {
    return std::none_of(found.begin(), found.end(), [&](const HidrawNode& f) { return f.name == name; });
  });
  for (const auto& node : Nodes()) {
    // The name alone is not enough, because the kernel may give hidraw3 to another device between
    // two scans. The old node is then dropped here and the new device opened below in the same
    // pass.
    auto same = std::find_if(found.begin(), found.end(), [&](const HidrawNode& f) {
      return f.name == node->found.name && f.vendorId == node->found.vendorId &&
             f.productId == node->found.productId && f.reportDescriptor == node->found.reportDescriptor;
    });
    if (same == found.end() || node->file->IsGone()) Drop(node);
  }
  for (const HidrawNode& candidate : found) {
    const auto current = Nodes();
    const bool known = std::any_of(current.begin(), current.end(),
                                   [&](const auto& node) { return node->found.name == candidate.name; });
    if (known) continue;
    std::shared_ptr<Node> node = OpenNode(candidate);
    if (!node) continue;
    m_reportedFailures.erase(candidate.name);
    for (const auto& hidInterface : node->interfaces) {
      // Only paths that were really plugged are recorded, so Drop never unplugs a path that this
      // node failed to claim. The node is kept even when a plug fails, which stops every rescan
      // from opening it again.
      Status status = HidBus::Instance().Plug(hidInterface);
      if (status) {
        node->plugged.push_back(hidInterface->Description().path);
      } else {
        Log(candidate.name + ": " + status.GetError().context);
      }
    }
    std::lock_guard lock(m_lock);
    m_nodes.push_back(std::move(node));
  }
}

void HidrawBackend::ReadNode(Node& node) {
  std::vector<std::uint8_t> buffer(kReadBufferBytes + 1);
  // Reports left over after the limit keep the descriptor readable, so the next poll returns at
  // once and continues with them.
  for (int i = 0; i < kReportsPerWake; ++i) {
    // Leave room for a 0 id byte in front when the device numbers no reports.
    const ssize_t n = ::read(node.file->Fd(), buffer.data() + 1, kReadBufferBytes);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
      Log(node.found.name + (n == 0 ? ": device closed" : std::string(": read failed: ") + std::strerror(errno)));
      node.file->MarkGone();
      return;
    }
    std::span<const std::uint8_t> report;
    // An 8-byte report without ids becomes 9 bytes with a leading 0; with ids, the 8 bytes are
    // passed on as read. Either way report[0] is the id used for routing.
    if (node.usesReportIds) {
      report = {buffer.data() + 1, static_cast<std::size_t>(n)};
    } else {
      buffer[0] = 0;
      report = {buffer.data(), static_cast<std::size_t>(n) + 1};
    }
    bool routed = false;
    // No early exit: if several collections list the same input id, each of them gets the report.
    for (std::size_t c = 0; c < node.interfaces.size(); ++c) {
      const auto& ids = node.inputIds[c];
      if (std::find(ids.begin(), ids.end(), report[0]) == ids.end()) continue;
      node.interfaces[c]->DeliverInputReport(report);
      routed = true;
    }
    if (!routed) m_unrouted.fetch_add(1, std::memory_order_relaxed);
  }
}

void HidrawBackend::Run() {
  std::uint64_t lastScan = os::CurrentClock().NowMs();
  while (!m_stop.load()) {
    // The snapshot keeps the descriptors open during poll and fixes the numbering: fds[0] is the
    // wake-up descriptor and fds[i] belongs to nodes[i - 1].
    const auto nodes = Nodes();
    std::vector<pollfd> fds;
    fds.push_back(pollfd{m_wakeFd, POLLIN, 0});
    for (const auto& node : nodes) fds.push_back(pollfd{node->file->Fd(), POLLIN, 0});
    const int ready = ::poll(fds.data(), fds.size(), kPollMs);
    if (m_stop.load()) break;
    bool lost = false;
    if (ready > 0) {
      for (std::size_t i = 1; i < fds.size(); ++i) {
        // Input is read before the hang-up flags are looked at, so reports sent just before a
        // device left are still delivered.
        if (fds[i].revents & POLLIN) ReadNode(*nodes[i - 1]);
        if (fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) nodes[i - 1]->file->MarkGone();
        lost = lost || nodes[i - 1]->file->IsGone();
      }
    }
    const std::uint64_t now = os::CurrentClock().NowMs();
    if (lost || now - lastScan >= kRescanMs) {
      Rescan();
      lastScan = now;
    }
  }
}

Status StartHidrawBackend() {
  // Held until the backend is stored, so two callers cannot both start one. A failed start leaves
  // the global empty and a later call can try again.
  std::lock_guard lock(GlobalLock());
  if (GlobalBackend()) return Status::Ok();
  std::unique_ptr<HidrawBackend> backend = TRY(HidrawBackend::Create(HidrawRoots::FromEnvironment()));
  TRY(backend->Start());
  GlobalBackend() = std::move(backend);
  return Status::Ok();
}

void StopHidrawBackend() {
  std::unique_ptr<HidrawBackend> backend;
  {
    std::lock_guard lock(GlobalLock());
    // Moving the pointer out empties the global under the lock. The destructor, which joins the
    // reader thread, then runs without the lock.
    backend = std::move(GlobalBackend());
  }
  backend.reset();
}

}  // namespace corvane::hid
