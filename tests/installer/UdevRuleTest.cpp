#include "installer/UdevRuleInstaller.h"

#include "installer/UdevRules.h"
#include "platform/os/DebugOutputSink.h"
#include "platform/os/ProgramRegistry.h"
#include "shell/DeviceTables.h"
#include "tests/installer/InstallerTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

namespace corvane::installer::test {
namespace {

namespace fs = std::filesystem;

// The hidraw lines match the HID device's kernel name, bus:vendor:product.instance, such as
// 0003:320F:2003.0001, with upper-case hex digits. The sysfs attributes idVendor and idProduct are
// lower case, and udev matches case-sensitively. The static_node option covers the uinput node
// even before its module is loaded.
const char kExpectedRules[] =
    "# Written by Kestrun: the logged-in user may open Corvane's devices over hidraw.\n"
    "SUBSYSTEM==\"hidraw\", KERNELS==\"*:3938:1174.*\", TAG+=\"uaccess\"\n"   // keyboard
    "SUBSYSTEM==\"hidraw\", KERNELS==\"*:320F:2003.*\", TAG+=\"uaccess\"\n"   // mouse
    "SUBSYSTEM==\"hidraw\", KERNELS==\"*:0000:0000.*\", TAG+=\"uaccess\"\n"   // mouse pad
    "SUBSYSTEM==\"hidraw\", KERNELS==\"*:0D8C:01DA.*\", TAG+=\"uaccess\"\n"   // headset
    // The mouse's event nodes and USB device, and uinput.
    "SUBSYSTEM==\"input\", KERNEL==\"event*\", ATTRS{idVendor}==\"320f\", ATTRS{idProduct}==\"2003\", TAG+=\"uaccess\"\n"
    "SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_device\", ATTR{idVendor}==\"320f\", ATTR{idProduct}==\"2003\", TAG+=\"uaccess\"\n"
    "KERNEL==\"uinput\", SUBSYSTEM==\"misc\", TAG+=\"uaccess\", OPTIONS+=\"static_node=uinput\"\n";

// A line break at the very end adds no empty entry: a text of two lines that both end with one
// gives two entries, not three, which the line count below relies on.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(UdevRules, TheGeneratedFileCoversEveryPairOfTheInterfaceTable) {
  const std::string generated = ReadFile(KESTRUN_UDEV_RULES);
  EXPECT_EQ(generated, kExpectedRules);
  const std::vector<std::string> lines = LinesOf(generated);
  // Rows of the table may share a pair, which then gets one rule line, so distinct pairs are
  // counted.
  std::set<std::pair<int, int>> pairs;
  for (const HidInterfaceRecord& row : HidInterfaceTable) {
    pairs.insert({row.vendorId, row.productId});
    // The %04X format pads to four upper-case digits, so 0xD8C becomes 0D8C. Such a line has 61
    // characters plus the terminator, which fits.
    char expected[96];
    std::snprintf(expected, sizeof(expected), "SUBSYSTEM==\"hidraw\", KERNELS==\"*:%04X:%04X.*\", TAG+=\"uaccess\"",
                  row.vendorId, row.productId);
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
  }
  EXPECT_EQ(lines.size(), 1 + pairs.size() + 3) << "one line per distinct pair after the header, then the mouse's";
}

// Records every udevadm start.
class UdevadmStandIn {
public:
  UdevadmStandIn() {
    os::ProgramRegistry::Unregister(L"udevadm");
    (void)os::ProgramRegistry::Register(L"udevadm", [this](const std::vector<std::wstring>& arguments,
                                                           const std::wstring&) {
      std::lock_guard lock(m_mutex);
      m_runs.push_back(arguments);
      return DWORD{0};
    });
  }
  // The registered handler holds this, so it must not outlive the object.
  ~UdevadmStandIn() { os::ProgramRegistry::Unregister(L"udevadm"); }
  std::vector<std::vector<std::wstring>> Runs() const {
    std::lock_guard lock(m_mutex);
    return m_runs;
  }

private:
  mutable std::mutex m_mutex;
  std::vector<std::vector<std::wstring>> m_runs;
};

// The rules are reloaded before the trigger, so that the replayed change events meet the new ones.
// The four subsystems are the ones kExpectedRules matches.
const std::vector<std::vector<std::wstring>> kReloadVectors = {
    {L"udevadm", L"control", L"--reload"},
    {L"udevadm", L"trigger", L"--action=change", L"--subsystem-match=hidraw", L"--subsystem-match=input",
     L"--subsystem-match=usb", L"--subsystem-match=misc"},
};

class UdevRuleTest : public InstallerTest {
protected:
  // FilesUnderRoot throws on a missing folder, and PlanRuleStep takes one as a bad root, so the
  // root is made before each test.
  void SetUp() override {
    InstallerTest::SetUp();
    fs::create_directories(Root());
  }
  fs::path Root() const { return Home().Path("root"); }
  fs::path Target() const { return Root() / "etc/udev/rules.d/70-corvane-hidraw.rules"; }
  fs::path Generated() const { return ProgramFolder() / "70-corvane-hidraw.rules"; }
  void AddGeneratedFile() { WriteFile(Generated(), kExpectedRules); }
  // Reload is off unless a test asks for it, so the plain file tests request no udevadm start.
  UdevRuleRequest Request(bool remove = false, bool reload = false) const {
    return {Generated().string(), Root().string(), remove, reload};
  }
  // Folders are not counted, so a single installed rule gives 1 and a leftover temporary file
  // would make it 2.
  std::size_t FilesUnderRoot() const {
    std::size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(Root())) count += entry.is_regular_file() ? 1 : 0;
    return count;
  }
};

