/*
 * Reads, replaces and removes whole files, and creates folders, reporting failures as error values
 * built from errno. Write fills a temporary file beside the target and renames it into place only
 * after its data, mode, flush and close have all succeeded. The one piece of shared state is the
 * path set to fail for tests, which a mutex guards and which Write and Remove consult before they
 * touch the disk.
 */
#include "platform/os/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::os {
namespace {

ErrorCode CodeOfErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return ErrorCode::NotFound;
    case EACCES:
    case EPERM:
    case EROFS: return ErrorCode::AccessDenied;
    case EEXIST: return ErrorCode::AlreadyExists;
    default: return ErrorCode::IoError;
  }
}

Error ErrnoError(const char* what, const std::string& path) {
  // Saved first, because building the message may itself change errno.
  int error = errno;
  return MakeError(CodeOfErrno(error), std::string(what) + " " + path + ": " + std::strerror(error));
}

// A single write may take only part of the bytes, so the loop goes on from where the last one
// stopped and retries when a signal interrupts it.
bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::mutex& FailingPathLock() {
  static std::mutex lock;
  return lock;
}

// Use only while holding FailingPathLock. An empty string means that no path is set to fail.
std::string& FailingPath() {
  static std::string path;
  return path;
}

bool FailsForTesting(const std::string& path) {
  std::lock_guard<std::mutex> hold(FailingPathLock());
  return !FailingPath().empty() && FailingPath() == path;
}

}  // namespace

void AtomicFile::FailPathForTesting(const std::string& path) {
  std::lock_guard<std::mutex> hold(FailingPathLock());
  FailingPath() = path;
}

Status AtomicFile::Remove(const std::string& path) {
  if (FailsForTesting(path)) return MakeError(ErrorCode::IoError, "cannot remove " + path + ": failing for a test");
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return ErrnoError("cannot remove", path);
  return Status::Ok();
}

Result<std::string> AtomicFile::Read(const std::string& path, std::size_t maxBytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ErrnoError("cannot open", path);
  std::string bytes;
  char chunk[8192];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Error error = ErrnoError("cannot read", path);
      ::close(fd);
      return error;
    }
    if (n == 0) break;
    // Checked before appending, so the result never grows past maxBytes: with a limit of 10000 and
    // 8192 bytes already read, a chunk of 1808 fits and one of 1809 fails.
    if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
      ::close(fd);
      return MakeError(ErrorCode::LimitExceeded, path + " is larger than " + std::to_string(maxBytes) + " bytes");
    }
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

Status AtomicFile::Write(const std::string& path, const std::string& bytes, unsigned mode) {
  if (FailsForTesting(path)) return MakeError(ErrorCode::IoError, "cannot write " + path + ": failing for a test");
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0) {
    if (!S_ISREG(old.st_mode)) return MakeError(ErrorCode::InvalidArgument, path + " is not a regular file");
    // Keeps the permission, set-id and sticky bits and drops the file type; this replaces the
    // caller's mode.
    mode = old.st_mode & 07777;
  }
  // Being in the same folder normally keeps the file on the same file system, which rename needs
  // in order to replace the target in one step.
  std::string temp = path + ".XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return ErrnoError("cannot create a temporary file beside", path);
  // mkostemp creates the file with mode 0600, so the wanted mode is set explicitly, and fchmod is
  // not subject to the umask. The fsync has to precede the rename, or a crash could leave the new
  // name on unwritten data.
  bool ok = WriteAll(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  // Built before close, which could overwrite errno.
  Error error = ok ? Error{} : ErrnoError("cannot write", temp);
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = ErrnoError("cannot close", temp);
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    error = ErrnoError("cannot rename over", path);
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return error;
  }
  return Status::Ok();
}

Status AtomicFile::CreateFolders(const std::string& path, unsigned mode) {
  if (path.empty()) return MakeError(ErrorCode::InvalidArgument, "empty folder path");
  std::size_t pos = 0;
  while (pos != std::string::npos) {
    // Searching from pos + 1 skips a leading slash: "/a/b" creates "/a", then, once no slash is
    // left, the whole path "/a/b".
    pos = path.find('/', pos + 1);
    std::string part = path.substr(0, pos);
    if (part.empty()) continue;
    if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return ErrnoError("cannot create folder", part);
  }
  struct stat st {};
  // EEXIST above also covers a plain file of that name, so the final check confirms that the path
  // really is a folder.
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return MakeError(ErrorCode::InvalidArgument, path + " is not a folder");
  return Status::Ok();
}

std::string AtomicFile::FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace corvane::os
