/*
 * Exercises string, icon, cursor and accelerator lookups through the Win32-style calls. The
 * fixture installs a process-wide resource table before a test and swaps in an empty one
 * afterwards, so no test sees another's resources. The string and accelerator tests run rows of
 * cases through one loop. The accelerator test also needs a real window, because a matched key
 * reaches the window procedure as WM_COMMAND and the return value only says that it matched.
 */
#include "platform/os/ProgramResources.h"

#include "platform/os/Accelerators.h"
#include "platform/os/LastError.h"
#include "platform/os/WinUser.h"
#include "tests/platform/os/WindowTestSupport.h"

#include <gtest/gtest.h>

namespace corvane::os {
namespace {

constexpr WORD kTable = 9;
constexpr WORD kAbout = 104;
constexpr WORD kFind = 200;
// Bit 29 of a key message's lParam is the context code, which is set while Alt is held down.
constexpr LPARAM kAltDown = LPARAM{1} << 29;

class ProgramResourcesTest : public ::testing::Test {
protected:
  void SetUp() override {
    ProgramResources resources;
    resources.strings = {{1, L"Kestrun"}, {2, L""}};
    // The first entry has no FVIRTKEY, so it matches a character message; the other two match
    // virtual-key codes in key-down messages.
    resources.accelerators[kTable] = {
        {FALT, L'/', kAbout},
        {FVIRTKEY, 0x72, kFind},             // F3
        {FVIRTKEY | FCONTROL, L'S', 300},  // needs key state this layer does not keep
    };
    ResourceTable::Install(std::move(resources));
  }
  void TearDown() override { ResourceTable::Install({}); }
};

TEST_F(ProgramResourcesTest, LoadStringCutsToTheBufferAndReportsMissingIds) {
  struct Row {
    const char* name;
    UINT id;
    int bufferMax;
    int expected;
    std::wstring text;
    DWORD error;
  };
  // The expected result counts characters without the terminator. In the "cut" row a buffer of 4
  // takes "Kes" plus the terminator and gives 3.
  const Row rows[] = {
      {"missing id", 3, 100, 0, L"", ERROR_RESOURCE_NAME_NOT_FOUND},
      {"no room", 1, 0, 0, L"", ERROR_INVALID_PARAMETER},
      {"room for the terminator only", 1, 1, 0, L"", 0},
      {"cut", 1, 4, 3, L"Kes", 0},
      {"whole", 1, 100, 7, L"Kestrun", 0},
      {"empty string", 2, 100, 0, L"", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    wchar_t buffer[100];
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    // Cleared for each row, since a successful row expects 0 and would otherwise see the error of
    // the failed row before it.
    SetLastError(0);
    EXPECT_EQ(LoadStringW(nullptr, row.id, buffer, row.bufferMax), row.expected);
    // With a size of 0 the buffer still holds only filler and no terminator, so making a string of
    // it would read past its end.
    if (row.bufferMax > 0) {
      EXPECT_EQ(std::wstring(buffer), row.text);
    }
    EXPECT_EQ(GetLastError(), row.error);
  }
}

TEST_F(ProgramResourcesTest, OnlyTheStockIconAndCursorExist) {
  EXPECT_NE(LoadCursorW(nullptr, IDC_ARROW), nullptr);
  EXPECT_NE(LoadIconW(nullptr, IDI_APPLICATION), nullptr);
  EXPECT_EQ(LoadIconW(reinterpret_cast<HINSTANCE>(0x400000), MAKEINTRESOURCEW(107)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
  EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(5)), nullptr);
}

TEST_F(ProgramResourcesTest, AcceleratorsSendTheirCommandForTheirKeyOnly) {
  std::vector<WPARAM> commands;
  test::TestWindow window([&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (message != WM_COMMAND) return std::nullopt;
    commands.push_back(wParam);
    return 0;
  });
  ASSERT_NE(window.Create(), nullptr);
  EXPECT_EQ(LoadAcceleratorsW(nullptr, MAKEINTRESOURCEW(kTable + 1)), nullptr);
  HACCEL table = LoadAcceleratorsW(nullptr, MAKEINTRESOURCEW(kTable));
  ASSERT_NE(table, nullptr);
  struct Row {
    const char* name;
    UINT message;
    WPARAM key;
    LPARAM lParam;
    std::optional<WORD> command;
  };
  const Row rows[] = {
      {"character without Alt", WM_CHAR, L'/', 0, std::nullopt},
      {"Alt with another character", WM_SYSCHAR, L'.', kAltDown, std::nullopt},
      {"key-down of the character's code", WM_SYSKEYDOWN, L'/', kAltDown, std::nullopt},
      {"virtual key with Alt", WM_SYSKEYDOWN, 0x72, kAltDown, std::nullopt},
      {"Control entry without key state", WM_KEYDOWN, L'S', 0, std::nullopt},
      {"Alt+'/'", WM_SYSCHAR, L'/', kAltDown, kAbout},
      {"F3", WM_KEYDOWN, 0x72, 0, kFind},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    commands.clear();
    MSG msg{window.Hwnd(), row.message, row.key, row.lParam, 0, {}};
    EXPECT_EQ(TranslateAcceleratorW(window.Hwnd(), table, &msg) != 0, row.command.has_value());
    // The command is looked for right after the call, with no message loop in between, so it has
    // to be sent and not posted. The high word 1 marks an accelerator: Alt+'/' gives 104 + 65536 =
    // 65640.
    if (row.command) {
      EXPECT_EQ(commands, std::vector<WPARAM>{MAKEWPARAM(*row.command, 1)});
    } else {
      EXPECT_TRUE(commands.empty());
    }
  }
}

}  // namespace
}  // namespace corvane::os
