/*
 * Window messages are routed from a plain window procedure to a C++ object, which logs them and
 * may answer them. Create passes the object's address as the creation parameter; Proc stores it as
 * the window's user data on WM_NCCREATE and looks it up for later messages. The logs and the
 * handler are guarded by mutexes, as the window may live on another thread than the test. UiThread
 * builds on this by creating, pumping and destroying its window on one thread, because a window
 * can be destroyed only by the thread that created it.
 */
#pragma once
// Test windows whose procedure is a lambda, and a UI thread that runs a message loop.

#include "platform/os/Thread.h"
#include "platform/os/WinUser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace corvane::os::test {

// The lambda returns a result to stop default processing, or nullopt to fall through to
// DefWindowProcW. Every message the window receives is logged.
class TestWindow {
public:
  using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

  explicit TestWindow(Handler handler = {}) : m_handler(std::move(handler)) {}
  // Must run on the creating thread if the window still exists. The IsWindow test covers windows
  // that a test, or the destruction of a parent, has already removed.
  ~TestWindow() {
    if (m_hwnd != nullptr && IsWindow(m_hwnd)) DestroyWindow(m_hwnd);
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  // The rectangle holds edges and is turned into a size, so the default gives 100 by 80. The
  // stored handle is set after CreateWindowExW returns; a handler running during creation must use
  // its own hwnd argument.
  HWND Create(HWND parent = nullptr, DWORD style = WS_POPUP, DWORD exStyle = 0, RECT rect = {0, 0, 100, 80}) {
    m_hwnd = CreateWindowExW(exStyle, ClassName(), L"test", style, rect.left, rect.top, rect.right - rect.left,
                             rect.bottom - rect.top, parent, nullptr, nullptr, this);
    return m_hwnd;
  }
  HWND Hwnd() const { return m_hwnd; }
  void SetHandler(Handler handler) {
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
  }

  std::vector<UINT> Messages() const {
    std::lock_guard lock(m_mutex);
    return m_messages;
  }
  std::size_t Count(UINT message) const {
    std::lock_guard lock(m_mutex);
    std::size_t n = 0;
    for (UINT m : m_messages) n += m == message ? 1 : 0;
    return n;
  }
  void ClearLog() {
    std::lock_guard lock(m_mutex);
    m_messages.clear();
  }

  // The static initialiser registers the class once, on the first call from whichever thread;
  // later calls just return the name.
  static LPCWSTR ClassName() {
    static const ATOM atom = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = &TestWindow::Proc;
      wc.lpszClassName = L"CorvaneTestWindow";
      return RegisterClassExW(&wc);
    }();
    (void)atom;
    return L"CorvaneTestWindow";
  }

  // Every message any test window received, in order (hwnd, message).
  static std::vector<std::pair<HWND, UINT>>& GlobalLog() {
    static std::vector<std::pair<HWND, UINT>> log;
    return log;
  }
  // GlobalLog hands out a bare reference, so a caller must hold this mutex for as long as it uses
  // the log.
  static std::mutex& GlobalLogMutex() {
    static std::mutex mutex;
    return mutex;
  }

private:
  static LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // There is no object to log to before WM_NCCREATE has stored one, or if the window was created
    // without a creation parameter.
    if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
    // The handler is copied under the lock and called after its release. It can therefore send
    // further messages to the same window, or replace the handler, without locking the
    // non-recursive mutex twice.
    Handler handler;
    {
      std::lock_guard lock(self->m_mutex);
      self->m_messages.push_back(message);
      handler = self->m_handler;
    }
    {
      std::lock_guard lock(GlobalLogMutex());
      GlobalLog().emplace_back(hwnd, message);
    }
    if (handler) {
      if (std::optional<LRESULT> r = handler(hwnd, message, wParam, lParam)) return *r;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }

  mutable std::mutex m_mutex;
  Handler m_handler;
  std::vector<UINT> m_messages;
  HWND m_hwnd = nullptr;
};

// A layer thread that owns one TestWindow and runs GetMessage until WM_QUIT (or until it is
// told to stop waiting). Construction returns once the window exists.
class UiThread {
public:
  // Blocks on the event until the new thread has created its window and stored its id, so Hwnd and
  // ThreadId are valid as soon as the constructor returns.
  explicit UiThread(TestWindow::Handler handler = {}, std::function<void(HWND)> beforeLoop = {})
      : m_window(std::move(handler)), m_ready(RefPtr<Event>::Make(Event::ResetMode::Manual, false)) {
    m_thread = Thread::Start(
        [this, beforeLoop = std::move(beforeLoop)]() -> DWORD {
          m_window.Create();
          m_threadId.store(GetCurrentThreadId());
          // Must follow both stores above. beforeLoop runs after the signal, so it can overlap
          // with the code that follows the constructor.
          m_ready->Set();
          if (beforeLoop) beforeLoop(m_window.Hwnd());
          MSG msg;
          // GetMessageW returns 0 for WM_QUIT and -1 on failure; both end the loop.
          while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
          }
          DestroyWindow(m_window.Hwnd());
          return 0;
        },
        false);
    WaitableObject* ready[1] = {m_ready.Get()};
    WaitForObjects(ready, WaitMode::Any, std::nullopt);
  }
  ~UiThread() { Quit(); }

  HWND Hwnd() const { return m_window.Hwnd(); }
  DWORD ThreadId() const { return m_threadId.load(); }
  TestWindow& Window() { return m_window; }
  Thread& ThreadObject() { return *m_thread; }

  // Ends the loop and joins the thread.
  void Quit() {
    // The first call clears the pointer, so an explicit Quit followed by the destructor joins just
    // once.
    if (!m_thread) return;
    PostThreadMessageW(m_threadId.load(), WM_QUIT, 0, 0);
    WaitableObject* done[1] = {m_thread.Get()};
    WaitForObjects(done, WaitMode::Any, std::nullopt);
    m_thread = nullptr;
  }

private:
  TestWindow m_window;
  RefPtr<Event> m_ready;
  std::atomic<DWORD> m_threadId{0};
  RefPtr<Thread> m_thread;
};

inline bool WaitFor(Event& event) {
  WaitableObject* objects[1] = {&event};
  return WaitForObjects(objects, WaitMode::Any, std::nullopt) == WAIT_OBJECT_0;
}

inline RefPtr<Event> MakeEvent(Event::ResetMode mode = Event::ResetMode::Manual) {
  return RefPtr<Event>::Make(mode, false);
}

}  // namespace corvane::os::test
