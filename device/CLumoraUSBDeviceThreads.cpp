// The device's worker threads: the light thread and the event interface's sync thread. Both
// stop cooperatively; a thread that does not end in time is asked to unwind at its next wait,
// which releases every critical section it holds, and is waited for until it has ended.

#include "device/CLumoraUSBDevice.h"

#include "device/DebugOutput.h"
#include "device/LightTickCounter.h"
#include "device/WorkerThreadStop.h"
#include "platform/os/Clock.h"
#include "platform/os/Event.h"
#include "platform/os/HandleTable.h"
#include "platform/os/RunOnThread.h"
#include "platform/os/Thread.h"
#include "platform/os/WaitableObject.h"

#include <memory>
#include <string>

namespace {

// A pass waits one timer tick for the stop request, the platform's 10 ms floor (the 1 ms waits
// the effects were paced for would wake the processor ten times as often), and counts what
// elapsed meanwhile. A built-in mode's generator steps by ticks: on the keyboard and mouse a move
// of the tick count by 2 ms or more, on the mouse pad and headset a turn. The custom steps and
// the per-LED overlay move by turns of the engine: its 1 ms wait, and on the pad and headset the
// 1 ms pause after it. Each steps at most once a pass, so a limit below a pass's worth is held to
// one step a pass: a pass of five ticks or five 2 ms turns holds speeds 5 to 14 (limit 0, a step
// every turn); a pass of ten 1 ms turns holds speed 4's 7 turns too. Longer limits keep their
// rate, what passed beyond a step carrying over.
constexpr DWORD kPassWaitMs = 10;
constexpr std::uint32_t kSystemTickMs = 2;
constexpr std::uint32_t kSystemTickTurnMs = 1;
// A turn on the pad and headset, which is also their tick.
constexpr std::uint32_t kPassTurnMs = 2;
constexpr DWORD kClosedChannelWaitMs = 100;
// A report read is bounded and repeated; the stop request also cuts it short.
constexpr DWORD kEventReadTimeoutMs = 1000;
// An open event interface without input items has nothing to read: the thread only waits for
// its stop request, in slices of this length.
constexpr DWORD kNothingToReadWaitMs = 1000;
constexpr std::uint16_t kUsageStateChanged = 0x401;

// The worker's stop event, so the layer's own waits (a run-on-UI-thread call) give up with it.
void AdoptStopEvent(HANDLE stopEvent) {
  auto event = corvane::os::HandleTable::Instance().LookupAs<corvane::os::Event>(stopEvent,
                                                                                 corvane::os::ObjectType::Event);
  corvane::os::Thread::Current()->SetStopEvent(event);
}

// The stop event a loop waits on every pass, looked up once: a pass then waits without a handle
// look-up or an allocation of its own.
class StopWait {
public:
  explicit StopWait(HANDLE stopEvent)
      : m_handle(stopEvent),
        m_event(corvane::os::HandleTable::Instance().LookupAs<corvane::os::Event>(stopEvent,
                                                                                  corvane::os::ObjectType::Event)) {}

  // True when the stop was asked for (or the event is gone); false after waitMs without it.
  bool Requested(DWORD waitMs) const {
    if (!m_event) return WaitForSingleObject(m_handle, waitMs) != WAIT_TIMEOUT;
    corvane::os::WaitableObject* const objects[1] = {m_event.Get()};
    return corvane::os::WaitForObjects(objects, corvane::os::WaitMode::Any, corvane::os::DeadlineAfter(waitMs)) !=
           WAIT_TIMEOUT;
  }

private:
  HANDLE m_handle;
  corvane::os::RefPtr<corvane::os::Event> m_event;
};

void ReleaseUnstartedWorker(HANDLE& stopEvent, const wchar_t* name) {
  DebugOutput(std::wstring(name) + L": could not be started");
  CloseHandle(stopEvent);
  stopEvent = nullptr;
}

HANDLE StartWorker(BEGINTHREADEX_PROC proc, CLumoraUSBDevice* device, HANDLE stopEvent) {
  auto param = std::make_unique<WorkerThreadParam>(WorkerThreadParam{device, stopEvent});
  const std::uintptr_t thread = _beginthreadex(nullptr, 0, proc, param.get(), 0, nullptr);
  if (thread == 0) return nullptr;  // the parameter is freed here
  param.release();  // the thread owns it now
  return reinterpret_cast<HANDLE>(thread);
}

// The device and its channels are freed only after the thread has ended.
// reads: the interface whose report read the thread may be in, or null. Its cancel event is
// signalled only while a read is pending, so no stale signal cuts short the first read after the
// next attach; a read begun after the stop sees the stop itself.
void StopWorker(HANDLE& thread, HANDLE& stopEvent, HidDeviceContext* reads, const wchar_t* name) {
  if (!stopEvent) return;
  SetEvent(stopEvent);
  if (reads && reads->readPending.load()) SetEvent(reads->cancelEvent);
  if (thread) {
    const DWORD result = StopWorkerAndWait(thread, kWorkerStopWaitMs, &PlainWorkerWait, name);
    if (result == WAIT_OBJECT_0) {
      DebugOutput(L"线程退出：：对象处于激发状态\n");
    } else if (result == WAIT_ABANDONED_0) {
      DebugOutput(L"线程退出：：对象处于激发状态，但其中有未释放的Mutex 对象\n");
    } else {
      DebugOutput(result == WAIT_TIMEOUT ? L"线程退出：：对象处于非激发状态，超时\n" : L"线程退出：：错误\n");
    }
    CloseHandle(thread);
    thread = nullptr;
  }
  CloseHandle(stopEvent);
  stopEvent = nullptr;
}

}  // namespace

