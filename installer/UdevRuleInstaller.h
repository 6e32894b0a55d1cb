#pragma once
// Puts the generated udev rule file beside the program into ROOT/etc/udev/rules.d/, or takes it
// away again. ROOT comes from KESTRUN_ROOT (a staging folder for packages and tests), else "/";
// only a change under "/" makes udev reload its rules. Worker thread.

#include <string>

// What the rule step found to do from the environment.
enum class RuleStepPlan { Run, Skip, BadRoot };

struct UdevRuleRequest {
  std::string generatedFile;  // the file the build wrote beside the program
  std::string root;           // an absolute folder
  bool remove = false;
  bool reload = false;        // run udevadm after a change
};

struct RuleStep {
  RuleStepPlan plan = RuleStepPlan::Skip;
  UdevRuleRequest request;
};

enum class UdevRuleResult { Written, Unchanged, Removed, Absent, Foreign, NoGeneratedFile, BadRoot, Skipped, Failed };

inline constexpr char kRootVariable[] = "KESTRUN_ROOT";
inline constexpr char kRemoveVariable[] = "KESTRUN_REMOVE";
inline constexpr char kRulesFolder[] = "etc/udev/rules.d";
// Larger files are not ours.
inline constexpr std::size_t kMaxRuleFileBytes = 64 * 1024;
// Bound of one udevadm run.
inline constexpr unsigned kUdevadmTimeLimitMs = 30 * 1000;

// root and remove are the variables' values (null when unset); programFolder ends with '/'. On
// the simulated machine the step runs only with a root of its own, never against the real one.
RuleStep PlanRuleStep(const char* root, const char* remove, bool simulatedMachine, const std::string& programFolder);
// The installed file's path under the request's root.
std::string InstalledRulePath(const UdevRuleRequest& request);
UdevRuleResult ApplyUdevRule(const UdevRuleRequest& request);
// The plan carried out, with a debug line for every outcome but success.
UdevRuleResult RunRuleStep(const RuleStep& step);
// "udevadm control --reload", then "udevadm trigger --action=change --subsystem-match=hidraw",
// each bounded; nothing when udevadm is absent.
void ReloadUdevRules();
