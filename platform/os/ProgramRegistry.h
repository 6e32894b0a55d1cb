#pragma once
// Programs started by name that are in-process stand-ins here (the device-console tool, an
// updater in tests). A stand-in registers itself explicitly with its file name and an entry that
// gets the arguments and the working folder and returns the exit code; it runs on a thread of
// its own as a process. Names compare case-blind by final file name. Safe from any thread.

#include "platform/os/Result.h"
#include "platform/os/Win32Types.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane::os {

// arguments[0] is the program name as the caller gave it.
using ProgramEntry = std::function<DWORD(const std::vector<std::wstring>& arguments, const std::wstring& workingFolder)>;

class ProgramRegistry {
public:
  // fileName is a bare name such as "devcon.exe". AlreadyExists when that name is registered.
  static Status Register(const std::wstring& fileName, ProgramEntry entry);
  static void Unregister(const std::wstring& fileName);
  // The stand-in for a program path: its final name, or that name with ".exe" when it has no
  // extension, as the command interpreter finds programs.
  static std::optional<ProgramEntry> Find(std::wstring_view program);
};

}  // namespace corvane::os
