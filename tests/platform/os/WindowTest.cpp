/*
 * These tests drive the window calls from the test's own thread and compare return values,
 * last-error codes and logged messages with fixed expectations. TestWindow supplies the window
 * procedure: its per-object log answers how often one window got a message, while the shared log,
 * emptied by TakeGlobalLog, gives the order across several windows. Sent messages reach the
 * procedure inside the call under test, so most checks follow it directly. Posted and paint
 * messages need a peek and dispatch first, by hand or through DrainQueue.
 */
#include "WindowTestSupport.h"

#include "platform/os/HandleTable.h"
#include "platform/os/LastError.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace corvane::os::test {
namespace {

// Swaps the shared log for an empty one under its mutex, so the next call returns just what
// arrived in between. A test calls it once to discard creation messages and again to collect those
// it wants to check.
std::vector<std::pair<HWND, UINT>> TakeGlobalLog() {
  std::lock_guard lock(TestWindow::GlobalLogMutex());
  return std::exchange(TestWindow::GlobalLog(), {});
}

// Messages are dispatched as well as removed, because a paint request stays pending until the
// window procedure has handled it; removal alone would keep the loop finding it.
void DrainQueue() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

TEST(CreateWindowExW, DeliversCreateParamsAndSendsCreationMessagesInOrder) {
  void* seenInNcCreate = nullptr;
  void* seenInCreate = nullptr;
  // The lambda returns nullopt for both creation messages, so the default procedure still answers
  // them and creation goes on.
  TestWindow window([&](HWND, UINT m, WPARAM, LPARAM lp) -> std::optional<LRESULT> {
    if (m == WM_NCCREATE) seenInNcCreate = reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams;
    if (m == WM_CREATE) seenInCreate = reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams;
    return std::nullopt;
  });
  // The last argument must be the TestWindow: its procedure reads that pointer on WM_NCCREATE to
  // find the object that logs. Calling CreateWindowExW directly leaves the object's stored handle
  // null, so its destructor will not destroy this window and the test does so itself.
  HWND hwnd = CreateWindowExW(0, TestWindow::ClassName(), L"Q204-1", WS_POPUP, 10, 20, 800, 572, nullptr, nullptr,
                              nullptr, &window);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(seenInNcCreate, &window);
  EXPECT_EQ(seenInCreate, &window);
  // The whole log is compared, so an extra message during creation fails the test just as a
  // missing or reordered one does.
  std::vector<UINT> expected{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE};
  EXPECT_EQ(window.Messages(), expected);
  wchar_t title[32];
  // The returned length leaves out the terminator: Q204-1 has 6 characters.
  EXPECT_EQ(GetWindowTextW(hwnd, title, 32), 6);
  EXPECT_STREQ(title, L"Q204-1");
  RECT r;
  ASSERT_TRUE(GetWindowRect(hwnd, &r));
  EXPECT_EQ(r.left, 10);
  // The arguments are position and size, the rectangle holds edges: top 20 plus height 572 gives
  // bottom 592.
  EXPECT_EQ(r.bottom, 20 + 572);
  EXPECT_TRUE(DestroyWindow(hwnd));
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST(CreateWindowExW, FailsForUnknownClassAndForCreateReturningMinusOne) {
  // Clearing the last error first ensures that the code read below was set by this call and is not
  // left over from an earlier one.
  SetLastError(0);
  EXPECT_EQ(CreateWindowExW(0, L"NoSuchClass", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);

  TestWindow refusing([](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // By WM_CREATE the window already exists, so refusing it makes creation return null but still
    // sends one WM_DESTROY and one WM_NCDESTROY to tear the window down.
    if (m == WM_CREATE) return -1;
    return std::nullopt;
  });
  EXPECT_EQ(refusing.Create(), nullptr);
  EXPECT_EQ(refusing.Count(WM_DESTROY), 1u);
  EXPECT_EQ(refusing.Count(WM_NCDESTROY), 1u);
}

TEST(RegisterClassExW, RefusesASecondClassOfTheSameNameCaseBlind) {
  // Called for its side effect: the first call registers the class. Without it this test would
  // depend on another test having run earlier in the process.
  TestWindow::ClassName();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcW;
  // Differs from the registered name in letter case alone, so the refusal shows that names are
  // compared without regard to case.
  wc.lpszClassName = L"corvanetestwindow";
  SetLastError(0);
  EXPECT_EQ(RegisterClassExW(&wc), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  WNDCLASSEXW info{};
  EXPECT_TRUE(GetClassInfoExW(nullptr, L"CORVANETESTWINDOW", &info));
}

TEST(DestroyWindow, DestroysOwnedWindowsFirstThenSendsDestroyParentFirstAndNcDestroyChildrenFirst) {
  // The same parent argument has two meanings: with WS_CHILD it makes the window a child, with
  // WS_POPUP it makes the window owned. The four windows thus form a chain of three plus one popup
  // owned by the top of the chain.
  TestWindow parent, child, grandchild, owned;
  ASSERT_NE(parent.Create(), nullptr);
  ASSERT_NE(child.Create(parent.Hwnd(), WS_CHILD), nullptr);
  ASSERT_NE(grandchild.Create(child.Hwnd(), WS_CHILD), nullptr);
  ASSERT_NE(owned.Create(parent.Hwnd(), WS_POPUP), nullptr);
  EXPECT_EQ(GetParent(child.Hwnd()), parent.Hwnd());
  EXPECT_EQ(GetParent(owned.Hwnd()), parent.Hwnd());  // the owner of an owned popup
  EXPECT_EQ(GetWindow(owned.Hwnd(), GW_OWNER), parent.Hwnd());
  EXPECT_EQ(GetAncestor(grandchild.Hwnd(), GA_ROOT), parent.Hwnd());
  // Drops the creation messages so that the next take holds nothing but the destruction.
  TakeGlobalLog();

  ASSERT_TRUE(DestroyWindow(parent.Hwnd()));
  std::vector<std::pair<HWND, UINT>> destroyMessages;
  // Destruction may send other messages too; the test fixes the order of just these two kinds.
  for (auto& entry : TakeGlobalLog()) {
    if (entry.second == WM_DESTROY || entry.second == WM_NCDESTROY) destroyMessages.push_back(entry);
  }
  // The owned popup is finished completely before the parent gets its first message. WM_DESTROY
  // then goes down the chain (parent, child, grandchild) and WM_NCDESTROY comes back up it, so a
  // parent can still reach its children while handling WM_DESTROY.
  std::vector<std::pair<HWND, UINT>> expected{
      {owned.Hwnd(), WM_DESTROY},      {owned.Hwnd(), WM_NCDESTROY},     {parent.Hwnd(), WM_DESTROY},
      {child.Hwnd(), WM_DESTROY},      {grandchild.Hwnd(), WM_DESTROY},  {grandchild.Hwnd(), WM_NCDESTROY},
      {child.Hwnd(), WM_NCDESTROY},    {parent.Hwnd(), WM_NCDESTROY},
  };
  EXPECT_EQ(destroyMessages, expected);
  for (HWND h : {parent.Hwnd(), child.Hwnd(), grandchild.Hwnd(), owned.Hwnd()}) EXPECT_FALSE(IsWindow(h));
  SetLastError(0);
  // TestWindow keeps its handle value after destruction, which lets the test use a stale handle.
  // Zero is also a legal user-data value, so the last error is what tells failure from success.
  EXPECT_EQ(GetWindowLongPtrW(parent.Hwnd(), GWLP_USERDATA), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(DestroyWindow(parent.Hwnd()));
}

TEST(DefWindowProcW, CloseAndSysCommandCloseDestroyTheWindow) {
  TestWindow a, b;
  ASSERT_NE(a.Create(), nullptr);
  ASSERT_NE(b.Create(), nullptr);
  SendMessageW(a.Hwnd(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(a.Hwnd()));
  // The close command takes the route through WM_CLOSE, as the count of 1 below shows, so a
  // handler that intercepts WM_CLOSE also sees this way of closing.
  SendMessageW(b.Hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(IsWindow(b.Hwnd()));
  EXPECT_EQ(b.Count(WM_CLOSE), 1u);
}

LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// A window procedure is a plain function pointer and cannot capture, so the replaced procedure has
// to be kept at namespace scope for SubclassProc to forward to.
WNDPROC g_previousProc = nullptr;
LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 7) return 77;
  return CallWindowProcW(g_previousProc, hwnd, message, wParam, lParam);
}

TEST(SetWindowLongPtrW, KeepsUserDataAndSubclassesTheProcedure) {
  TestWindow window([](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_USER + 8) return 88;
    return std::nullopt;
  });
  HWND hwnd = window.Create();
  ASSERT_NE(hwnd, nullptr);
  // TestWindow::Proc stored this pointer during WM_NCCREATE, so the check also proves that user
  // data set that early survives creation.
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&window));
  g_previousProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc)));
  ASSERT_NE(g_previousProc, nullptr);
  // The two private messages tell the layers apart: +7 is answered by SubclassProc itself, while
  // +8 passes through CallWindowProcW to TestWindow::Proc and on to the lambda.
  EXPECT_EQ(SendMessageW(hwnd, WM_USER + 7, 0, 0), 77);
  EXPECT_EQ(SendMessageW(hwnd, WM_USER + 8, 0, 0), 88);
  EXPECT_EQ(GetWindowLongW(hwnd, GWL_STYLE) & static_cast<LONG>(WS_POPUP), static_cast<LONG>(WS_POPUP));
  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtrW(hwnd, 12345), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
}

