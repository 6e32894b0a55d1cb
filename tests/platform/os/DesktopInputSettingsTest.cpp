// What reaches the desktop's settings from the system parameters store: the mapping at the ends
// of each range, the worker that keeps only the latest value per key, and the hand-over of
// accepted changes only.

#include "platform/os/DesktopInputSettings.h"
#include "platform/os/GsettingsWorker.h"
#include "platform/os/SystemParameters.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace {

using corvane::os::DesktopSetting;
using corvane::os::GsettingsWorker;
using corvane::os::MapToDesktop;
using corvane::os::SystemParameters;
using namespace std::chrono_literals;

constexpr auto kBound = 10s;  // a broken worker fails the test instead of hanging it

TEST(DesktopInputSettings, EachChangeMapsToItsDesktopKeyAtBothEndsOfItsRange) {
  struct Case {
    const char* name;
    UINT action;
    // A lambda without captures converts to this plain function pointer, so each row can alter one
    // field and leave the rest at their defaults.
    void (*set)(SystemParameters::Values&);
    // Empty when the action has no desktop key, as for the wheel lines, or changes nothing, as for
    // a read.
    std::vector<DesktopSetting> expected;
  };
  const char* keyboard = corvane::os::kKeyboardSchema;
  const char* mouse = corvane::os::kMouseSchema;
  // The pointer rows fit (speed - 10) / 10: 1 gives -0.90, 10 gives 0.00 and 20 gives 1.00. The
  // delay rows fit (n + 1) * 250, so 0 gives 250 and 3 gives 1000.
  const Case cases[] = {
      {"slowest repeat", SPI_SETKEYBOARDSPEED, [](SystemParameters::Values& v) { v.keyboardSpeed = 0; }, {{keyboard, "repeat-interval", "400"}}},
      {"fastest repeat", SPI_SETKEYBOARDSPEED, [](SystemParameters::Values& v) { v.keyboardSpeed = 31; }, {{keyboard, "repeat-interval", "33"}}},
      {"shortest delay", SPI_SETKEYBOARDDELAY, [](SystemParameters::Values& v) { v.keyboardDelay = 0; }, {{keyboard, "delay", "250"}}},
      {"longest delay", SPI_SETKEYBOARDDELAY, [](SystemParameters::Values& v) { v.keyboardDelay = 3; }, {{keyboard, "delay", "1000"}}},
      {"double click", SPI_SETDOUBLECLICKTIME, [](SystemParameters::Values& v) { v.doubleClickTime = 5000; }, {{mouse, "double-click", "5000"}}},
      {"slowest pointer", SPI_SETMOUSESPEED, [](SystemParameters::Values& v) { v.mouseSpeed = 1; }, {{mouse, "speed", "-0.90"}}},
      {"middle pointer", SPI_SETMOUSESPEED, [](SystemParameters::Values& v) { v.mouseSpeed = 10; }, {{mouse, "speed", "0.00"}}},
      {"fastest pointer", SPI_SETMOUSESPEED, [](SystemParameters::Values& v) { v.mouseSpeed = 20; }, {{mouse, "speed", "1.00"}}},
      {"no acceleration", SPI_SETMOUSE, [](SystemParameters::Values& v) { v.mouse[2] = 0; }, {{mouse, "accel-profile", "'flat'"}}},
      {"acceleration", SPI_SETMOUSE, [](SystemParameters::Values& v) { v.mouse[2] = 1; }, {{mouse, "accel-profile", "'adaptive'"}}},
      {"wheel lines stay here", SPI_SETWHEELSCROLLLINES, [](SystemParameters::Values& v) { v.wheelScrollLines = 255; }, {}},
      {"a read", SPI_GETMOUSE, [](SystemParameters::Values&) {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each row, so that one row's change can't leak into the next.
    SystemParameters::Values values;
    c.set(values);
    EXPECT_EQ(c.expected, MapToDesktop(c.action, values));
  }
  // Out of the store's ranges the ends hold.
  EXPECT_EQ(33u, corvane::os::RepeatIntervalMs(40));
  // 9 is held to the top step 3, hence 1000.
  EXPECT_EQ(1000u, corvane::os::RepeatDelayMs(9));
  // 0 is held to 1, hence -0.9; the straight line through the table's pointer rows would give
  // -1.0.
  EXPECT_DOUBLE_EQ(-0.9, corvane::os::PointerSpeed(0));
  EXPECT_DOUBLE_EQ(1.0, corvane::os::PointerSpeed(25));
}

// A runner that records each command and holds the first one until released.
class HeldRunner {
public:
  // Records the command before it waits, so WaitForCommands can see a write that is still under
  // way. The wait gives up the mutex, which lets the test thread look at the list meanwhile.
  // Without a Release the call still returns after kBound.
  int Run(const std::vector<std::string>& argv, std::chrono::milliseconds) {
    std::unique_lock lock(m_mutex);
    m_commands.push_back(argv);
    m_changed.notify_all();
    m_changed.wait_for(lock, kBound, [this] { return m_released; });
    return 0;
  }
  // Gives false when fewer than count commands have arrived within kBound. Commands recorded
  // before the call count too.
  bool WaitForCommands(std::size_t count) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, kBound, [&] { return m_commands.size() >= count; });
  }
  // Run and WaitForCommands wait on the same condition variable for different things, so all
  // waiters are woken; waking just one could pick the wrong one.
  void Release() {
    std::lock_guard lock(m_mutex);
    m_released = true;
    m_changed.notify_all();
  }
  std::vector<std::vector<std::string>> Commands() {
    std::lock_guard lock(m_mutex);
    return m_commands;
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::vector<std::string>> m_commands;
  // Never set back to false: after one Release, later commands pass through without waiting.
  bool m_released = false;
};

TEST(GsettingsWorker, WritesOnlyTheLatestValuePerKeyAsAnArgumentVector) {
  // Declared before the worker, and so destroyed after it, because the worker's callback refers to
  // it.
  HeldRunner runner;
  GsettingsWorker worker([&](const std::vector<std::string>& argv, std::chrono::milliseconds bound) {
    return runner.Run(argv, bound);
  });
  const char* mouse = corvane::os::kMouseSchema;
  // The second argument is a serial number that ranks values of the same key: the higher one is
  // the newer.
  worker.Submit({mouse, "speed", "-0.90"}, 1);
  ASSERT_TRUE(runner.WaitForCommands(1));  // the first write is under way
  // The first write is held in the runner, so what follows piles up as waiting values. Serial 4
  // replaces 2, and 3 and 1 then lose against 4, which leaves one value for speed.
  worker.Submit({mouse, "speed", "0.10"}, 2);
  worker.Submit({mouse, "speed", "1.00"}, 4);
  worker.Submit({mouse, "speed", "0.50"}, 3);  // older than the one waiting: dropped
  worker.Submit({mouse, "double-click", "400"}, 5);
  worker.Submit({mouse, "speed", "$(reboot); 'x'"}, 1);  // older still
  runner.Release();
  ASSERT_TRUE(worker.WaitIdle(kBound));
  // The waiting double-click is written before speed although it was submitted after it, so the
  // order of submission does not decide the order between keys.
  const std::vector<std::vector<std::string>> expected = {
      {"gsettings", "set", mouse, "speed", "-0.90"},
      {"gsettings", "set", mouse, "double-click", "400"},
      {"gsettings", "set", mouse, "speed", "1.00"},
  };
  EXPECT_EQ(expected, runner.Commands());
  // Replacing or dropping a value of a key that already waits doesn't count as overflow.
  EXPECT_EQ(0u, worker.Overflow());
}

// A result of 1 is the program's own exit code, while -1 means that no program was run, either
// because the name can't be found or because the vector is empty.
TEST(GsettingsWorker, RunCommandGivesTheExitCodeWithoutAShell) {
  EXPECT_EQ(0, GsettingsWorker::RunCommand({"true"}, kBound));
  EXPECT_EQ(1, GsettingsWorker::RunCommand({"false"}, kBound));
  // A shell would run this; as a program name it names nothing.
  EXPECT_EQ(-1, GsettingsWorker::RunCommand({"true; false"}, kBound));
  EXPECT_EQ(-1, GsettingsWorker::RunCommand({}, kBound));
}

TEST(SystemParameters, OnlyAcceptedChangesReachTheDesktopWriterInOrder) {
  // The store is reached through static functions and outlives a test, so it is reset at both
  // ends.
  SystemParameters::Reset();
  struct Seen {
    UINT action;
    int mouseSpeed;
    std::uint64_t serial;
  };
  std::vector<Seen> seen;
  // The writer holds a reference to the local vector, so it has to be taken out again before this
  // test returns.
  SystemParameters::SetDesktopWriter([&](UINT action, const SystemParameters::Values& values, std::uint64_t serial) {
    seen.push_back({action, values.mouseSpeed, serial});
  });
  int mouse[3] = {};
  // For SPI_SETMOUSESPEED the pointer parameter carries the number itself and is not dereferenced,
  // hence the cast. 7 is accepted; 25 on the next line lies above the maximum of 20 and must not
  // reach the writer.
  EXPECT_TRUE(SystemParametersInfoW(SPI_SETMOUSESPEED, 0, reinterpret_cast<PVOID>(std::uintptr_t{7}), SPIF_UPDATEINIFILE));
  EXPECT_FALSE(SystemParametersInfoW(SPI_SETMOUSESPEED, 0, reinterpret_cast<PVOID>(std::uintptr_t{25}), SPIF_UPDATEINIFILE));
  // Succeeds, but a read changes nothing and so isn't handed over.
  EXPECT_TRUE(SystemParametersInfoW(SPI_GETMOUSE, 0, mouse, 0));
  // Here the value travels in the second parameter. The writer is called even though MapToDesktop
  // gives no desktop key for this action: that choice is made after the hand-over.
  EXPECT_TRUE(SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, 255, nullptr, SPIF_UPDATEINIFILE));
  SystemParameters::SetDesktopWriter(nullptr);
  // Accepted by the store, but with the writer gone the list must stay at two entries.
  EXPECT_TRUE(SystemParametersInfoW(SPI_SETMOUSESPEED, 0, reinterpret_cast<PVOID>(std::uintptr_t{9}), SPIF_UPDATEINIFILE));
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ(SPI_SETMOUSESPEED, seen[0].action);
  EXPECT_EQ(7, seen[0].mouseSpeed);
  EXPECT_EQ(SPI_SETWHEELSCROLLLINES, seen[1].action);
  // Serials only have to grow, not to be consecutive; GsettingsWorker relies on the higher one
  // being newer.
  EXPECT_LT(seen[0].serial, seen[1].serial);
  SystemParameters::Reset();
}

}  // namespace
