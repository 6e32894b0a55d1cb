/*
 * Starts a program for both shell entry points and reports a failure twice, as a shell code and as
 * the thread's last error. Each entry point goes through Launch, which checks the verb, has
 * BuildStart turn the raw strings into a ProcessStart and passes that to Process::Start. A failure
 * comes back as an ErrorCode, which FailureOf turns into the pair of codes the caller sees.
 * Nothing is kept between calls.
 */
#include "platform/os/ShellExecute.h"

#include "platform/os/CaseFold.h"
#include "platform/os/CommandLine.h"
#include "platform/os/DebugOutputSink.h"
#include "platform/os/HandleTable.h"
#include "platform/os/LastError.h"
#include "platform/os/Process.h"
#include "platform/os/TextConvert.h"

#include <cstdint>

namespace corvane::os {
namespace {

// Success is any value above 32 and the largest shell error code is 31, so this can't be read as a
// failure. It is not a usable module handle.
constexpr std::uintptr_t kStarted = 42;

struct Failure {
  int shellError;
  DWORD error;
};

// Overlong parameters share shell code 2 with a missing file, and only the last error tells them
// apart. Codes without a case of their own are reported as out of memory.
Failure FailureOf(ErrorCode code) {
  switch (code) {
    case ErrorCode::NotFound: return {SE_ERR_FNF, ERROR_FILE_NOT_FOUND};
    case ErrorCode::AccessDenied: return {SE_ERR_ACCESSDENIED, ERROR_ACCESS_DENIED};
    case ErrorCode::Unsupported: return {SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION};
    case ErrorCode::InvalidArgument:
    case ErrorCode::LimitExceeded: return {SE_ERR_FNF, ERROR_INVALID_PARAMETER};
    default: return {SE_ERR_OOM, ERROR_NOT_ENOUGH_MEMORY};
  }
}

// Only the bare names match, in any letter case; a name with a directory in front is started like
// any other program.
bool IsCommandInterpreter(std::wstring_view file) {
  return EqualsCaseBlind(file, L"cmd") || EqualsCaseBlind(file, L"cmd.exe");
}

// What to start: the file with its split parameters, or for "cmd /c" the command line's own
// program and arguments.
Result<ProcessStart> BuildStart(const wchar_t* file, const wchar_t* parameters, const wchar_t* directory) {
  if (file == nullptr || file[0] == L'\0') return MakeError(ErrorCode::NotFound, "no file to start");
  std::wstring_view params = parameters ? parameters : L"";
  if (params.size() > CommandLine::kMaxLength)
    return MakeError(ErrorCode::LimitExceeded, "parameters longer than the limit");
  auto arguments = CommandLine::Split(params);
  if (!arguments) return MakeError(ErrorCode::LimitExceeded, "parameters longer than the limit");
  ProcessStart start{file, std::move(*arguments), directory ? directory : L""};
  if (!IsCommandInterpreter(start.program)) return start;
  // Two arguments are the minimum: "/c" itself and the program to run after it.
  if (start.arguments.size() < 2 || !EqualsCaseBlind(start.arguments[0], L"/c"))
    return MakeError(ErrorCode::Unsupported, "the command interpreter only runs \"/c\" command lines here");
  // "/c tool -a b" splits into "/c", "tool", "-a", "b": the program becomes "tool" and the erase
  // leaves "-a", "b". The copy has to come first, since the erase removes the element it reads.
  start.program = start.arguments[1];
  start.arguments.erase(start.arguments.begin(), start.arguments.begin() + 2);
  return start;
}

Result<RefPtr<Process>> Launch(const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                               const wchar_t* directory) {
  if (verb != nullptr && verb[0] != L'\0' && !EqualsCaseBlind(verb, L"open"))
    return MakeError(ErrorCode::Unsupported, "only the open verb starts programs");
  ProcessStart start = TRY(BuildStart(file, parameters, directory));
  auto process = Process::Start(start);
  // The error's text goes only to the debug output; callers get nothing but the codes.
  if (!process) OutputDebugStringW(Utf8ToWide("program not started: " + process.GetError().context).c_str());
  return process;
}

}  // namespace
}  // namespace corvane::os

using namespace corvane::os;

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, int) {
  auto process = Launch(verb, file, parameters, directory);
  if (!process) {
    Failure failure = FailureOf(process.Code());
    SetLastError(failure.error);
    return reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(failure.shellError));
  }
  return reinterpret_cast<HINSTANCE>(kStarted);
}

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info) {
  if (info == nullptr || info->cbSize != sizeof(SHELLEXECUTEINFOW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Cleared before the launch, so a failed start never leaves an old handle value for the caller
  // to close.
  info->hProcess = nullptr;
  auto process = Launch(info->lpVerb, info->lpFile, info->lpParameters, info->lpDirectory);
  if (!process) {
    Failure failure = FailureOf(process.Code());
    info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(failure.shellError));
    SetLastError(failure.error);
    return FALSE;
  }
  info->hInstApp = reinterpret_cast<HINSTANCE>(kStarted);
  if ((info->fMask & SEE_MASK_NOCLOSEPROCESS) != 0) {
    info->hProcess = HandleTable::Instance().Insert(process.Value());
    if (info->hProcess == nullptr) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
  }
  return TRUE;
}
