/*
 * Exercises a process-wide device console that adds nodes to a device tree and binds driver
 * packages to them. Commands reach it either through a command interpreter started with
 * ShellExecuteExW or by a direct call to Run, and both routes use the same temporary folder.
 * Results are read back as exit codes and as the nodes and commands the singleton keeps. An update
 * needs its node to exist already, so the install of the virtual device, whose listener adds the
 * collections, has to come first.
 */
#include "platform/peers/DeviceConsole.h"

#include "platform/os/HandleTable.h"
#include "platform/os/Process.h"
#include "platform/os/ShellExecute.h"
#include "platform/os/TextConvert.h"
#include "platform/os/WaitableObject.h"
#include "platform/os/WinUserTypes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace corvane::peers {
namespace {

// Long enough for any machine to start a small program; a broken start fails instead of hanging.
constexpr DWORD kWaitMs = 60000;
constexpr wchar_t kVirtualDevice[] = L"{C3BF46B7-AECF-4628-B748-25B93E654F32}\\HID_DEVICE";
// Has to equal what the fixture's listener builds for c = 3, or the update finds no node to bind.
constexpr wchar_t kThirdCollection[] = L"HID\\Vid_1CBE&Pid_0114&Col03";

// The installer's folder with both driver packages, and a machine on which installing the
// virtual device makes its three collections appear.
class DeviceConsoleTest : public ::testing::Test {
protected:
  DeviceConsoleTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "devcon-XXXXXX").string();
    // mkdtemp replaces the X characters inside the string itself, so the folder name is taken from
    // pattern only afterwards. ASSERT macros cannot be used in a constructor, hence ADD_FAILURE.
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    m_folder = pattern;
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // command looks for it.
    std::ofstream(m_folder / "ZQTHid.inf") << "[Version]\n";
    std::ofstream(m_folder / "ZQTHidMouFiltr.inf") << "[Version]\n";
    InstallDeviceConsole();
    // The listener calls back into the singleton, so the console must not notify it while holding
    // a lock that AddPresentNode would wait for.
    DeviceConsole::Instance().SetInstallListener([](const DeviceConsole::DeviceNode& node) {
      if (node.hardwareId != kVirtualDevice) return;
      for (int c = 1; c <= 3; ++c)
        DeviceConsole::Instance().AddPresentNode(L"HID\\Vid_1CBE&Pid_0114&Col0" + std::to_wstring(c));
    });
  }
  ~DeviceConsoleTest() override {
    UninstallDeviceConsole();
    // The overload taking an error code does not throw for file system errors; an exception
    // leaving a destructor would end the whole test program.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }

  std::wstring Folder() const { return os::Utf8ToWide(m_folder.string()); }

  // Starts the command interpreter as the installer does; the exit code, or nullopt when the
  // start failed.
  std::optional<DWORD> RunInterpreter(const std::wstring& parameters) {
    // The structure below keeps only pointers, so this copy has to live until ShellExecuteExW
    // returns.
    const std::wstring folder = Folder();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // Asks for a process handle in hProcess, which this method then owns and has to close.
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = L"open";
    info.lpFile = L"cmd";
    info.lpParameters = parameters.c_str();
    info.lpDirectory = folder.c_str();
    info.nShow = SW_HIDE;
    if (!ShellExecuteExW(&info)) return std::nullopt;
    EXPECT_EQ(WaitForSingleObject(info.hProcess, kWaitMs), WAIT_OBJECT_0);
    // The exit code is fetched while the handle is still open, since closing it ends its use as a
    // key for the lookup.
    auto process = os::HandleTable::Instance().LookupAs<os::Process>(info.hProcess, os::ObjectType::Process);
    const DWORD code = process ? process->ExitCode() : STILL_ACTIVE;
    CloseHandle(info.hProcess);
    return code;
  }

  DWORD Run(std::vector<std::wstring> arguments) {
    // Puts the program name in front, as on a real command line, so an empty list still arrives as
    // one argument.
    arguments.insert(arguments.begin(), L"devcon.exe");
    return DeviceConsole::Instance().Run(arguments, Folder());
  }

  std::filesystem::path m_folder;
};

TEST_F(DeviceConsoleTest, InstallerCommandLinesInstallTheDeviceAndTheFilter) {
  EXPECT_EQ(RunInterpreter(std::wstring(L"/c devcon.exe install ZQTHid.inf \"") + kVirtualDevice + L"\""),
            DeviceConsole::kExitOk);
  EXPECT_EQ(RunInterpreter(std::wstring(L"/c devcon.exe update ZQTHidMouFiltr.inf \"") + kThirdCollection + L"\""),
            DeviceConsole::kExitOk);
  std::vector<DeviceConsole::DeviceNode> nodes = DeviceConsole::Instance().Nodes();
  // One node from the install plus three from the listener, in that order: index 0 is the virtual
  // device and index 3 the third collection.
  ASSERT_EQ(nodes.size(), 4u);
  EXPECT_EQ(nodes[0].hardwareId, kVirtualDevice);
  EXPECT_EQ(nodes[0].driverPackage, L"ZQTHid.inf");
  EXPECT_EQ(nodes[2].driverPackage, L"");  // the second collection keeps no driver
  EXPECT_EQ(nodes[3].hardwareId, kThirdCollection);
  EXPECT_EQ(nodes[3].driverPackage, L"ZQTHidMouFiltr.inf");
  std::vector<DeviceConsole::Command> commands = DeviceConsole::Instance().Commands();
  ASSERT_EQ(commands.size(), 2u);
  // The id was quoted on the command line and is recorded without its quotes, as a single
  // argument.
  EXPECT_EQ(commands[1].arguments,
            (std::vector<std::wstring>{L"devcon.exe", L"update", L"ZQTHidMouFiltr.inf", kThirdCollection}));
  EXPECT_EQ(commands[1].workingFolder, Folder());
}

