/*
 * Plays one complete exchange between a program and the driver: a map with ten events is
 * installed, a thread waits on the first event, and packets are delivered through a simulated
 * mouse. The thread counts its wakes and reports each through a second event, so the test can wait
 * for it without polling. Checks on the counter come after the thread has ended.
 */
#include "MouseFilterFixture.h"

#include "platform/os/Thread.h"
#include "platform/os/WaitableObject.h"

#include <atomic>

namespace corvane::test {
namespace {

// Shared between the test and its thread: event and stop are waited on by the thread, and woke is
// set by it.
struct Waiter {
  HANDLE event;
  HANDLE stop;
  HANDLE woke;
  std::atomic<int> wakes{0};
};

// Returns 0 when told to stop and 1 after 100 rounds, where a one-second timeout also counts as a
// round. If both handles are signalled, the lower index wins, so a pending button wake is counted
// before the stop is seen.
DWORD WaitForButton(LPVOID parameter) {
  auto* w = static_cast<Waiter*>(parameter);
  const HANDLE handles[] = {w->event, w->stop};
  for (int i = 0; i < 100; ++i) {
    const DWORD r = WaitForMultipleObjects(2, handles, FALSE, 1000);
    if (r == WAIT_OBJECT_0 + 1) return 0;
    if (r == WAIT_OBJECT_0) {
      w->wakes.fetch_add(1);
      SetEvent(w->woke);
    }
  }
  return 1;
}

// The program's side as it really runs: named auto-reset events, their handles sign-extended
// into a ten-entry global map sent through "\\.\MouFiltr_Orv", and a thread waiting for the
// button.
TEST_F(MouseFilterTest, ProgramWaiterWakesOnceForItsButton) {
  auto stack = PlugMouse();
  std::vector<HANDLE> events;
  std::vector<BUTTON_MAP_ENTRY> map;
  const USHORT flags[] = {MOUSE_LEFT_BUTTON_DOWN, MOUSE_RIGHT_BUTTON_DOWN, MOUSE_MIDDLE_BUTTON_DOWN, MOUSE_BUTTON_4_DOWN,
                          MOUSE_BUTTON_5_DOWN, MOUSE_LEFT_BUTTON_UP, MOUSE_RIGHT_BUTTON_UP, MOUSE_MIDDLE_BUTTON_UP,
                          MOUSE_BUTTON_4_UP, MOUSE_BUTTON_5_UP};
  for (int i = 0; i < 10; ++i) {
    const std::wstring name = L"MouCustom_Event_Tertiary_0" + std::to_wstring(i);
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, name.c_str());
    ASSERT_NE(e, nullptr);
    m_handles.push_back(e);
    events.push_back(e);
    BUTTON_MAP_ENTRY entry{};
    entry.HasEvent = 1;
    entry.Action = i == 0 ? kButtonActionDrop : kButtonActionKeep;
    entry.SourceFlags = flags[i];
    entry.Event = static_cast<std::uint64_t>(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(e)));
    map.push_back(entry);
  }
  DWORD returned = 0;
  // 240 bytes are the ten entries of 24 bytes each.
  ASSERT_TRUE(DeviceIoControl(m_control, IOCTL_MOUFILTR_SET_BUTTON_MAP, map.data(), 240, nullptr, 0, &returned, nullptr));

  Waiter waiter{events[0], NewEvent(TRUE), NewEvent(), {}};
  HANDLE thread = CreateThread(nullptr, 0, WaitForButton, &waiter, 0, nullptr);
  ASSERT_NE(thread, nullptr);

  // Neither the wheel nor the right press may wake the waiter, so they go first and an extra wake
  // would show in the count.
  Through(*stack, {Packet(MOUSE_WHEEL, 0, 0, 120), Packet(MOUSE_RIGHT_BUTTON_DOWN)});
  const auto pressed = Through(*stack, {Packet(MOUSE_LEFT_BUTTON_DOWN, 2, 0)});
  ASSERT_EQ(WaitForSingleObject(waiter.woke, 1000), WAIT_OBJECT_0);
  SetEvent(waiter.stop);
  ASSERT_EQ(WaitForSingleObject(thread, 1000), WAIT_OBJECT_0);
  CloseHandle(thread);

  EXPECT_EQ(waiter.wakes.load(), 1);
  EXPECT_FALSE(Signalled(events[0]));  // the auto-reset event went to the one waiter
  ASSERT_EQ(pressed.size(), 1u);
  EXPECT_EQ(pressed[0].ButtonFlags, 0);  // the function replaces the click
  EXPECT_EQ(pressed[0].LastX, 2);
  EXPECT_TRUE(Signalled(events[1]));     // the right press fired its own entry
}

}  // namespace
}  // namespace corvane::test