TEST(SendMessageW, SameThreadIsADirectReEntrantCall) {
  int depth = 0;
  int maxDepth = 0;
  TestWindow window;
  window.SetHandler([&](HWND hwnd, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
    if (m != WM_USER) return std::nullopt;
    ++depth;
    maxDepth = std::max(maxDepth, depth);
    // Each level sends the next lower number to the same window and adds 1 to the answer. Starting
    // with 5, the calls run for 5, 4, 3, 2, 1 and 0, so six are nested at the deepest point and
    // the result is 5. This relies on TestWindow::Proc releasing its mutex before it calls the
    // handler.
    LRESULT r = wp > 0 ? SendMessageW(hwnd, WM_USER, wp - 1, 0) + 1 : 0;
    --depth;
    return r;
  });
  ASSERT_NE(window.Create(), nullptr);
  EXPECT_EQ(SendMessageW(window.Hwnd(), WM_USER, 5, 0), 5);
  EXPECT_EQ(maxDepth, 6);
  SetLastError(0);
  EXPECT_EQ(SendMessageW(corvane::os::HwndFromValue(0x1234), WM_USER, 0, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(FindWindowW, FindsTopLevelWindowsByClassAndTitleCaseBlind) {
  TestWindow top, child;
  ASSERT_NE(top.Create(), nullptr);
  ASSERT_TRUE(SetWindowTextW(top.Hwnd(), L"Main Window Q"));
  ASSERT_NE(child.Create(top.Hwnd(), WS_CHILD), nullptr);
  ASSERT_TRUE(SetWindowTextW(child.Hwnd(), L"Child Q"));
  EXPECT_EQ(FindWindowW(L"corvanetestwindow", L"main window q"), top.Hwnd());
  // The title matches, but the window is a child, and the search covers top-level windows.
  EXPECT_EQ(FindWindowW(nullptr, L"Child Q"), nullptr);
  EXPECT_EQ(FindWindowW(L"NoSuchClass", nullptr), nullptr);
  EXPECT_EQ(GetWindowTextLengthW(top.Hwnd()), 13);
  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(top.Hwnd(), &pid), GetCurrentThreadId());
  EXPECT_EQ(pid, GetCurrentProcessId());
}

TEST(ShowWindow, TracksVisibilityMinimisedStateAndReturnsThePreviousVisibility) {
  TestWindow top, child;
  ASSERT_NE(top.Create(), nullptr);
  ASSERT_NE(child.Create(top.Hwnd(), WS_CHILD | WS_VISIBLE), nullptr);
  EXPECT_FALSE(IsWindowVisible(top.Hwnd()));
  EXPECT_FALSE(IsWindowVisible(child.Hwnd()));  // its parent is hidden
  EXPECT_FALSE(ShowWindow(top.Hwnd(), SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(child.Hwnd()));
  // A minimised window still counts as visible, so both this call and the restore after it report
  // TRUE as the previous visibility.
  EXPECT_TRUE(ShowWindow(top.Hwnd(), SW_MINIMIZE));
  EXPECT_TRUE(IsIconic(top.Hwnd()));
  EXPECT_TRUE(ShowWindow(top.Hwnd(), SW_RESTORE));
  EXPECT_FALSE(IsIconic(top.Hwnd()));
  EXPECT_TRUE(ShowWindow(top.Hwnd(), SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(top.Hwnd()));
  // Four calls changed the state, but visibility itself changed twice, on SW_SHOW and SW_HIDE;
  // minimising and restoring add no WM_SHOWWINDOW.
  EXPECT_EQ(top.Count(WM_SHOWWINDOW), 2u);
  DrainQueue();
}

TEST(EnableWindow, ReturnsWhetherTheWindowWasDisabled) {
  TestWindow window;
  ASSERT_NE(window.Create(), nullptr);
  EXPECT_FALSE(EnableWindow(window.Hwnd(), FALSE));
  EXPECT_FALSE(IsWindowEnabled(window.Hwnd()));
  EXPECT_TRUE(EnableWindow(window.Hwnd(), FALSE));
  EXPECT_TRUE(EnableWindow(window.Hwnd(), TRUE));
  EXPECT_TRUE(IsWindowEnabled(window.Hwnd()));
  // Three calls give two messages, since disabling an already disabled window changes nothing and
  // sends none.
  EXPECT_EQ(window.Count(WM_ENABLE), 2u);
}

TEST(SetWindowPos, MovesAndSizesAndChildRectsAreInScreenCoordinates) {
  TestWindow top, child;
  ASSERT_NE(top.Create(nullptr, WS_POPUP, 0, RECT{100, 50, 300, 250}), nullptr);
  ASSERT_NE(child.Create(top.Hwnd(), WS_CHILD, 0, RECT{10, 5, 30, 25}), nullptr);
  // Creation logged its own WM_SIZE and WM_MOVE, which would spoil the counts below.
  top.ClearLog();
  // SWP_NOSIZE makes the call ignore the two zero sizes; otherwise the window would shrink to
  // nothing.
  ASSERT_TRUE(SetWindowPos(top.Hwnd(), nullptr, 200, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
  EXPECT_EQ(top.Count(WM_MOVE), 1u);
  EXPECT_EQ(top.Count(WM_SIZE), 0u);
  ASSERT_TRUE(MoveWindow(top.Hwnd(), 200, 60, 400, 300, FALSE));
  EXPECT_EQ(top.Count(WM_SIZE), 1u);
  RECT r;
  ASSERT_TRUE(GetWindowRect(child.Hwnd(), &r));
  // The child keeps its offset in the parent: 200 + 10 = 210 and 60 + 5 = 65, and its width of 20
  // puts the right edge at 230.
  EXPECT_EQ(r.left, 210);
  EXPECT_EQ(r.top, 65);
  EXPECT_EQ(r.right, 230);
  ASSERT_TRUE(GetClientRect(top.Hwnd(), &r));
  EXPECT_EQ(r.right, 400);
  EXPECT_EQ(r.bottom, 300);
  POINT p{1, 1};
  ASSERT_TRUE(ClientToScreen(child.Hwnd(), &p));
  // Client point 1 in the child becomes 200 + 10 + 1 = 211 on the screen.
  EXPECT_EQ(p.x, 211);
  ASSERT_TRUE(SetWindowPos(top.Hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
  EXPECT_NE(GetWindowLongW(top.Hwnd(), GWL_EXSTYLE) & static_cast<LONG>(WS_EX_TOPMOST), 0);
}

TEST(SetFocus, MovesFocusWithKillAndSetFocusAndForgetsADestroyedWindow) {
  TestWindow top, a, b;
  ASSERT_NE(top.Create(nullptr, WS_POPUP | WS_VISIBLE), nullptr);
  ASSERT_NE(a.Create(top.Hwnd(), WS_CHILD | WS_VISIBLE), nullptr);
  ASSERT_NE(b.Create(top.Hwnd(), WS_CHILD | WS_VISIBLE), nullptr);
  EXPECT_EQ(GetActiveWindow(), top.Hwnd());
  EXPECT_EQ(GetForegroundWindow(), top.Hwnd());
  EXPECT_EQ(GetFocus(), top.Hwnd());  // the default procedure focuses an activated window
  SetFocus(a.Hwnd());
  // The return value is the window that had the focus before the call.
  EXPECT_EQ(SetFocus(b.Hwnd()), a.Hwnd());
  EXPECT_EQ(a.Count(WM_KILLFOCUS), 1u);
  EXPECT_EQ(b.Count(WM_SETFOCUS), 1u);
  EXPECT_EQ(GetFocus(), b.Hwnd());
  DestroyWindow(b.Hwnd());
  // Focus is cleared, not handed to the sibling or the parent, although both still exist.
  EXPECT_EQ(GetFocus(), nullptr);
  DestroyWindow(top.Hwnd());
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetForegroundWindow(), nullptr);
}

TEST(SetCapture, HandsCaptureOverWithCaptureChangedAndDropsItWithTheWindow) {
  TestWindow a, b;
  ASSERT_NE(a.Create(), nullptr);
  ASSERT_NE(b.Create(), nullptr);
  EXPECT_EQ(SetCapture(a.Hwnd()), nullptr);
  EXPECT_EQ(SetCapture(b.Hwnd()), a.Hwnd());
  EXPECT_EQ(a.Count(WM_CAPTURECHANGED), 1u);
  EXPECT_EQ(GetCapture(), b.Hwnd());
  EXPECT_TRUE(ReleaseCapture());
  EXPECT_EQ(b.Count(WM_CAPTURECHANGED), 1u);
  EXPECT_EQ(GetCapture(), nullptr);
  SetCapture(a.Hwnd());
  DestroyWindow(a.Hwnd());
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST(InvalidateRect, CoalescesIntoOnePaintDeliveredAfterPostedMessages) {
  TestWindow window;
  ASSERT_NE(window.Create(nullptr, WS_POPUP | WS_VISIBLE, 0, RECT{0, 0, 100, 100}), nullptr);
  // A window created visible may already have a paint pending; it is handled and its log entry
  // cleared so that the counts start at zero.
  DrainQueue();
  window.ClearLog();
  RECT a{10, 10, 20, 20};
  RECT b{50, 40, 60, 70};
  InvalidateRect(window.Hwnd(), &a, FALSE);
  InvalidateRect(window.Hwnd(), &b, FALSE);
  // Posted after both invalidations yet retrieved first, because a paint message is produced when
  // no posted message is left.
  PostMessageW(window.Hwnd(), WM_USER, 0, 0);
  RECT update;
  ASSERT_TRUE(GetUpdateRect(window.Hwnd(), &update, FALSE));
  // The two areas merge into their bounding rectangle: the left edge 10 comes from a, the bottom
  // edge 70 from b.
  EXPECT_EQ(update.left, 10);
  EXPECT_EQ(update.bottom, 70);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
  DispatchMessageW(&msg);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
  DispatchMessageW(&msg);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(window.Count(WM_PAINT), 1u);

  // Hidden windows are not painted; UpdateWindow paints at once.
  ShowWindow(window.Hwnd(), SW_HIDE);
  InvalidateRect(window.Hwnd(), nullptr, FALSE);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  ShowWindow(window.Hwnd(), SW_SHOWNA);
  // Sends WM_PAINT straight to the procedure, with no peek or dispatch, which raises the count
  // from 1 to 2 and leaves no update area.
  ASSERT_TRUE(UpdateWindow(window.Hwnd()));
  EXPECT_EQ(window.Count(WM_PAINT), 2u);
  EXPECT_FALSE(GetUpdateRect(window.Hwnd(), nullptr, FALSE));
}

TEST(DestroyWindow, FailsFromAnotherThread) {
  TestWindow window;
  ASSERT_NE(window.Create(), nullptr);
  // Starts as TRUE so that the check for FALSE cannot pass if the lambda does not run.
  std::atomic<BOOL> result{TRUE};
  std::atomic<DWORD> error{0};
  RefPtr<Thread> other = Thread::Start(
      [&]() -> DWORD {
        result.store(DestroyWindow(window.Hwnd()));
        // The last error belongs to the calling thread, so it has to be read here and carried
        // back.
        error.store(GetLastError());
        return 0;
      },
      false);
  WaitableObject* done[1] = {other.Get()};
  // The lambda uses this function's locals by reference, so the thread must have ended before they
  // go out of scope.
  WaitForObjects(done, WaitMode::Any, std::nullopt);
  EXPECT_FALSE(result.load());
  EXPECT_EQ(error.load(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(IsWindow(window.Hwnd()));
}

}  // namespace
}  // namespace corvane::os::test