TEST_F(DeviceConsoleTest, AbsentToolCannotBeStarted) {
  UninstallDeviceConsole();
  // nullopt means that ShellExecuteExW itself refused; an interpreter that ran and failed would
  // have given an exit code instead.
  EXPECT_EQ(RunInterpreter(std::wstring(L"/c devcon.exe install ZQTHid.inf \"") + kVirtualDevice + L"\""),
            std::nullopt);
  EXPECT_TRUE(DeviceConsole::Instance().Nodes().empty());
}

TEST_F(DeviceConsoleTest, FailuresAndBadCommandLines) {
  // The name passes as a package name, so only the check that it is a regular file can turn it
  // down.
  std::filesystem::create_directory(m_folder / "Sub.inf");
  // kExitUsage is for command lines refused by their form, kExitFail for well-formed ones that
  // could not be carried out.
  struct Row {
    const char* name;
    std::vector<std::wstring> arguments;
    DWORD exitCode;
  } rows[] = {
      {"update before the device exists", {L"update", L"ZQTHidMouFiltr.inf", kThirdCollection}, DeviceConsole::kExitFail},
      {"package missing", {L"install", L"Other.inf", kVirtualDevice}, DeviceConsole::kExitFail},
      {"package is a folder", {L"install", L"Sub.inf", kVirtualDevice}, DeviceConsole::kExitFail},
      {"no arguments", {}, DeviceConsole::kExitUsage},
      {"hardware id missing", {L"install", L"ZQTHid.inf"}, DeviceConsole::kExitUsage},
      {"one argument too many", {L"install", L"ZQTHid.inf", kVirtualDevice, L"x"}, DeviceConsole::kExitUsage},
      {"unknown command", {L"remove", L"ZQTHid.inf", kVirtualDevice}, DeviceConsole::kExitUsage},
      {"package outside the folder", {L"install", L"../ZQTHid.inf", kVirtualDevice}, DeviceConsole::kExitUsage},
      {"package by absolute path", {L"install", L"/tmp/ZQTHid.inf", kVirtualDevice}, DeviceConsole::kExitUsage},
      {"not an inf", {L"install", L"ZQTHid.txt", kVirtualDevice}, DeviceConsole::kExitUsage},
      {"empty hardware id", {L"install", L"ZQTHid.inf", L""}, DeviceConsole::kExitUsage},
      {"control character in the id", {L"install", L"ZQTHid.inf", L"HID\\A\nB"}, DeviceConsole::kExitUsage},
      {"hardware id too long",
       {L"install", L"ZQTHid.inf", std::wstring(DeviceConsole::kMaxHardwareIdLength + 1, L'A')},
       DeviceConsole::kExitUsage},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Run(row.arguments), row.exitCode);
  }
  // Failed commands leave no node behind, which also keeps the rows independent of each other.
  EXPECT_TRUE(DeviceConsole::Instance().Nodes().empty());
  // Commands compare case-blind, as the tool's do; an id at the limit is taken.
  EXPECT_EQ(Run({L"INSTALL", L"zqthid.INF", std::wstring(DeviceConsole::kMaxHardwareIdLength, L'A')}),
            DeviceConsole::kExitFail);  // the file is named ZQTHid.inf: this file system tells case
  EXPECT_EQ(Run({L"INSTALL", L"ZQTHid.inf", std::wstring(DeviceConsole::kMaxHardwareIdLength, L'A')}),
            DeviceConsole::kExitOk);
}

TEST_F(DeviceConsoleTest, DeviceTreeIsBounded) {
  // Fills the tree to its limit with distinct ids, N0 upwards.
  for (std::size_t i = 0; i < DeviceConsole::kMaxNodes; ++i)
    ASSERT_TRUE(DeviceConsole::Instance().AddPresentNode(L"ROOT\\N" + std::to_wstring(i)));
  EXPECT_FALSE(DeviceConsole::Instance().AddPresentNode(L"ROOT\\ONE_MORE"));
  // The package is valid and the command well formed, but the virtual device would need a node of
  // its own.
  EXPECT_EQ(Run({L"install", L"ZQTHid.inf", kVirtualDevice}), DeviceConsole::kExitFail);
}

}  // namespace
}  // namespace corvane::peers
