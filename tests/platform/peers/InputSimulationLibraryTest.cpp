/*
 * Tests the input simulation library through its exported functions, bound by name with
 * GetProcAddress. Accepted calls turn into InputEvent records, which the InputSimulationLibrary
 * singleton logs and also passes to a sink if one is set; the tests compare that log with the
 * exact events expected. The injecting functions answer 1 when they accept a call and 0 when they
 * refuse it. Held keys, delays and the log live in the singleton, so the fixture installs both
 * DLLs before a test and removes them after it.
 */
#include "platform/peers/InputSimulationLibrary.h"

#include "platform/os/LastError.h"
#include "platform/os/ModuleRegistry.h"

#include <gtest/gtest.h>

namespace corvane::peers {
namespace {

using Kind = InputEvent::Kind;

// Binds the library the way the mouse does: by name, every entry point required.
class InputSimulationLibraryTest : public ::testing::Test {
protected:
  InputSimulationLibraryTest() {
    EXPECT_TRUE(InstallInputSimulationLibrary());
    EXPECT_TRUE(InstallCommonFunctionLibrary());
    // Must follow the installs, because the name loads only while the library is installed.
    m_module = LoadLibraryW(L"DrvInDll.dll");
  }
  ~InputSimulationLibraryTest() override {
    if (m_module != nullptr) FreeLibrary(m_module);
    // A sink may capture locals of the test body, which are already destroyed when this runs, so
    // it is cleared before anything else can call it.
    InputSimulationLibrary::Instance().SetSink(nullptr);
    UninstallInputSimulationLibrary();
    UninstallCommonFunctionLibrary();
  }

  // Proc has to match the export's arguments, since GetProcAddress returns an untyped pointer:
  // DrvInProc0, DrvInProc1 and DrvInProc2 take none, one and two. An unknown name gives null, so
  // only exported names may be bound and called.
  template <typename Proc>
  Proc Bind(const char* name) {
    return reinterpret_cast<Proc>(GetProcAddress(m_module, name));
  }

  std::vector<InputEvent> Events() { return InputSimulationLibrary::Instance().Events(); }