void CLumoraUSBDevice::StartLightThread() {
  StopLightThread();
  lightStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!lightStopEvent) return;
  lightThread = StartWorker(&CLumoraUSBDevice::LightThreadProc, this, lightStopEvent);
  if (!lightThread) ReleaseUnstartedWorker(lightStopEvent, L"light thread");
}

void CLumoraUSBDevice::StopLightThread() {
  StopWorker(lightThread, lightStopEvent, nullptr, L"light thread");
  // A reset asked for while the thread ran and not yet taken.
  if (levelResetPending.exchange(false)) ResetLightLevels();
}

unsigned CLumoraUSBDevice::LightThreadProc(void* param) {
  const std::unique_ptr<WorkerThreadParam> owned(static_cast<WorkerThreadParam*>(param));
  AdoptStopEvent(owned->stopEvent);
  static_cast<CLumoraUSBDevice*>(owned->owner)->RunLightLoop(owned->stopEvent);
  return 0;
}

CLumoraUSBDevice::LightLoopSelection CLumoraUSBDevice::GetLightLoopSelection() {
  const LightSetting s = GetLightState();
  return {s.mode, s.speed};
}

bool CLumoraUSBDevice::IsBuiltInLightMode(std::uint8_t /*mode*/) const { return false; }

void CLumoraUSBDevice::RunLightMode(std::uint8_t /*mode*/) {}

const wchar_t* CLumoraUSBDevice::LightThreadExitText() const { return L"MS灯光线程设定退出"; }

void CLumoraUSBDevice::RunLightLoop(HANDLE stopEvent) {
  // The stop event is not reset here: a stop asked for before the thread first ran must hold.
  const StopWait stop(stopEvent);
  const bool systemTick = GetLightTicking() == LightTicking::SystemTick;
  const std::uint32_t startMs = GetTickCount();
  LightTickCounter ticks(systemTick ? kSystemTickMs : kPassTurnMs, startMs);
  LightTickCounter turns(systemTick ? kSystemTickTurnMs : kPassTurnMs, startMs);
  while (!stop.Requested(kPassWaitMs)) {
    BeginLightPass();
    if (!commandChannel.IsOpen()) {
      if (stop.Requested(kClosedChannelWaitMs)) break;
      const std::uint32_t nowMs = GetTickCount();
      ticks.Restart(nowMs);
      turns.Restart(nowMs);
      continue;
    }
    const std::uint32_t nowMs = GetTickCount();
    // Standing still counts no ticks: the effect goes on where it stood.
    if (commandChannel.syncLighting.load() || !commandChannel.IsOpen()) {
      ticks.Restart(nowMs);
      turns.Restart(nowMs);
      continue;
    }
    if (levelResetPending.load() && levelResetPending.exchange(false)) ResetLightLevels();
    ticks.Count(nowMs);
    turns.Count(nowMs);
    RunLightPass(ticks, turns.TakeAll());
  }
  DebugOutput(LightThreadExitText());
}

void CLumoraUSBDevice::RunLightPass(LightTickCounter& ticks, std::uint32_t turns) {
  const LightLoopSelection selection = GetLightLoopSelection();
  if (IsBuiltInLightMode(selection.mode)) {
    if (ticks.TakeStep(SpeedTickLimit(selection.speed))) RunLightMode(selection.mode);
  } else {
    PlayLightEffectList(turns);
  }
  if (ComposesEachPass()) ComposeLedFrame(turns);
}

