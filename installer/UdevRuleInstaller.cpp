/*
 * Plans and carries out the installation or removal of the udev rule file below a root folder.
 * PlanRuleStep turns the two settings into a request, RunRuleStep stops on a skipped or bad plan,
 * and ApplyUdevRule then writes or unlinks the file. An existing file is replaced or removed only
 * when IsOurUdevRuleFile accepts its content. Outcomes come back as a result value, and failures
 * are also sent to the debug output.
 */
#include "installer/UdevRuleInstaller.h"

#include "device/DebugOutput.h"
#include "installer/UdevRules.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/HandleTable.h"
#include "platform/os/Process.h"
#include "platform/os/TextConvert.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

using corvane::os::AtomicFile;
using corvane::ErrorCode;

bool IsAbsoluteFolder(const char* path) {
  if (path == nullptr || path[0] != '/') return false;
  // stat follows symbolic links, so a link to a folder is accepted.
  struct stat st {};
  return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// True for text made of slashes alone, such as "/" or "//"; empty text and "/tmp/x" are not the
// system root.
bool IsSystemRoot(std::string_view root) { return !root.empty() && root.find_first_not_of('/') == std::string_view::npos; }

void Report(const std::string& text) { DebugOutput(L"Kestrun: " + corvane::os::Utf8ToWide(text)); }

UdevRuleResult Remove(const std::string& target) {
  auto installed = AtomicFile::Read(target, kMaxRuleFileBytes);
  // A missing file is a normal outcome here. Any other read error leaves the owner unknown, so the
  // file counts as foreign and stays.
  if (!installed) return installed.Code() == ErrorCode::NotFound ? UdevRuleResult::Absent : UdevRuleResult::Foreign;
  if (!IsOurUdevRuleFile(installed.Value())) return UdevRuleResult::Foreign;
  if (::unlink(target.c_str()) != 0) {
    Report("the udev rule " + target + " could not be removed: " + std::strerror(errno));
    return UdevRuleResult::Failed;
  }
  return UdevRuleResult::Removed;
}

UdevRuleResult Install(const std::string& generatedFile, const std::string& target) {
  auto generated = AtomicFile::Read(generatedFile, kMaxRuleFileBytes);
  // The source must pass the same test as an installed file; otherwise a later run would take its
  // own rule for a foreign one.
  if (!generated || !IsOurUdevRuleFile(generated.Value())) return UdevRuleResult::NoGeneratedFile;
  auto installed = AtomicFile::Read(target, kMaxRuleFileBytes);
  if (installed) {
    if (!IsOurUdevRuleFile(installed.Value())) return UdevRuleResult::Foreign;
    // Equal content is not written again, which also spares the reload in ApplyUdevRule.
    if (installed.Value() == generated.Value()) return UdevRuleResult::Unchanged;
  } else if (installed.Code() != ErrorCode::NotFound) {
    return UdevRuleResult::Foreign;  // a folder, a huge or unreadable file: not ours to replace
  }
  corvane::Status folders = AtomicFile::CreateFolders(AtomicFile::FolderOf(target), 0755);
  // A failure to create the folders is carried on as the write status, so both errors share one
  // report.
  corvane::Status written = folders.IsOk() ? AtomicFile::Write(target, generated.Value(), 0644) : folders;
  if (!written.IsOk()) {
    Report("the udev rule could not be written (" + written.GetError().context + "); run Kestrun as root");
    return UdevRuleResult::Failed;
  }
  ::chmod(target.c_str(), 0644);  // a rule file udev reads must not stay writable by others
  return UdevRuleResult::Written;
}

// Runs udevadm with its argument vector and waits, bounded. False when it cannot be started.
bool RunUdevadm(std::vector<std::wstring> arguments) {
  auto process = corvane::os::Process::Start({L"udevadm", std::move(arguments), L""});
  if (!process) {
    Report("udevadm did not start (" + process.GetError().context + "); the rule applies once udev reloads");
    return false;
  }
  HANDLE handle = corvane::os::HandleTable::Instance().Insert(process.Value());
  if (handle == nullptr) return false;
  // A timeout is only reported: the process is not ended, and the function still returns true
  // because udevadm did start.
  if (WaitForSingleObject(handle, kUdevadmTimeLimitMs) != WAIT_OBJECT_0) Report("udevadm did not end in time");
  CloseHandle(handle);
  return true;
}

}  // namespace

RuleStep PlanRuleStep(const char* root, const char* remove, bool simulatedMachine, const std::string& programFolder) {
  RuleStep step;
  // The parts are joined as they are, so programFolder must end with its separator.
  step.request.generatedFile = programFolder + kUdevRuleFileName;
  // Only the exact text "1" asks for removal; "0", "yes" or an empty value means install.
  step.request.remove = remove != nullptr && std::string_view(remove) == "1";
  if (root == nullptr) {
    if (simulatedMachine) return step;  // Skip: a simulated machine never touches the real rules
    step.request.root = "/";
  } else if (!IsAbsoluteFolder(root)) {
    step.plan = RuleStepPlan::BadRoot;
    // The refused root is kept in the request, but the plan keeps it from being used.
    step.request.root = root;
    return step;
  } else {
    step.request.root = root;
  }
  // The running udev does not read rules below a root of one's own, so a reload is only planned
  // for the real one.
  step.request.reload = IsSystemRoot(step.request.root);
  step.plan = RuleStepPlan::Run;
  return step;
}

// Trailing slashes are dropped before joining: "/" shrinks to empty text and gives a path with one
// leading slash, and "/tmp/x//" is treated as "/tmp/x".
std::string InstalledRulePath(const UdevRuleRequest& request) {
  std::string root = request.root;
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root + "/" + kRulesFolder + "/" + kUdevRuleFileName;
}

UdevRuleResult ApplyUdevRule(const UdevRuleRequest& request) {
  const std::string target = InstalledRulePath(request);
  const UdevRuleResult result = request.remove ? Remove(target) : Install(request.generatedFile, target);
  // Only a file that was really written or removed gives udev something new to load.
  const bool changed = result == UdevRuleResult::Written || result == UdevRuleResult::Removed;
  if (changed && request.reload) ReloadUdevRules();
  return result;
}

UdevRuleResult RunRuleStep(const RuleStep& step) {
  if (step.plan == RuleStepPlan::Skip) return UdevRuleResult::Skipped;
  if (step.plan == RuleStepPlan::BadRoot) {
    Report(std::string(kRootVariable) + " is not an absolute folder; the udev rule is left alone");
    return UdevRuleResult::BadRoot;
  }
  const UdevRuleResult result = ApplyUdevRule(step.request);
  // Worked out again only for the message below; the same request gives the same path.
  const std::string target = InstalledRulePath(step.request);
  switch (result) {
    case UdevRuleResult::Foreign: Report(target + " is not Kestrun's; it is left as it is"); break;
    case UdevRuleResult::NoGeneratedFile:
      Report("no generated udev rule " + step.request.generatedFile + "; nothing written");
      break;
    default: break;
  }
  return result;
}

void ReloadUdevRules() {
  // The rules are read again first, because the trigger then makes udev apply them to devices that
  // are already connected. If udevadm cannot be started, the second call is left out.
  if (!RunUdevadm({L"control", L"--reload"})) return;
  (void)RunUdevadm({L"trigger", L"--action=change", L"--subsystem-match=hidraw", L"--subsystem-match=input",
                    L"--subsystem-match=usb", L"--subsystem-match=misc"});
}
