/*
 * Copies a text file through memory: a bounded read, a line-end conversion, then a write through
 * AtomicFile.
 */
#include "device/TextFileCopy.h"

#include "platform/os/AtomicFile.h"

namespace corvane::device {

std::string WithCrLfLineEnds(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 16);
  // Starting from a zero makes a leading line feed gain its carriage return. "a\nb\r\n" becomes
  // "a\r\nb\r\n".
  char previous = '\0';
  for (const char c : bytes) {
    if (c == '\n' && previous != '\r') out.push_back('\r');
    out.push_back(c);
    previous = c;
  }
  return out;
}

Status CopyTextFile(const std::string& source, const std::string& target, CopyStep* failed) {
  if (failed != nullptr) *failed = CopyStep::Read;
  if (source.empty()) return MakeError(ErrorCode::InvalidArgument, "copy: empty source path");
  Result<std::string> bytes = os::AtomicFile::Read(source, kMaxCopiedFileBytes);
  if (!bytes.IsOk()) return bytes.ToStatus();
  // Stays at Write after a successful copy too, so callers must check the Status first.
  if (failed != nullptr) *failed = CopyStep::Write;
  if (target.empty()) return MakeError(ErrorCode::InvalidArgument, "copy: empty target path");
  return os::AtomicFile::Write(target, WithCrLfLineEnds(bytes.Value()));
}

}  // namespace corvane::device
