#include "platform/os/ShellExecute.h"

#include "platform/os/Event.h"
#include "platform/os/HandleTable.h"
#include "platform/os/LastError.h"
#include "platform/os/Process.h"
#include "platform/os/ProgramRegistry.h"
#include "platform/os/WinUserTypes.h"
#include "tests/platform/os/TempXdgHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>

namespace corvane::os {
namespace {

// Long enough for any machine to start a small program; a broken start fails instead of hanging.
constexpr DWORD kWaitMs = 60000;

// What one start passed on. The first argument is the program name as the command line spelled it.
struct Call {
  std::vector<std::wstring> arguments;
  std::wstring folder;
};

// A device-console stand-in that records each call.
class ShellExecuteTest : public ::testing::Test {
protected:
  ShellExecuteTest() {
    EXPECT_TRUE(ProgramRegistry::Register(L"devcon.exe", [this](const std::vector<std::wstring>& arguments,
                                                                 const std::wstring& folder) {
      std::lock_guard lock(m_mutex);
      m_calls.push_back({arguments, folder});
      return static_cast<DWORD>(m_calls.size());
    }));
  }
  // The registered function points to this fixture, so it is removed before the mutex and the list
  // are destroyed.
  ~ShellExecuteTest() override { ProgramRegistry::Unregister(L"devcon.exe"); }

  std::vector<Call> Calls() {
    std::lock_guard lock(m_mutex);
    return m_calls;
  }

  // Keeps only the pointers it is given, so the strings must live until the call has been made.
  // The mask asks for a process handle, which the caller then has to close.
  static SHELLEXECUTEINFOW Info(const wchar_t* file, const wchar_t* parameters, const wchar_t* folder) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = L"open";
    info.lpFile = file;
    info.lpParameters = parameters;
    info.lpDirectory = folder;
    info.nShow = SW_HIDE;
    return info;
  }

  // Waits for the started process and returns its exit code; closes the handle.
  static DWORD WaitAndClose(HANDLE process) {
    EXPECT_EQ(WaitForSingleObject(process, kWaitMs), WAIT_OBJECT_0);
    // The exit code is reached through the handle, so it is read before the handle is closed.
    // 0xDEAD stands for a failed lookup and matches no exit code expected here.
    auto object = HandleTable::Instance().LookupAs<Process>(process, ObjectType::Process);
    DWORD code = object ? object->ExitCode() : 0xDEAD;
    EXPECT_TRUE(CloseHandle(process));
    return code;
  }

  std::mutex m_mutex;
  std::vector<Call> m_calls;
};

TEST_F(ShellExecuteTest, CommandInterpreterLineRunsTheProgramWithItsArguments) {
  SHELLEXECUTEINFOW info = Info(L"cmd",
                                L"/c devcon.exe install ZQTHid.inf \"{C3BF46B7-AECF-4628-B748-25B93E654F32}\\HID_DEVICE\"",
                                nullptr);
  std::wstring wideFolder = std::filesystem::temp_directory_path().wstring();
  info.lpDirectory = wideFolder.c_str();
  ASSERT_TRUE(ShellExecuteExW(&info));
  // By Win32 convention a value above 32 means success and a lower one is an error code.
  EXPECT_GT(reinterpret_cast<std::uintptr_t>(info.hInstApp), 32u);
  ASSERT_NE(info.hProcess, nullptr);
  EXPECT_EQ(WaitAndClose(info.hProcess), 1u);

  // The interpreter name and its switch are matched without regard to case, and "devcon" finds the
  // program registered as devcon.exe. The recorded first argument stays "devcon".
  SHELLEXECUTEINFOW update = Info(L"CMD.EXE", L"/C devcon update ZQTHidMouFiltr.inf \"HID\\Vid_1CBE&Pid_0114&Col03\"",
                                  wideFolder.c_str());
  ASSERT_TRUE(ShellExecuteExW(&update));
  EXPECT_EQ(WaitAndClose(update.hProcess), 2u);

  // Both programs have ended by now, so the list is complete and in the order of the starts.
  auto calls = Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].arguments, (std::vector<std::wstring>{L"devcon.exe", L"install", L"ZQTHid.inf",
                                                            L"{C3BF46B7-AECF-4628-B748-25B93E654F32}\\HID_DEVICE"}));
  EXPECT_EQ(calls[0].folder, wideFolder);
  EXPECT_EQ(calls[1].arguments,
            (std::vector<std::wstring>{L"devcon", L"update", L"ZQTHidMouFiltr.inf", L"HID\\Vid_1CBE&Pid_0114&Col03"}));
}