TEST_F(UdevRuleTest, AnEmptyRootGetsTheFolderAndTheExactFileReadableByAll) {
  AddGeneratedFile();
  EXPECT_EQ(ApplyUdevRule(Request()), UdevRuleResult::Written);
  EXPECT_EQ(ReadFile(Target()), kExpectedRules);
  struct stat st {};
  ASSERT_EQ(::stat(Target().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(FilesUnderRoot(), 1u) << "no temporary file is left";
}

TEST_F(UdevRuleTest, ASecondRunLeavesTheIdenticalFileAlone) {
  AddGeneratedFile();
  ASSERT_EQ(ApplyUdevRule(Request()), UdevRuleResult::Written);
  struct stat before {};
  ASSERT_EQ(::stat(Target().c_str(), &before), 0);
  EXPECT_EQ(ApplyUdevRule(Request()), UdevRuleResult::Unchanged);
  struct stat after {};
  ASSERT_EQ(::stat(Target().c_str(), &after), 0);
  // A replacement by rename would change the inode and a rewrite in place the modification time,
  // so both are compared.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(UdevRuleTest, AnOlderFileOfOursIsReplaced) {
  AddGeneratedFile();
  // The header marks the file as Kestrun's, and the different pair below it makes the content out
  // of date, so it is rewritten, not refused.
  WriteFile(Target(), std::string(kUdevRuleHeader) + "SUBSYSTEM==\"hidraw\", KERNELS==\"*:1234:5678.*\"\n");
  EXPECT_EQ(ApplyUdevRule(Request()), UdevRuleResult::Written);
  EXPECT_EQ(ReadFile(Target()), kExpectedRules);
}

TEST_F(UdevRuleTest, WhatIsNotOursIsNeverReplacedOrRemoved) {
  struct Row {
    const char* name;
    bool remove;
  };
  const Row rows[] = {{"install", false}, {"remove", true}};
  AddGeneratedFile();
  const std::string foreign = "# the administrator's own rule\nSUBSYSTEM==\"hidraw\", MODE=\"0600\"\n";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriteFile(Target(), foreign);
    EXPECT_EQ(RunRuleStep({RuleStepPlan::Run, Request(row.remove)}), UdevRuleResult::Foreign);
    EXPECT_EQ(ReadFile(Target()), foreign);
    EXPECT_TRUE(os::DebugOutputSink::Contains(L"is not Kestrun's"));
  }
}

TEST_F(UdevRuleTest, RemovalDeletesOurFileAndFindsNothingAfter) {
  AddGeneratedFile();
  ASSERT_EQ(ApplyUdevRule(Request()), UdevRuleResult::Written);
  EXPECT_EQ(ApplyUdevRule(Request(true)), UdevRuleResult::Removed);
  EXPECT_FALSE(fs::exists(Target()));
  EXPECT_EQ(ApplyUdevRule(Request(true)), UdevRuleResult::Absent);
}

TEST_F(UdevRuleTest, WithoutAGeneratedFileOfOursNothingIsWritten) {
  struct Row {
    const char* name;
    std::optional<std::string> generated;
  };
  const Row rows[] = {{"missing", std::nullopt}, {"without the header", "SUBSYSTEM==\"hidraw\", MODE=\"0666\"\n"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove(Generated());
    if (row.generated) WriteFile(Generated(), *row.generated);
    EXPECT_EQ(RunRuleStep({RuleStepPlan::Run, Request()}), UdevRuleResult::NoGeneratedFile);
    EXPECT_EQ(FilesUnderRoot(), 0u);
    EXPECT_TRUE(os::DebugOutputSink::Contains(L"nothing written"));
  }
}

TEST_F(UdevRuleTest, UdevReloadsOnlyAfterAChange) {
  // Each change adds the two starts of kReloadVectors: writing makes 2 and removal 4, while the
  // unchanged and absent runs add none.
  UdevadmStandIn udevadm;
  AddGeneratedFile();
  ASSERT_EQ(ApplyUdevRule(Request(false, true)), UdevRuleResult::Written);
  EXPECT_EQ(udevadm.Runs(), kReloadVectors);
  ASSERT_EQ(ApplyUdevRule(Request(false, true)), UdevRuleResult::Unchanged);
  EXPECT_EQ(udevadm.Runs().size(), 2u);
  ASSERT_EQ(ApplyUdevRule(Request(true, true)), UdevRuleResult::Removed);
  EXPECT_EQ(udevadm.Runs().size(), 4u);
  ASSERT_EQ(ApplyUdevRule(Request(true, true)), UdevRuleResult::Absent);
  EXPECT_EQ(udevadm.Runs().size(), 4u);
  // Another root is staging: a change there is none of udev's business.
  ASSERT_EQ(ApplyUdevRule(Request(false, false)), UdevRuleResult::Written);
  EXPECT_EQ(udevadm.Runs().size(), 4u);
}

TEST_F(UdevRuleTest, WithoutUdevadmTheChangeStandsAndIsReported) {
  os::ProgramRegistry::Unregister(L"udevadm");
  const char* path = std::getenv("PATH");
  // A copy, because setenv may invalidate the pointer that getenv returned.
  const std::string saved = path ? path : "";
  ::setenv("PATH", "/nonexistent", 1);
  AddGeneratedFile();
  // An EXPECT, since an ASSERT would return here and leave the changed PATH to later tests.
  EXPECT_EQ(ApplyUdevRule(Request(false, true)), UdevRuleResult::Written);
  ::setenv("PATH", saved.c_str(), 1);
  EXPECT_TRUE(os::DebugOutputSink::Contains(L"udevadm did not start"));
  EXPECT_EQ(ReadFile(Target()), kExpectedRules);
}

TEST_F(UdevRuleTest, TheRootFromTheEnvironmentDecidesWhereAndWhetherUdevReloads) {
  WriteFile(Home().Path("a-file"), "x");
  // The rows keep only c_str pointers into these strings, so the strings must live as long as the
  // table.
  const std::string stage = Root().string();
  const std::string missing = Home().Path("missing").string();
  const std::string file = Home().Path("a-file").string();
  // A null root or remove stands for an unset variable, an empty text for one set to nothing. Of
  // these rows only those that end at / reload udev; a bad root is kept in the request as given.
  struct Row {
    const char* name;
    const char* root;
    const char* remove;
    bool simulated;
    RuleStepPlan plan;
    std::string expectedRoot;
    bool reload;
    bool removeExpected;
  };
  const Row rows[] = {
      {"relative root", "stage", nullptr, false, RuleStepPlan::BadRoot, "stage", false, false},
      {"empty root", "", nullptr, false, RuleStepPlan::BadRoot, "", false, false},
      {"missing folder", missing.c_str(), nullptr, false, RuleStepPlan::BadRoot, missing, false, false},
      {"a file", file.c_str(), nullptr, false, RuleStepPlan::BadRoot, file, false, false},
      {"simulated without a root", nullptr, nullptr, true, RuleStepPlan::Skip, "", false, false},
      {"no root on a real machine", nullptr, nullptr, false, RuleStepPlan::Run, "/", true, false},
      {"the system root named", "/", nullptr, false, RuleStepPlan::Run, "/", true, false},
      {"a staging folder", stage.c_str(), nullptr, false, RuleStepPlan::Run, stage, false, false},
      {"a staging folder, simulated", stage.c_str(), "1", true, RuleStepPlan::Run, stage, false, true},
      {"remove other than 1", stage.c_str(), "yes", false, RuleStepPlan::Run, stage, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const RuleStep step = PlanRuleStep(row.root, row.remove, row.simulated, "/opt/kestrun/");
    EXPECT_EQ(step.plan, row.plan);
    EXPECT_EQ(step.request.root, row.expectedRoot);
    EXPECT_EQ(step.request.reload, row.reload);
    EXPECT_EQ(step.request.remove, row.removeExpected);
    // The generated file's path is filled in for each plan, even Skip and BadRoot.
    EXPECT_EQ(step.request.generatedFile, "/opt/kestrun/70-corvane-hidraw.rules");
  }
}

TEST_F(UdevRuleTest, ABadRootStopsTheStepWithoutFallingBackToTheSystem) {
  AddGeneratedFile();
  const RuleStep step = PlanRuleStep("relative/root", nullptr, false, ProgramFolder().string() + "/");
  // A proper generated file is in place, so the root alone can stop the step.
  EXPECT_EQ(RunRuleStep(step), UdevRuleResult::BadRoot);
  EXPECT_TRUE(os::DebugOutputSink::Contains(L"KESTRUN_ROOT is not an absolute folder"));
  EXPECT_EQ(FilesUnderRoot(), 0u);
}

}  // namespace
}  // namespace corvane::installer::test
