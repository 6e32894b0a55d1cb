#pragma once
// The read loop over libevdev's next-event call, apart from the node so that its handling of
// dropped events can be tried without a device. After the kernel dropped events the
// SYN_DROPPED is not handed on: libevdev's state change that makes up for the loss is, closed
// by its own SYN_REPORT, even when it spans several reads. One reader at a time.

#include "platform/os/Result.h"

#include <linux/input.h>

#include <cstddef>
#include <functional>
#include <span>

namespace corvane::input {

class EvdevReadLoop {
public:
  // libevdev_next_event's form: the read flags in, the event out, its return value back.
  using NextEvent = std::function<int(unsigned flags, input_event& event)>;

  // Up to out.size() events of what libevdev has now, without waiting.
  Result<std::size_t> Read(const NextEvent& next, std::span<input_event> out);
  // A state change is still being handed out: its events wait although the node is not readable.
  bool Syncing() const { return m_syncing; }

private:
  bool m_syncing = false;
};

}  // namespace corvane::input