TEST_F(ShellExecuteTest, ProcessHandleIsSignalledOnlyWhenTheProgramEnds) {
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(release, nullptr);
  ASSERT_TRUE(ProgramRegistry::Register(L"Updater.exe", [release](const std::vector<std::wstring>&, const std::wstring&) {
    // Exit code 7 shows that the event ended the program; 99 would mean that the wait ran out.
    return WaitForSingleObject(release, kWaitMs) == WAIT_OBJECT_0 ? DWORD{7} : DWORD{99};
  }));
  // The program was registered by its bare name but is started by a full path, so it has to be
  // found by the file name part.
  std::wstring file = (std::filesystem::temp_directory_path() / "UpdateData" / "Updater.exe").wstring();
  SHELLEXECUTEINFOW info = Info(file.c_str(), nullptr, nullptr);
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
  ASSERT_TRUE(ShellExecuteExW(&info));
  // A zero timeout only polls. The program cannot have ended yet, because its event is still
  // unset.
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(SetEvent(release));
  EXPECT_EQ(WaitAndClose(info.hProcess), 7u);
  ProgramRegistry::Unregister(L"Updater.exe");
  // Closed last, as the program waits on this handle until it ends.
  EXPECT_TRUE(CloseHandle(release));
}

TEST_F(ShellExecuteTest, FailuresReportTheOriginalCodes) {
  test::TempXdgHome home;
  std::filesystem::path document = home.Path("tmp/readme.txt");
  std::ofstream(document) << "not a program";
  std::wstring documentPath = document.wstring();
  std::wstring missingPath = home.Path("tmp/missing.exe").wstring();
  std::wstring missingFolder = home.Path("nowhere").wstring();
  struct Row {
    const char* name;
    const wchar_t* verb;
    const wchar_t* file;
    const wchar_t* parameters;
    const wchar_t* folder;
    int shellError;
    DWORD error;
  } rows[] = {
      {"missing file", L"open", missingPath.c_str(), nullptr, nullptr, SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
      {"no file", L"open", nullptr, nullptr, nullptr, SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
      {"document", L"open", documentPath.c_str(), nullptr, nullptr, SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
      {"other verb", L"runas", L"devcon.exe", nullptr, nullptr, SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
      {"interpreter without /c", L"open", L"cmd", L"/k devcon.exe", nullptr, SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
      {"interpreter with nothing to run", L"open", L"cmd", L"/c", nullptr, SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
      {"missing working folder", L"open", L"devcon.exe", nullptr, missingFolder.c_str(), SE_ERR_FNF,
       ERROR_FILE_NOT_FOUND},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Cleared so that the code checked below comes from this row and not from the one before.
    SetLastError(0);
    // This call returns the shell error in place of an instance handle, while the last error
    // carries the matching system code. Both entry points must agree for each row.
    HINSTANCE result = ShellExecuteW(nullptr, row.verb, row.file, row.parameters, row.folder, SW_SHOW);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(result), static_cast<std::uintptr_t>(row.shellError));
    EXPECT_EQ(GetLastError(), row.error);

    SHELLEXECUTEINFOW info = Info(row.file, row.parameters, row.folder);
    info.lpVerb = row.verb;
    // A leftover value in the structure, which a failed start must clear so that the caller does
    // not close a handle it never got.
    info.hProcess = reinterpret_cast<HANDLE>(4);
    EXPECT_FALSE(ShellExecuteExW(&info));
    EXPECT_EQ(info.hProcess, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(info.hInstApp), static_cast<std::uintptr_t>(row.shellError));
  }
  // Several rows name the registered program but have a wrong verb, switch or folder; none of them
  // may have started it.
  EXPECT_TRUE(Calls().empty());

  SHELLEXECUTEINFOW wrongSize = Info(L"devcon.exe", nullptr, nullptr);
  wrongSize.cbSize = 60;
  EXPECT_FALSE(ShellExecuteExW(&wrongSize));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(ShellExecuteExW(nullptr));
}

TEST_F(ShellExecuteTest, WithoutNoCloseProcessNoHandleIsReturned) {
  // The programs outlive any handle here, so the stand-in keeps its own state alive.
  struct State {
    std::atomic<int> runs{0};
    HANDLE bothRan = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  };
  auto state = std::make_shared<State>();
  ASSERT_TRUE(ProgramRegistry::Register(L"notify.exe", [state](const std::vector<std::wstring>&, const std::wstring&) {
    // fetch_add returns the old count: the first run gets 0 and does nothing, the second gets 1
    // and sets the event.
    if (state->runs.fetch_add(1) + 1 == 2) SetEvent(state->bothRan);
    return DWORD{0};
  }));
  // Counted after the event was created, so the event is in both counts and a difference can only
  // come from the starts.
  std::size_t handles = HandleTable::Instance().Count();
  SHELLEXECUTEINFOW info = Info(L"notify.exe", L"status", nullptr);
  info.fMask = 0;
  ASSERT_TRUE(ShellExecuteExW(&info));
  EXPECT_EQ(info.hProcess, nullptr);
  // A null verb is accepted and starts the program like "open".
  EXPECT_GT(reinterpret_cast<std::uintptr_t>(ShellExecuteW(nullptr, nullptr, L"notify.exe", L"x", nullptr, SW_SHOW)),
            32u);
  EXPECT_EQ(WaitForSingleObject(state->bothRan, kWaitMs), WAIT_OBJECT_0);
  EXPECT_EQ(HandleTable::Instance().Count(), handles);
  ProgramRegistry::Unregister(L"notify.exe");
  EXPECT_TRUE(CloseHandle(state->bothRan));
}

// A real executable, started without any shell: a script that writes its arguments and working
// folder to a file, so the test sees exactly what arrived.
class ShellExecuteFileTest : public ::testing::Test {
protected:
  ShellExecuteFileTest() {
    std::filesystem::create_directories(m_home.Path("tmp/UpdateData"));
    // The space in the name checks that a path given as the file is taken whole and not split into
    // arguments.
    m_script = m_home.Path("tmp/UpdateData/Update Tool.exe");
    std::ofstream(m_script) << "#!/bin/sh\n"
                               "out=\"$CORVANE_TEST_OUT\"\n"
                               "pwd > \"$out\"\n"
                               "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> \"$out\"; done\n"
                               "exit 3\n";
    ::chmod(m_script.c_str(), 0755);
    // The script learns its output path from the environment, so its argument list holds only what
    // the test passed.
    m_out = m_home.Path("tmp/out.txt");
    ::setenv("CORVANE_TEST_OUT", m_out.c_str(), 1);
  }
  // The variable belongs to the whole process and would otherwise reach programs started by later
  // tests.
  ~ShellExecuteFileTest() override { ::unsetenv("CORVANE_TEST_OUT"); }

  std::string Output() const {
    std::ifstream in(m_out);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  test::TempXdgHome m_home;
  std::filesystem::path m_script;
  std::filesystem::path m_out;
};

TEST_F(ShellExecuteFileTest, ArgumentsArriveLiterallyAndNothingIsInterpreted) {
  std::wstring script = m_script.wstring();
  std::wstring folder = m_home.Path("home").wstring();
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = script.c_str();
  // The text is split at blanks, and double quotes only group words. Shell syntax has no effect,
  // so "$(touch pwned)" arrives as the two arguments "$(touch" and "pwned)".
  info.lpParameters = L"plain \"two words\" ;touch${IFS}pwned $(touch pwned) `touch pwned` a&b|c>d";
  info.lpDirectory = folder.c_str();
  ASSERT_TRUE(ShellExecuteExW(&info));
  ASSERT_EQ(WaitForSingleObject(info.hProcess, kWaitMs), WAIT_OBJECT_0);
  auto process = HandleTable::Instance().LookupAs<Process>(info.hProcess, ObjectType::Process);
  ASSERT_TRUE(process);
  EXPECT_EQ(process->ExitCode(), 3u);
  EXPECT_TRUE(CloseHandle(info.hProcess));

  // The first line is the script's working folder, followed by one bracketed line per argument, so
  // a wrong split would be visible.
  EXPECT_EQ(Output(), m_home.Path("home").string() +
                          "\n[plain]\n[two words]\n[;touch${IFS}pwned]\n[$(touch]\n[pwned)]\n[`touch]\n[pwned`]\n"
                          "[a&b|c>d]\n");
  // A shell would have created the file in the working folder, so this is where to look for it.
  EXPECT_FALSE(std::filesystem::exists(m_home.Path("home/pwned")));
}

TEST_F(ShellExecuteFileTest, FileWithoutExecutePermissionIsNotStarted) {
  ::chmod(m_script.c_str(), 0644);
  std::wstring script = m_script.wstring();
  HINSTANCE result = ShellExecuteW(nullptr, L"open", script.c_str(), nullptr, nullptr, SW_SHOW);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(result), static_cast<std::uintptr_t>(SE_ERR_NOASSOC));
  // The script writes this file as its first action, so its absence shows that it never ran.
  EXPECT_FALSE(std::filesystem::exists(m_out));
}

}  // namespace
}  // namespace corvane::os
