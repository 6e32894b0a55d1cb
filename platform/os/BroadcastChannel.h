#pragma once
// The local sockets that carry broadcasts between running instances. Each process binds one
// datagram socket "<pid>.sock" in the "corvane-broadcast" folder of the user's runtime folder
// ($XDG_RUNTIME_DIR, else a private folder under $TMPDIR); a listener thread posts what
// arrives to the process's top-level windows. An arrival names a registered message; a name
// this process has not registered, or a malformed record, is dropped and counted.

#include "platform/os/Result.h"
#include "platform/os/WinUserTypes.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace corvane::os {

// The record on the wire: this header, then nameBytes bytes of UTF-8 name.
struct BroadcastRecordHeader {
  std::uint32_t magic;
  std::uint16_t version;
  std::uint16_t nameBytes;
  std::uint64_t wParam;
  std::int64_t lParam;
};
inline constexpr std::size_t kBroadcastRecordHeaderSize = 24;
static_assert(sizeof(BroadcastRecordHeader) == kBroadcastRecordHeaderSize);

struct BroadcastArrival {
  std::wstring name;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

class BroadcastChannel {
public:
  static constexpr std::uint32_t kMagic = 0x4D425643;  // "CVBM"
  static constexpr std::uint16_t kVersion = 1;
  static constexpr std::size_t kMaxNameBytes = 1024;
  static constexpr int kPollIntervalMs = 100;

  static BroadcastChannel& Instance();
  ~BroadcastChannel();

  // Binds this process's socket and starts the listener once; false when that is impossible.
  bool EnsureListening();
  // Sends to every other live instance and removes sockets of dead ones. Returns how many
  // instances it reached.
  std::size_t SendToPeers(const std::wstring& name, WPARAM wParam, LPARAM lParam);

  static std::vector<std::uint8_t> Encode(const std::wstring& name, WPARAM wParam, LPARAM lParam);
  static std::optional<BroadcastArrival> Decode(std::span<const std::uint8_t> bytes);
  // Posts a decoded arrival to the top-level windows when its name is registered here.
  bool Deliver(const BroadcastArrival& arrival);

  // The folder of the sockets, made private to the user when missing.
  static Result<std::string> Folder();

  std::uint64_t DroppedCount() const { return m_dropped.load(std::memory_order_relaxed); }
  std::uint64_t DeliveredCount() const { return m_delivered.load(std::memory_order_relaxed); }

private:
  BroadcastChannel() = default;
  void Listen();
  void Stop();

  std::mutex m_mutex;  // guards start and stop
  int m_fd = -1;
  bool m_failed = false;
  std::string m_path;
  std::thread m_listener;
  std::atomic<bool> m_stop{false};
  std::atomic<std::uint64_t> m_dropped{0};
  std::atomic<std::uint64_t> m_delivered{0};
};

}  // namespace corvane::os
