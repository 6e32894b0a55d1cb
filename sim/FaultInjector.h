#pragma once
// Faults a test arms on a simulated device's command interface. Each fault waits for the
// requests it matches (one command, or any), lets `skip` of them pass, then applies to the next
// `times` of them. Thread-safe: tests arm faults while other threads send commands.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace corvane::sim {

enum class FaultKind : std::uint8_t {
  StatusFF,         // the reply carries status 0xFF; the command is not carried out
  StatusFE,         // the reply carries status 0xFE; the command is not carried out
  LateReply,        // the reply arrives delayMs after the request (on the layer's clock)
  MissingReply,     // the command is carried out, no reply is sent
  MismatchedReply,  // a reply to another command comes first, then the right one
  MismatchedTwice,  // two replies to another command, and no right one
  UnplugMidTransfer,  // the device is unplugged after taking the request, before replying
};

struct Fault {
  static constexpr std::uint8_t kAnyCommand = 0;
  static constexpr std::uint32_t kForever = 0xFFFFFFFFu;

  FaultKind kind = FaultKind::MissingReply;
  std::uint8_t command = kAnyCommand;
  std::uint32_t skip = 0;   // matching requests to let through first
  std::uint32_t times = 1;  // matching requests it applies to (kForever: until cleared)
  std::uint64_t delayMs = 0;  // LateReply only
};

class FaultInjector {
public:
  static constexpr std::size_t kMaxArmed = 64;

  // False when kMaxArmed faults are already armed.
  bool Arm(const Fault& fault);
  void Clear();
  std::size_t Armed() const;
  // The fault for a request of this command, if one applies; consumes one use of it. The first
  // armed fault that matches decides.
  std::optional<Fault> Take(std::uint8_t command);

private:
  mutable std::mutex m_lock;
  std::deque<Fault> m_faults;  // guarded by m_lock
};

}  // namespace corvane::sim
