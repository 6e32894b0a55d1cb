#include "platform/os/Process.h"

#include "platform/os/ProgramRegistry.h"
#include "platform/os/TextConvert.h"
#include "platform/os/Thread.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace corvane::os {
namespace {

enum class FileKind { Missing, Program, NotProgram };

// stat follows symbolic links, so a link is judged by its target. A folder or a file without
// execute permission is NotProgram, not Missing, which lets Locate tell the two failures apart.
FileKind KindOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return FileKind::Missing;
  if (!S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0) return FileKind::NotProgram;
  return FileKind::Program;
}

// The file a program name stands for: relative paths start in the working folder; bare names
// are searched there and then in PATH's absolute entries.
Result<std::string> Locate(const std::string& program, const std::string& folder) {
  std::string base = folder.empty() ? std::string() : folder + "/";
  std::vector<std::string> candidates;
  if (program.find('/') != std::string::npos) {
    candidates.push_back(program[0] == '/' ? program : base + program);
  } else {
    // Without a folder the name gets "./" in front. With folder "/opt/a", the name "tool" becomes
    // "/opt/a/tool".
    candidates.push_back(base.empty() ? "./" + program : base + program);
    const char* path = std::getenv("PATH");
    std::string_view entries = path ? path : "";
    while (!entries.empty()) {
      std::size_t colon = entries.find(':');
      std::string_view entry = entries.substr(0, colon);
      // Empty and relative entries are passed over: "/usr/bin::lib:/bin" adds candidates from
      // /usr/bin and /bin.
      if (!entry.empty() && entry[0] == '/') candidates.push_back(std::string(entry) + "/" + program);
      entries = colon == std::string_view::npos ? std::string_view() : entries.substr(colon + 1);
    }
  }
  bool sawFile = false;
  for (const std::string& candidate : candidates) {
    FileKind kind = KindOf(candidate);
    if (kind == FileKind::Program) return candidate;
    // A file that cannot be run does not end the search, because a later candidate may be a
    // program. It just changes the final error from NotFound to Unsupported.
    sawFile = sawFile || kind == FileKind::NotProgram;
  }
  if (sawFile) return MakeError(ErrorCode::Unsupported, program + " is not a program");
  return MakeError(ErrorCode::NotFound, "no program " + program);
}

ErrorCode CodeOfSpawnError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return ErrorCode::NotFound;
    case EACCES:
    case EPERM: return ErrorCode::AccessDenied;
    case ENOEXEC: return ErrorCode::Unsupported;
    default: return ErrorCode::IoError;
  }
}

// Takes the raw status from waitpid: a program that exits with 3 gives 3, one ended by signal 9
// gives 137.
DWORD ExitCodeOf(int status) {
  if (WIFEXITED(status)) return static_cast<DWORD>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return 128u + static_cast<DWORD>(WTERMSIG(status));
  return 0;
}

// Reaps the child in bounded slices: through a pidfd where the kernel has them, else by polling.
DWORD WatchChild(pid_t pid) {
  // Gives -1 where the call is not supported, which selects the sleeping branch below.
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  int status = 0;
  for (;;) {
    if (pidfd >= 0) {
      pollfd entry{pidfd, POLLIN, 0};
      ::poll(&entry, 1, Process::kWatchSliceMs);
    } else {
      ::usleep(10 * 1000);
    }
    // This call, not the result of poll, decides whether the child has ended. After a mere timeout
    // it returns 0 and the loop goes round again.
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      status = 0;  // reaped elsewhere (SIGCHLD ignored): the exit code is lost
      break;
    }
  }
  if (pidfd >= 0) ::close(pidfd);
  return ExitCodeOf(status);
}

}  // namespace

Result<RefPtr<Process>> Process::Start(const ProcessStart& request) {
  if (request.program.empty()) return MakeError(ErrorCode::InvalidArgument, "no program to start");
  std::string folder = WideToUtf8(request.workingFolder);
  struct stat st {};
  if (!folder.empty() && (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
    return MakeError(ErrorCode::NotFound, "no working folder " + folder);
  // The program name goes first, so both kinds of program see it as argument 0.
  std::vector<std::wstring> arguments{request.program};
  arguments.insert(arguments.end(), request.arguments.begin(), request.arguments.end());

  if (auto entry = ProgramRegistry::Find(request.program)) {
    RefPtr<Process> process = RefPtr<Process>::Adopt(new Process(arguments, true));
    std::wstring workingFolder = request.workingFolder;
    Thread::Start(
        [process, entry = std::move(*entry), workingFolder]() {
          // Signals the process however the entry leaves, also when its thread is unwound.
          struct ExitOnLeave {
            RefPtr<Process> process;
            // The code reported when the entry leaves by an exception or unwinding, before the
            // assignment below is reached.
            DWORD exitCode = ERROR_OPERATION_ABORTED;
            ~ExitOnLeave() { process->Exit(exitCode); }
          } leave{process};
          leave.exitCode = entry(process->Arguments(), workingFolder);
          return leave.exitCode;
        },
        false);
    return process;
  }
  return StartExecutable(request, std::move(arguments));
}

Result<RefPtr<Process>> Process::StartExecutable(const ProcessStart& request, std::vector<std::wstring> arguments) {
  std::string folder = WideToUtf8(request.workingFolder);
  std::string path = TRY(Locate(WideToUtf8(request.program), folder));

  std::vector<std::string> narrow;
  for (const auto& argument : arguments) narrow.push_back(WideToUtf8(argument));
  std::vector<char*> argv;
  // The pointers lead into the strings of narrow, so that vector must be complete first: growing
  // it afterwards would move the strings and leave argv dangling.
  for (auto& argument : narrow) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Changes the folder in the child alone; this process stays where it is.
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  // posix_spawn returns the error number itself instead of setting errno.
  int error = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return MakeError(CodeOfSpawnError(error), "cannot start " + path + ": " + std::strerror(error));

  RefPtr<Process> process = RefPtr<Process>::Adopt(new Process(std::move(arguments), false));
  // The thread starts once the child exists, and its captured reference keeps the object alive
  // until Exit has run.
  std::thread([process, pid] { process->Exit(WatchChild(pid)); }).detach();
  return process;
}

bool Process::HasExited() const {
  std::lock_guard lock(DispatcherLock());
  return m_exited;
}

// A program can itself return the value of STILL_ACTIVE, so HasExited is the reliable test for its
// end.
DWORD Process::ExitCode() const {
  std::lock_guard lock(DispatcherLock());
  return m_exitCode;
}

// Code and flag change under one lock and before the wake-up, so a woken thread that reads them
// finds both set.
void Process::Exit(DWORD exitCode) {
  std::lock_guard lock(DispatcherLock());
  m_exitCode = exitCode;
  m_exited = true;
  WakeWaiters();
}

}  // namespace corvane::os
