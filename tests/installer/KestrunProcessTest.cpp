// The built Kestrun started as a child on the simulated machine, never without a root of its own.

#include "platform/os/Mutex.h"
#include "platform/os/HandleTable.h"
#include "tests/installer/InstallerTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <thread>
#include <vector>

extern char** environ;

namespace corvane::installer::test {
namespace {

namespace fs = std::filesystem;

// Long enough for any machine to start and end a small program; a hang fails instead.
constexpr auto kChildTimeLimit = std::chrono::seconds(60);

class KestrunProcessTest : public InstallerTest {
protected:
  void SetUp() override {
    InstallerTest::SetUp();
    // Kestrun runs from a folder of its own, with the generated rule beside it.
    fs::path program = ProgramFolder() / "Kestrun";
    std::error_code error;
    fs::create_hard_link(KESTRUN_PATH, program, error);
    if (error) fs::copy_file(KESTRUN_PATH, program, fs::copy_options::overwrite_existing);
    fs::copy_file(KESTRUN_UDEV_RULES, ProgramFolder() / "70-corvane-hidraw.rules",
                  fs::copy_options::overwrite_existing);
    fs::create_directories(Root());
  }

  fs::path Root() const { return Home().Path("root"); }
  fs::path Rule() const { return Root() / "etc/udev/rules.d/70-corvane-hidraw.rules"; }

  // Runs Kestrun with the test's environment plus these variables; the exit code, or nullopt
  // when it did not end in time. Refuses to start one that could reach the real root.
  std::optional<int> RunKestrun(const std::map<std::string, std::string>& variables) {
    if (variables.count("KESTRUN_ROOT") == 0 || variables.at("KESTRUN_ROOT").empty()) {
      ADD_FAILURE() << "Kestrun is never started without a root of its own";
      return std::nullopt;
    }
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      const std::string name = text.substr(0, text.find('='));
      if (variables.count(name) == 0 && name != "KESTRUN_REMOVE") environment.push_back(text);
    }
    for (const auto& [name, value] : variables) environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = (ProgramFolder() / "Kestrun").string();
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
      ADD_FAILURE() << "Kestrun could not be started";
      return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + kChildTimeLimit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return std::nullopt;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!WIFEXITED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
  }

  std::map<std::string, std::string> Simulated(std::string kinds = "1") const {
    return {{"CORVANE_SIMULATE", kinds}, {"CORVANE_FORBID_REAL_HIDRAW", "1"}, {"KESTRUN_ROOT", Root().string()}};
  }
};

TEST_F(KestrunProcessTest, EndsWithZeroAndTheRuleInPlace) {
  EXPECT_EQ(RunKestrun(Simulated()), 0);
  EXPECT_EQ(ReadFile(Rule()), ReadFile(KESTRUN_UDEV_RULES));
  auto variables = Simulated("mouse,virtualhid");
  variables["KESTRUN_REMOVE"] = "1";
  EXPECT_EQ(RunKestrun(variables), 0);
  EXPECT_FALSE(fs::exists(Rule()));
}

TEST_F(KestrunProcessTest, WhileAnotherInstanceHoldsTheMutexEndsAtOnceAndWritesNothing) {
  HANDLE held = CreateMutexW(nullptr, TRUE, kKestrunMutexName);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(RunKestrun(Simulated()), 0);
  EXPECT_FALSE(fs::exists(Root() / "etc"));
  ReleaseMutex(held);
  CloseHandle(held);
  EXPECT_EQ(RunKestrun(Simulated()), 0);
  EXPECT_TRUE(fs::exists(Rule())) << "once the mutex is free the same start works";
}

}  // namespace
}  // namespace corvane::installer::test