void CLumoraUSBDevice::AttachEventInterface(const std::wstring& path) {
  if (eventChannel.IsOpen()) return;
  {
    CSingleLock lock(&eventChannel.ioLock, TRUE);
    if (OpenHidDevice(&eventChannel.context, path.c_str(), TRUE, TRUE, TRUE, FALSE)) eventChannel.open.store(TRUE);
  }
  if (!syncThread) StartSyncThread();
}

void CLumoraUSBDevice::DetachEventInterface() {
  if (!eventChannel.IsOpen()) return;
  StopSyncThread();
  CSingleLock lock(&eventChannel.ioLock, TRUE);
  eventChannel.open.store(FALSE);
  CloseHidDevice(&eventChannel.context);
}

void CLumoraUSBDevice::StartSyncThread() {
  if (syncStopEvent) return;  // one sync thread per device
  syncStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!syncStopEvent) return;
  syncThread = StartWorker(&CLumoraUSBDevice::SyncThreadProc, this, syncStopEvent);
  // Without its stop event left behind, the next attach starts a thread again.
  if (!syncThread) ReleaseUnstartedWorker(syncStopEvent, L"sync thread");
}

void CLumoraUSBDevice::StopSyncThread() { StopWorker(syncThread, syncStopEvent, &eventChannel.context, L"sync thread"); }

unsigned CLumoraUSBDevice::SyncThreadProc(void* param) {
  const std::unique_ptr<WorkerThreadParam> owned(static_cast<WorkerThreadParam*>(param));
  AdoptStopEvent(owned->stopEvent);
  static_cast<CLumoraUSBDevice*>(owned->owner)->RunSyncLoop(owned->stopEvent);
  return 0;
}

void CLumoraUSBDevice::RunSyncLoop(HANDLE stopEvent) {
  const StopWait stop(stopEvent);
  while (!stop.Requested(kPassWaitMs)) {
    if (!eventChannel.IsOpen()) continue;
    if (!HasEventInput()) {
      // The interface stays as it is while open (a detach stops this thread first).
      if (stop.Requested(kNothingToReadWaitMs)) break;
      continue;
    }
    std::uint16_t usage = 0;
    if (!ReadEventUsage(&usage)) continue;
    if (usage == kUsageStateChanged) {
      DebugOutput(L"接收到自动添加设备的同步信息要求");
      RequestDeviceSync(GetSyncTimerDelay());
    } else {
      OnEventUsage(usage);
    }
  }
  DebugOutput(L"MS设备同步线程设定退出");
}

bool CLumoraUSBDevice::HasEventInput() const {
  const HidDeviceContext& context = eventChannel.context;
  return context.caps.InputReportByteLength != 0 && !context.input.items.empty() && context.input.itemCount != 0;
}

bool CLumoraUSBDevice::ReadEventUsage(std::uint16_t* usage) {
  HidDeviceContext& context = eventChannel.context;
  const DWORD length = context.caps.InputReportByteLength;
  // An interface without input items has nothing to report.
  if (!HasEventInput()) return false;
  std::vector<std::uint8_t> report(length);
  DWORD bytesRead = 0;
  if (!ReadHidReport(&context, report.data(), length, &bytesRead, kEventReadTimeoutMs) || bytesRead == 0) return false;
  DebugOutput(L"接收到自动添加设备的同步信息要求  TEST");
  HidReportItem& first = context.input.items.front();
  first.isSet = 0;  // a report that does not set the item must not act on an earlier one
  if (!UnpackHidReport(report.data(), static_cast<std::uint16_t>(bytesRead), HidP_Input, context.input.items.data(),
                       context.input.itemCount, context.preparsedData))
    return false;
  // Nothing on (usage 0) names no request.
  if (!first.isSet || first.status != HIDP_STATUS_SUCCESS || first.usages.empty() || first.usages.front() == 0)
    return false;
  *usage = static_cast<std::uint16_t>(first.usages.front());
  return true;
}

void CLumoraUSBDevice::RequestDeviceSync(UINT delayMs) {
  const auto arm = GetEditorCalls().armOptionItemTimer;
  if (!arm || !hostWindow) return;
  // Toolkit timers belong to the UI thread; the call gives up when this thread is told to stop.
  // The item is read there too: the UI thread sets and clears it, and the entry read before the
  // call ran may be gone by then. The device outlives the call: its destructor stops this thread,
  // which drops a call that has not started.
  corvane::os::RunOnThread(hostWindow, [this, arm, delayMs] {
    if (CDeviceOptionUI* item = deviceOptionItem) arm(item, kTimerDeviceSyncId, delayMs);
  });
}
