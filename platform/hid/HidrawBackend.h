#pragma once
// Real devices through Linux hidraw: every node found in sysfs becomes one interface per
// top-level collection on the HID bus, as the original platform splits them. One thread reads
// every node and routes each input report by its id; it also rescans sysfs every second.

#include "platform/hid/HidrawScanner.h"
#include "platform/os/Result.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace corvane::hid {

class HidrawBackend {
public:
  static constexpr std::uint64_t kRescanMs = 1000;
  static constexpr int kPollMs = 100;  // how soon Stop is seen

  static Result<std::unique_ptr<HidrawBackend>> Create(HidrawRoots roots);
  ~HidrawBackend();
  HidrawBackend(const HidrawBackend&) = delete;
  HidrawBackend& operator=(const HidrawBackend&) = delete;

  // Plugs what is present now and starts the reader thread.
  Status Start();
  // Ends the thread (within kPollMs) and unplugs every interface of this backend.
  void Stop();
  // Plugs new nodes and unplugs the interfaces of nodes that vanished or failed.
  void Rescan();
  std::vector<std::wstring> PluggedPaths() const;
  // Input reports whose id no collection of their node owns.
  std::uint64_t UnroutedReports() const { return m_unrouted.load(std::memory_order_relaxed); }

private:
  struct Node;  // one opened hidraw node and its interfaces
  HidrawBackend(HidrawRoots roots, int wakeFd) : m_roots(std::move(roots)), m_wakeFd(wakeFd) {}
  void Run();
  void ReadNode(Node& node);
  std::shared_ptr<Node> OpenNode(const HidrawNode& found);
  // Logs a node's failure once, not on every rescan.
  void LogFailureOnce(const std::string& name, const std::string& line);
  void Drop(const std::shared_ptr<Node>& node);
  std::vector<std::shared_ptr<Node>> Nodes() const;

  const HidrawRoots m_roots;
  const int m_wakeFd;
  std::atomic<bool> m_stop{false};
  std::atomic<std::uint64_t> m_unrouted{0};
  std::thread m_thread;
  std::mutex m_scanLock;                      // one rescan at a time; taken before m_lock
  std::set<std::string> m_reportedFailures;   // nodes whose open failure was logged; guarded by m_scanLock
  mutable std::mutex m_lock;
  std::vector<std::shared_ptr<Node>> m_nodes;  // guarded by m_lock
};

// The program's choice when no simulated machine is selected: hidraw with the roots of the
// environment. A second call does nothing.
Status StartHidrawBackend();
void StopHidrawBackend();

}  // namespace corvane::hid
