/*
 * Applies submitted desktop settings one at a time on a worker thread, so callers never wait for a
 * command. Submit files a value under its schema and key, and the thread takes entries out in key
 * order and hands them to the runner. One mutex guards the pending values, the latest serials and
 * the running flag; one condition wakes the worker, the other tells waiters that it is idle.
 */
#include "platform/os/GsettingsWorker.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace corvane::os {
namespace {

constexpr std::chrono::milliseconds kPollStep{10};

}  // namespace

int GsettingsWorker::RunCommand(const std::vector<std::string>& argv, std::chrono::milliseconds bound) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers borrow from argv, which outlives the spawn call; the cast only meets its
  // signature.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The command's own output is of no use here and must not reach the program's.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + bound;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      // SIGKILL cannot be caught, so this blocking wait soon returns, and it reaps the child so
      // that no zombie stays.
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(kPollStep);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// m_thread is the last member declared, so all that Run uses is built before the thread starts.
GsettingsWorker::GsettingsWorker(Runner runner) : m_runner(std::move(runner)), m_thread([this] { Run(); }) {}

GsettingsWorker::~GsettingsWorker() {
  {
    std::lock_guard lock(m_mutex);
    // Set under the mutex, so the change cannot fall between the worker's test of the flag and its
    // wait, where the wake would be lost.
    m_stop.store(true);
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void GsettingsWorker::Submit(DesktopSetting setting, std::uint64_t serial) {
  {
    std::lock_guard lock(m_mutex);
    Key key{std::move(setting.schema), std::move(setting.key)};
    auto latest = m_latest.find(key);
    // An equal serial is dropped too: after serial 7, both 5 and 7 return here.
    if (latest != m_latest.end() && latest->second >= serial) return;
    // The limit counts keys, so a key that is already waiting can still take a newer value when
    // the map is full.
    if (m_pending.find(key) == m_pending.end() && m_pending.size() >= kMaxPendingKeys) {
      m_overflow.fetch_add(1);
      return;
    }
    // This entry stays after the value is written, so an older value that arrives late is still
    // recognised.
    m_latest[key] = serial;
    m_pending[key] = Entry{std::move(setting.value), serial};
  }
  m_wake.notify_one();
}

bool GsettingsWorker::WaitIdle(std::chrono::milliseconds bound) {
  std::unique_lock lock(m_mutex);
  // Both tests are needed: the entry leaves m_pending before its command starts.
  return m_idle.wait_for(lock, bound, [this] { return m_pending.empty() && !m_running; });
}

void GsettingsWorker::Run() {
  std::unique_lock lock(m_mutex);
  while (!m_stop.load()) {
    if (m_pending.empty()) {
      m_idle.notify_all();
      m_wake.wait_for(lock, kIdleWait);
      continue;
    }
    auto first = m_pending.begin();
    const Key key = first->first;
    const Entry entry = first->second;
    m_pending.erase(first);
    m_running = true;
    // The runner can take as long as its bound, and Submit must be able to add values meanwhile.
    lock.unlock();
    (void)m_runner({"gsettings", "set", key.first, key.second, entry.value}, kCommandBound);
    lock.lock();
    m_running = false;
  }
  m_idle.notify_all();
}

}  // namespace corvane::os
