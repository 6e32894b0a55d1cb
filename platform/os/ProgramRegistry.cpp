/*
 * Maps folded file names to callable entries under one mutex. Register and Unregister change the
 * map and Find looks a program up in it; all three fold the name first, so they meet on the same
 * key.
 */
#include "platform/os/ProgramRegistry.h"

#include "platform/os/CaseFold.h"

#include <map>
#include <mutex>

namespace corvane::os {
namespace {

struct Programs {
  std::mutex mutex;
  std::map<std::wstring, ProgramEntry> entries;  // by folded file name
};

Programs& ThePrograms() {
  static auto* programs = new Programs();  // never destroyed: detached threads may outlive main
  return *programs;
}

}  // namespace

Status ProgramRegistry::Register(const std::wstring& fileName, ProgramEntry entry) {
  if (fileName.empty() || fileName.find_first_of(L"/\\") != std::wstring::npos || !entry)
    return MakeError(ErrorCode::InvalidArgument, "program stand-in needs a bare file name and an entry");
  Programs& programs = ThePrograms();
  std::lock_guard lock(programs.mutex);
  // emplace leaves an existing entry untouched, so the first registration stays in force.
  if (!programs.entries.emplace(FoldCase(fileName), std::move(entry)).second)
    return MakeError(ErrorCode::AlreadyExists, "program stand-in already registered");
  return Status::Ok();
}

void ProgramRegistry::Unregister(const std::wstring& fileName) {
  Programs& programs = ThePrograms();
  std::lock_guard lock(programs.mutex);
  programs.entries.erase(FoldCase(fileName));
}

std::optional<ProgramEntry> ProgramRegistry::Find(std::wstring_view program) {
  std::size_t slash = program.find_last_of(L"/\\");
  // The folder part is dropped: "/tools/devcon" is looked up as "devcon" and then as "devcon.exe".
  // A path that ends in a slash leaves no name and finds nothing.
  std::wstring name = FoldCase(slash == std::wstring_view::npos ? program : program.substr(slash + 1));
  if (name.empty()) return std::nullopt;
  Programs& programs = ThePrograms();
  std::lock_guard lock(programs.mutex);
  auto found = programs.entries.find(name);
  if (found == programs.entries.end() && name.find(L'.') == std::wstring::npos)
    found = programs.entries.find(name + L".exe");
  if (found == programs.entries.end()) return std::nullopt;
  // A copy, so the caller can run it without the lock, and it stays usable after Unregister.
  return found->second;
}

}  // namespace corvane::os
