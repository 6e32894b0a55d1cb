#pragma once
// One worker thread that writes desktop settings with "gsettings set". It keeps only the latest
// value per key (by the store's serial), so a burst of slider moves ends in one write of the
// last value. Each command runs from an argument vector, without a shell, and is killed when it
// outlasts its bound. Submit is safe from any thread.

#include "platform/os/DesktopInputSettings.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace corvane::os {

class GsettingsWorker {
public:
  static constexpr std::chrono::milliseconds kCommandBound{5000};
  static constexpr std::chrono::milliseconds kIdleWait{1000};
  static constexpr std::size_t kMaxPendingKeys = 64;

  // Runs argv[0] found on PATH with argv; the exit code, or -1 when it could not start, was
  // killed at the bound or ended by a signal.
  using Runner = std::function<int(const std::vector<std::string>& argv, std::chrono::milliseconds bound)>;
  static int RunCommand(const std::vector<std::string>& argv, std::chrono::milliseconds bound);

  explicit GsettingsWorker(Runner runner);
  ~GsettingsWorker();
  GsettingsWorker(const GsettingsWorker&) = delete;
  GsettingsWorker& operator=(const GsettingsWorker&) = delete;

  // A value older (by serial) than the one waiting or written for its key is dropped.
  void Submit(DesktopSetting setting, std::uint64_t serial);
  // Waits until nothing is pending and no command runs, at most bound; false on time-out.
  bool WaitIdle(std::chrono::milliseconds bound);
  // Submissions refused because kMaxPendingKeys keys were already waiting.
  std::size_t Overflow() const { return m_overflow.load(); }

private:
  using Key = std::pair<std::string, std::string>;
  struct Entry {
    std::string value;
    std::uint64_t serial = 0;
  };
  void Run();

  Runner m_runner;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  std::map<Key, Entry> m_pending;
  std::map<Key, std::uint64_t> m_latest;
  bool m_running = false;
  std::atomic<bool> m_stop{false};
  std::atomic<std::size_t> m_overflow{0};
  std::thread m_thread;
};

}  // namespace corvane::os
