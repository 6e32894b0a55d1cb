#pragma once
// A session bus of the test's own: a dbus-daemon started for the fixture's lifetime, so tests
// never touch the user's bus. The daemon prints its address on a pipe; every wait is bounded.

#include "platform/desktop/SessionBus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

extern char** environ;

namespace desktoptest {

class PrivateBus {
public:
  static constexpr int kStartTimeoutMs = 10000;
  static constexpr int kTestTimeoutMs = 20000;

  PrivateBus() {
    // Beside other tests on a loaded machine a round trip may take seconds: a call the test
    // names no bound for may wait as long as any test waits. Only while a private bus lives:
    // later tests keep the built-in bounds.
    if (s_alive.fetch_add(1) == 0) corvane::desktop::SessionBus::SetDefaultTimeoutsForTesting(kTestTimeoutMs);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    char daemon[] = "dbus-daemon";
    char session[] = "--session";
    char nofork[] = "--nofork";
    char print[] = "--print-address=3";
    char address[] = "--address=unix:tmpdir=/tmp";
    char* argv[] = {daemon, session, nofork, print, address, nullptr};
    const int spawned = posix_spawnp(&m_pid, "dbus-daemon", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
      m_pid = -1;
      close(fds[0]);
      return;
    }
    ReadAddress(fds[0]);
    close(fds[0]);
  }
  ~PrivateBus() {
    if (s_alive.fetch_sub(1) == 1) corvane::desktop::SessionBus::SetDefaultTimeoutsForTesting(0);
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (waitpid(m_pid, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  bool IsUp() const { return !m_address.empty(); }
  // Ends the daemon at once, as a crash would: nobody is told who owned what.
  void Kill() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }
  const std::string& Address() const { return m_address; }

private:
  void ReadAddress(int fd) {
    std::string text;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[512];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t newline = text.find('\n');
    if (newline != std::string::npos) m_address = text.substr(0, newline);
  }

  // Private buses alive in this process; fixtures may overlap.
  static inline std::atomic<int> s_alive{0};
  pid_t m_pid = -1;
  std::string m_address;
};

}  // namespace desktoptest
