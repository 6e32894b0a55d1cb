// Cost of the window layer: cross-thread SendMessage round trips, same-thread sends and posts,
// and window-timer dispatch on the virtual clock.

#include "platform/os/Clock.h"
#include "platform/os/Thread.h"
#include "platform/os/WinUser.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

namespace {

std::atomic<std::uint64_t> g_handled{0};

LRESULT CALLBACK BenchProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER || message == WM_TIMER) {
    g_handled.fetch_add(1, std::memory_order_relaxed);
    // The answer depends on the argument, so a sender gets a value only this procedure makes:
    // wParam 7 returns 8. Messages other than WM_USER and WM_TIMER get the default handling.
    return static_cast<LRESULT>(wParam) + 1;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

LPCWSTR BenchClass() {
  // The static's initializer runs once even when several threads make windows, so the class name
  // is registered a single time; a second registration of the same name would fail.
  static const ATOM atom = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &BenchProc;
    wc.lpszClassName = L"CorvaneBenchWindow";
    return RegisterClassExW(&wc);
  }();
  (void)atom;
  return L"CorvaneBenchWindow";
}

HWND MakeWindow() {
  return CreateWindowExW(0, BenchClass(), L"bench", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

// A thread that owns a window and pumps its queue until WM_QUIT.
class PumpThread {
public:
  PumpThread() {
    m_thread = std::thread([this] {
      // Stored before the window handle: the constructor waits only for the handle, and once it
      // sees one, the thread id the destructor posts to is set as well.
      m_threadId.store(GetCurrentThreadId());
      m_hwnd.store(MakeWindow());
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
      // A window can be destroyed only by the thread that created it, so this happens here and not
      // in the destructor.
      DestroyWindow(m_hwnd.load());
    });
    while (m_hwnd.load() == nullptr) std::this_thread::yield();
  }
  ~PumpThread() {
    // GetMessageW returns 0 for WM_QUIT, which ends the loop and lets the join return.
    PostThreadMessageW(m_threadId.load(), WM_QUIT, 0, 0);
    m_thread.join();
  }
  HWND Hwnd() const { return m_hwnd.load(); }

private:
  std::atomic<HWND> m_hwnd{nullptr};
  std::atomic<DWORD> m_threadId{0};
  std::thread m_thread;
};

void BM_SendMessage_CrossThreadRoundTrip(benchmark::State& state) {
  PumpThread pump;
  HWND target = pump.Hwnd();
  WPARAM i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(SendMessageW(target, WM_USER, i++, 0));
  state.SetItemsProcessed(state.iterations());
}
// The sender spends much of a round trip blocked while the other thread works, so its own CPU time
// would understate the cost.
BENCHMARK(BM_SendMessage_CrossThreadRoundTrip)->UseRealTime();

void BM_SendMessage_SameThread(benchmark::State& state) {
  HWND hwnd = MakeWindow();
  WPARAM i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(SendMessageW(hwnd, WM_USER, i++, 0));
  state.SetItemsProcessed(state.iterations());
  DestroyWindow(hwnd);
}
BENCHMARK(BM_SendMessage_SameThread);

void BM_PostMessage_PostAndDispatch(benchmark::State& state) {
  HWND hwnd = MakeWindow();
  MSG msg;
  for (auto _ : state) {
    PostMessageW(hwnd, WM_USER, 0, 0);
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  state.SetItemsProcessed(state.iterations());
  DestroyWindow(hwnd);
}
BENCHMARK(BM_PostMessage_PostAndDispatch);

// Timers on one window, all due at each 10 ms step: advance, then dispatch every WM_TIMER.
void BM_Timer_Dispatch(benchmark::State& state) {
  // Must be in place before SetTimer, so that the timers fall due by the clock the loop advances
  // and not by real time.
  corvane::os::ScopedVirtualClock clock;
  HWND hwnd = MakeWindow();
  const auto timers = static_cast<UINT_PTR>(state.range(0));
  for (UINT_PTR id = 1; id <= timers; ++id) SetTimer(hwnd, id, 10, nullptr);
  MSG msg;
  std::uint64_t dispatched = 0;
  for (auto _ : state) {
    clock->Advance(10);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&msg);
      // Counts the messages really taken, so the rate stays true if a step yields fewer than one
      // per timer; 16 timers should give 16.
      ++dispatched;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(dispatched));
  DestroyWindow(hwnd);
}
BENCHMARK(BM_Timer_Dispatch)->Arg(1)->Arg(16)->Arg(64);

}  // namespace

BENCHMARK_MAIN();