  HMODULE m_module = nullptr;
};

TEST_F(InputSimulationLibraryTest, EveryEntryPointResolves) {
  ASSERT_NE(m_module, nullptr);
  for (const DrvInExport& e : kDrvInExports) {
    SCOPED_TRACE(std::string(e.name));
    EXPECT_NE(GetProcAddress(m_module, std::string(e.name).c_str()), nullptr);
  }
  HMODULE common = LoadLibraryW(L"CommFunc.dll");
  ASSERT_NE(common, nullptr);
  // GetProcAddress needs a terminating zero, which a string_view does not promise, so each name is
  // copied into a std::string.
  for (std::string_view name : kCommFuncExports) EXPECT_NE(GetProcAddress(common, std::string(name).c_str()), nullptr);
  auto uniFunc = reinterpret_cast<DrvInProc2>(GetProcAddress(common, "UniFunc2"));
  EXPECT_EQ(uniFunc(5, 6), 0);
  ASSERT_EQ(InputSimulationLibrary::Instance().CommonCalls().size(), 1u);
  // The record carries the number from the function's name, 2 for UniFunc2, even though the call
  // itself answers 0.
  EXPECT_EQ(InputSimulationLibrary::Instance().CommonCalls()[0].function, 2);
  FreeLibrary(common);
}

TEST_F(InputSimulationLibraryTest, MissingLibrariesAndEntryPoints) {
  UninstallInputSimulationLibrary();
  // The fixture still holds a module handle from its constructor, yet the name no longer loads.
  EXPECT_EQ(LoadLibraryW(L"DrvInDll.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  UninstallCommonFunctionLibrary();
  EXPECT_EQ(LoadLibraryW(L"CommFunc.dll"), nullptr);

  // The list names entry points to leave out. The module still loads and only the lookup fails, so
  // the caller sees ERROR_PROC_NOT_FOUND rather than ERROR_MOD_NOT_FOUND.
  ASSERT_TRUE(InstallInputSimulationLibrary({"BackInKbClearStatus"}));
  HMODULE partial = LoadLibraryW(L"DrvInDll.dll");
  ASSERT_NE(partial, nullptr);
  EXPECT_EQ(GetProcAddress(partial, "BackInKbClearStatus"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_NE(GetProcAddress(partial, "KeyDown"), nullptr);
  FreeLibrary(partial);
  ASSERT_TRUE(InstallCommonFunctionLibrary({"UniFunc2"}));
  HMODULE common = LoadLibraryW(L"CommFunc.dll");
  EXPECT_EQ(GetProcAddress(common, "UniFunc2"), nullptr);
  FreeLibrary(common);
}

TEST_F(InputSimulationLibraryTest, ShortcutAndScanStrokesReachTheSink) {
  std::vector<InputEvent> sunk;
  InputSimulationLibrary::Instance().SetSink([&](const InputEvent& e) { sunk.push_back(e); });
  auto keyDown = Bind<DrvInProc2>("KeyDown");
  auto keyUp = Bind<DrvInProc2>("KeyUp");
  // Bit 0x100 of a scan code stands for the E0 prefix, which keeps right Ctrl (0x11D) apart from
  // left Ctrl (0x1D). The second argument is 0 for down and 1 for up.
  auto makeCode = Bind<DrvInProc2>("KbdWinMakeCodeSingle");
  // Ctrl+X as the cut shortcut sends it.
  EXPECT_EQ(keyDown(0xA2, 1), 1);
  EXPECT_EQ(keyDown(0x58, 1), 1);
  EXPECT_EQ(keyUp(0x58, 1), 1);
  EXPECT_EQ(keyUp(0xA2, 1), 1);
  // Right Ctrl + C by scan code: E0 1D down, 2E down, 2E up, E0 1D up.
  EXPECT_EQ(makeCode(0x11D, 0), 1);
  EXPECT_EQ(makeCode(0x2E, 0), 1);
  EXPECT_EQ(makeCode(0x2E, 1), 1);
  EXPECT_EQ(makeCode(0x11D, 1), 1);
  const std::vector<InputEvent> expected = {
      {Kind::KeyDown, 0xA2},   {Kind::KeyDown, 0x58}, {Kind::KeyUp, 0x58},  {Kind::KeyUp, 0xA2},
      {Kind::ScanDown, 0x11D}, {Kind::ScanDown, 0x2E}, {Kind::ScanUp, 0x2E}, {Kind::ScanUp, 0x11D},
  };
  EXPECT_EQ(Events(), expected);
  EXPECT_EQ(sunk, expected);
  // Both virtual keys went up again, so none is left held. Scan codes are tracked apart, in
  // HeldScans.
  EXPECT_TRUE(InputSimulationLibrary::Instance().HeldKeys().empty());
}

// Buttons count from zero in the events: left 0, right 1, middle 2, and the ones named 4 and 5
// become 3 and 4. Composite calls are logged as their single steps, so a double click gives four
// events.
TEST_F(InputSimulationLibraryTest, ButtonsAndComposites) {
  struct Row {
    const char* name;
    int arguments;
    // What b means depends on the function. It is a repeat count for KeyPress, where 2 gives two
    // down and up pairs, the wheel step for MouAction, and down (0) or up (1) for the Single
    // functions.
    std::int32_t a, b;
    // MouAction reads flag bits from a: 0x0001 | 0x0008 | 0x0400 with b = 120 gives left down,
    // right up, then wheel 120. The KbdAkeys functions take a character: 'B' is wrapped in left
    // Shift (0xA0), while 'q' becomes key 'Q' without Shift.
    std::vector<InputEvent> events;
  } rows[] = {
      {"LeftDown", 1, 1, 0, {{Kind::ButtonDown, 0}}},
      {"LeftUp", 1, 1, 0, {{Kind::ButtonUp, 0}}},
      {"Button4Down", 1, 1, 0, {{Kind::ButtonDown, 3}}},
      {"Button5Up", 1, 1, 0, {{Kind::ButtonUp, 4}}},
      {"MiddleClick", 1, 1, 0, {{Kind::ButtonDown, 2}, {Kind::ButtonUp, 2}}},
      {"LeftDoubleClick", 1, 1, 0,
       {{Kind::ButtonDown, 0}, {Kind::ButtonUp, 0}, {Kind::ButtonDown, 0}, {Kind::ButtonUp, 0}}},
      {"MoveR", 2, -3, 4, {{Kind::MoveBy, 0, -3, 4}}},
      {"MoveTo", 2, 100, 200, {{Kind::MoveTo, 0, 100, 200}}},
      {"MouseWheel", 1, -120, 0, {{Kind::Wheel, 0, -120}}},
      {"MouAction", 2, 0x0001 | 0x0008 | 0x0400, 120, {{Kind::ButtonDown, 0}, {Kind::ButtonUp, 1}, {Kind::Wheel, 0, 120}}},
      {"KeyPress", 2, 0x41, 2, {{Kind::KeyDown, 0x41}, {Kind::KeyUp, 0x41}, {Kind::KeyDown, 0x41}, {Kind::KeyUp, 0x41}}},
      {"KbdVirtualKeySingle", 2, 0x41, 1, {{Kind::KeyUp, 0x41}}},
      {"KbdVirtualKeySync", 1, 0x41, 0, {{Kind::KeyDown, 0x41}, {Kind::KeyUp, 0x41}}},
      {"KbdAkeysAsync", 1, 'B', 0, {{Kind::KeyDown, 0xA0}, {Kind::KeyDown, 'B'}, {Kind::KeyUp, 'B'}, {Kind::KeyUp, 0xA0}}},
      {"KbdAkeysSingle", 2, 'q', 0, {{Kind::KeyDown, 'Q'}}},
      {"KbdWinMakeCodeAsync", 1, 0x1E, 0, {{Kind::ScanDown, 0x1E}, {Kind::ScanUp, 0x1E}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Empties only the log. A key an earlier row left down, such as Q, is still held afterwards.
    InputSimulationLibrary::Instance().ClearEvents();
    const std::int32_t result = row.arguments == 1 ? Bind<DrvInProc1>(row.name)(row.a) : Bind<DrvInProc2>(row.name)(row.a, row.b);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Events(), row.events);
  }
}

TEST_F(InputSimulationLibraryTest, BadArgumentsInjectNothing) {
  // Many rows sit on an edge: repeat counts 0 and 17, scan code 0x100 with the prefix but no code,
  // wheel step 0x8000, one more than a signed 16-bit value holds, and delays of -1 and 10001.
  struct Row {
    const char* name;
    int arguments;
    std::int32_t a, b;
  } rows[] = {
      {"KeyDown", 2, 0, 1},           {"KeyDown", 2, 255, 1},         {"KeyDown", 2, 0x41, 0},
      {"KeyDown", 2, 0x41, 17},       {"KeyUp", 2, -5, 1},            {"KbdWinMakeCodeSingle", 2, 0x1D, 2},
      {"KbdWinMakeCodeSingle", 2, 0x80, 0}, {"KbdWinMakeCodeSingle", 2, 0x200, 0}, {"KbdWinMakeCodeSingle", 2, 0x100, 0},
      {"LeftDown", 1, 0, 0},          {"Button5Down", 1, 17, 0},      {"MouseWheel", 1, 0, 0},
      {"MouseWheel", 1, 0x8000, 0},   {"MouAction", 2, 0x0800, 0},    {"MouAction", 2, 0x0400, 0},
      {"MouAction", 2, 0, 0},         {"KbdAkeysSingle", 2, '#', 0},  {"KbdAkeysSeq", 2, 'a', 0},
      {"KbdSetDelayTime", 1, -1, 0},  {"MouSetDelayTime", 1, 10001, 0}, {"LeftDoubleClick", 1, 9, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " " + std::to_string(row.a) + " " + std::to_string(row.b));
    const std::int32_t result = row.arguments == 1 ? Bind<DrvInProc1>(row.name)(row.a) : Bind<DrvInProc2>(row.name)(row.a, row.b);
    EXPECT_EQ(result, 0);
  }
  // Checked once after all rows, so a refused call may not leave even the first step of its
  // sequence behind.
  EXPECT_TRUE(Events().empty());
}

TEST_F(InputSimulationLibraryTest, ClearStatusReleasesHeldKeysAndEndAlsoButtons) {
  Bind<DrvInProc2>("KbdWinMakeCodeSingle")(0x1D, 0);
  Bind<DrvInProc2>("KeyDown")(0x44, 1);
  Bind<DrvInProc1>("RightDown")(1);
  EXPECT_EQ(InputSimulationLibrary::Instance().HeldButtons(), (std::set<std::int32_t>{1}));
  InputSimulationLibrary::Instance().ClearEvents();
  EXPECT_EQ(Bind<DrvInProc0>("BackInKbClearStatus")(), 1);
  // The scan code was pressed first but goes up last: virtual keys are released before scan codes,
  // whatever the order of the presses. The right button stays down.
  EXPECT_EQ(Events(), (std::vector<InputEvent>{{Kind::KeyUp, 0x44}, {Kind::ScanUp, 0x1D}}));
  EXPECT_TRUE(InputSimulationLibrary::Instance().HeldScans().empty());
  InputSimulationLibrary::Instance().ClearEvents();
  EXPECT_EQ(Bind<DrvInProc0>("End")(), 1);
  // The keys are already up, so the button is all that End has left to release.
  EXPECT_EQ(Events(), (std::vector<InputEvent>{{Kind::ButtonUp, 1}}));
}

TEST_F(InputSimulationLibraryTest, DelaysSeparateTheStepsOfOneCall) {
  EXPECT_EQ(Bind<DrvInProc1>("KbdSetDelayTime")(30), 1);
  EXPECT_EQ(Bind<DrvInProc1>("MouSetDelayTime")(20), 1);
  Bind<DrvInProc2>("KeyPress")(0x41, 1);
  Bind<DrvInProc1>("LeftClick")(1);
  // The last field is the wait before an event. The first step of a call has 0 and the next one
  // the time set for its kind, 30 for keys and 20 for buttons, so nothing is added between two
  // calls.
  const std::vector<InputEvent> expected = {
      {Kind::KeyDown, 0x41, 0, 0, 0}, {Kind::KeyUp, 0x41, 0, 0, 30},
      {Kind::ButtonDown, 0, 0, 0, 0}, {Kind::ButtonUp, 0, 0, 0, 20}};
  EXPECT_EQ(Events(), expected);
}

TEST_F(InputSimulationLibraryTest, EventLogIsBounded) {
  auto keyPress = Bind<DrvInProc2>("KeyPress");
  // A KeyPress logs two events, so for an even log length this makes two more than fit. The log
  // stays at its length and the two are counted as dropped.
  const std::size_t calls = InputSimulationLibrary::kEventLogLength / 2 + 1;
  for (std::size_t i = 0; i < calls; ++i) keyPress(0x41, 1);
  EXPECT_EQ(Events().size(), InputSimulationLibrary::kEventLogLength);
  EXPECT_EQ(InputSimulationLibrary::Instance().DroppedEvents(), 2u);
}

TEST_F(InputSimulationLibraryTest, AnUnloadedLibraryInjectsNothing) {
  auto keyDown = Bind<DrvInProc2>("KeyDown");
  UninstallInputSimulationLibrary();
  // The pointer was bound before the removal and must stay callable; it refuses with 0.
  EXPECT_EQ(keyDown(0x41, 1), 0);
  EXPECT_TRUE(Events().empty());
}

}  // namespace
}  // namespace corvane::peers
