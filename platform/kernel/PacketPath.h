#pragma once
// Marks a stretch of a thread as the mouse packet path. While marked, pool allocations and
// blocking waits bugcheck: nothing on the packet path may allocate or wait.

namespace corvane::kernel {

class ScopedPacketPath {
public:
  ScopedPacketPath();
  ~ScopedPacketPath();
  ScopedPacketPath(const ScopedPacketPath&) = delete;
  ScopedPacketPath& operator=(const ScopedPacketPath&) = delete;
};

bool OnPacketPath();
// Bugchecks when the caller is on the packet path; what names the forbidden operation.
void CheckNotOnPacketPath(const char* what);

}  // namespace corvane::kernel
