#pragma once
// A started program as a waitable object of the handle table: signalled when it ends. The
// program is an in-process stand-in (ProgramRegistry) or an executable file started directly
// with its argument vector, never through a command interpreter. Created on any thread; its
// end is noted by a watcher thread of its own.

#include "platform/os/Result.h"
#include "platform/os/WaitableObject.h"

#include <string>
#include <vector>

namespace corvane::os {

struct ProcessStart {
  std::wstring program;                 // a path, or a bare name searched in the folder and PATH
  std::vector<std::wstring> arguments;  // without the program itself
  std::wstring workingFolder;           // empty: the current folder
};

class Process final : public WaitableObject {
public:
  ObjectType Type() const override { return ObjectType::Process; }
  bool IsSignaledFor(const Thread*) const override { return m_exited; }

  // NotFound: no such program or working folder. Unsupported: the file is not a program.
  // AccessDenied: the system refused to run it.
  static Result<RefPtr<Process>> Start(const ProcessStart& request);

  bool HasExited() const;
  // STILL_ACTIVE while it runs; 128 + the signal's number when a signal ended it.
  DWORD ExitCode() const;
  // The argument vector it was started with, the program first.
  const std::vector<std::wstring>& Arguments() const { return m_arguments; }
  bool IsStandIn() const { return m_standIn; }

  // Upper bound for one sleep of the watcher, so it never blocks without end.
  static constexpr int kWatchSliceMs = 200;

private:
  Process(std::vector<std::wstring> arguments, bool standIn)
      : m_arguments(std::move(arguments)), m_standIn(standIn) {}
  void Exit(DWORD exitCode);
  static Result<RefPtr<Process>> StartExecutable(const ProcessStart& request, std::vector<std::wstring> arguments);

  const std::vector<std::wstring> m_arguments;
  const bool m_standIn;
  bool m_exited = false;            // guarded by the dispatcher lock
  DWORD m_exitCode = STILL_ACTIVE;  // guarded by the dispatcher lock
};

}  // namespace corvane::os
