#include "platform/input/EvdevReadLoop.h"

#include <libevdev/libevdev.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace corvane::input {

Result<std::size_t> EvdevReadLoop::Read(const NextEvent& next, std::span<input_event> out) {
  std::size_t count = 0;
  while (count < out.size()) {
    input_event event{};
    const int rc = next(m_syncing ? LIBEVDEV_READ_FLAG_SYNC : LIBEVDEV_READ_FLAG_NORMAL, event);
    if (rc == -EAGAIN) {
      if (!m_syncing) break;
      m_syncing = false;  // the state change is out; go on with what is queued
      continue;
    }
    if (rc == -ENODEV) return MakeError(ErrorCode::Disconnected, "the node is gone");
    if (rc < 0) return MakeError(ErrorCode::IoError, std::string("read failed: ") + std::strerror(-rc));
    if (rc == LIBEVDEV_READ_STATUS_SYNC && !m_syncing) {
      // The SYN_DROPPED itself: a reader told of it would drop the very state change that follows.
      m_syncing = true;
      continue;
    }
    out[count++] = event;
  }
  return count;
}

}  // namespace corvane::input
