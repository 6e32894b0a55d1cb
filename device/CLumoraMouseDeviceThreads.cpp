// The mouse's four worker threads: the macro playback thread and the three button-function
// threads, one per filter table. Each waits on its stop event too, so every stop is bounded, and
// each stop waits until its thread has ended. What the buttons hold belongs to them, not to the
// thread: a restart keeps it, and only a button whose function changed is let go.

#include "device/CLumoraMouseDevice.h"

#include "device/DebugOutput.h"
#include "device/JsonAccess.h"
#include "device/TextConversions.h"
#include "device/WorkerThreadStop.h"
#include "platform/os/Event.h"
#include "platform/os/HandleTable.h"
#include "platform/os/Thread.h"
#include "platform/os/WaitableObject.h"

#include <memory>
#include <string>

namespace {

// Pause taken on the stop event after a failed wait, or when there are no events at all. Without
// it the loop in RunButtonThread would spin.
constexpr DWORD kFailedWaitPauseMs = 1000;
// Waits are bounded; the stop event ends them early.
constexpr DWORD kEventWaitMs = 1000;

// The parameter lives on the heap because the new thread may read it after this call has returned;
// each thread procedure takes it back into a unique_ptr. If the thread can't be started, the
// parameter is freed here and null is returned, while the stop event stays with the caller. The
// thread gets only the handle's value, so the event must stay open until the thread has ended.
HANDLE StartMouseWorker(BEGINTHREADEX_PROC proc, CLumoraMouseDevice* device, HANDLE stopEvent) {
  auto param = std::make_unique<WorkerThreadParam>(WorkerThreadParam{device, stopEvent});
  const std::uintptr_t thread = _beginthreadex(nullptr, 0, proc, param.get(), 0, nullptr);
  if (thread == 0) return nullptr;
  param.release();  // the thread owns it now
  return reinterpret_cast<HANDLE>(thread);
}

// The thread uses the mouse and its channel: it has ended when this returns.
void StopMouseWorker(HANDLE& thread, HANDLE& stopEvent, const wchar_t* name) {
  // Signalled before the wait begins, so the worker can already be on its way out.
  if (stopEvent) SetEvent(stopEvent);
  if (thread) {
    if (StopWorkerAndWait(thread, kWorkerStopWaitMs, &PlainWorkerWait, name) != WAIT_OBJECT_0) {
      DebugOutput(std::wstring(name) + L": did not end within its stop wait");
    }
    CloseHandle(thread);
    thread = nullptr;
  }
  // Closed only after the wait, because the worker waits on this same handle. Both handles are
  // references to the caller's members and end up null, so a second stop, or a stop before the
  // first start, does nothing here.
  if (stopEvent) CloseHandle(stopEvent);
  stopEvent = nullptr;
}

}  // namespace

// Stops the old thread first, so a restart doesn't leave two playback threads on one channel. If
// the event can't be created, no thread starts. If only the thread fails, the event stays open
// until the next stop closes it.
void CLumoraMouseDevice::StartMacroThread() {
  StopMacroThread();
  // Manual reset and initially unsignalled: once set it stays set, so whichever wait the worker
  // reaches next sees the stop.
  macroStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!macroStopEvent) return;
  macroThread = StartMouseWorker(&CLumoraMouseDevice::MacroThreadProc, this, macroStopEvent);
}

// An existing stop event marks a started thread; without one the channel's stop flag is left
// alone, as on the very first start. The flag has to be set before StopMouseWorker, which blocks
// while a playback is still running.
void CLumoraMouseDevice::StopMacroThread() {
  // A playback notices only its stop flag; the flag ends it at its next step.
  if (macroStopEvent) inputChannel.SetStop(1);
  StopMouseWorker(macroThread, macroStopEvent, L"mouse macro thread");
}

// The order matters: the old thread ends first, so it can't perform an entry while the table is
// being released, and the changed entries are let go before the new thread can press anything.
void CLumoraMouseDevice::StartButtonThread(CInputFiltrChannel::Table table, HANDLE& thread, HANDLE& stopEvent,
                                           unsigned (*proc)(void*)) {
  StopMouseWorker(thread, stopEvent, L"mouse button thread");
  inputChannel.ReleaseEntries(table, CInputFiltrChannel::Release::Changed);
  stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!stopEvent) return;
  thread = StartMouseWorker(proc, this, stopEvent);
}

// Unlike a restart, this lets go of every entry of the table. The thread is stopped first, so it
// can't press an entry again after the release.
void CLumoraMouseDevice::StopButtonThread(CInputFiltrChannel::Table table, HANDLE& thread, HANDLE& stopEvent) {
  StopMouseWorker(thread, stopEvent, L"mouse button thread");
  inputChannel.ReleaseEntries(table, CInputFiltrChannel::Release::All);
}

// The table named here and in StopMainKeyThread must match the one MainKeyThreadProc passes on, or
// the releases would act on a different table than the presses. The other two pairs follow the
// same rule.
void CLumoraMouseDevice::StartMainKeyThread() {
  StartButtonThread(CInputFiltrChannel::Table::Keys, mainKeyThread, mainKeyStopEvent,
                    &CLumoraMouseDevice::MainKeyThreadProc);
}
void CLumoraMouseDevice::StopMainKeyThread() {
  StopButtonThread(CInputFiltrChannel::Table::Keys, mainKeyThread, mainKeyStopEvent);
}
void CLumoraMouseDevice::StartSecondKeyThread() {
  StartButtonThread(CInputFiltrChannel::Table::Hid, secondKeyThread, secondKeyStopEvent,
                    &CLumoraMouseDevice::SecondKeyThreadProc);
}
void CLumoraMouseDevice::StopSecondKeyThread() {
  StopButtonThread(CInputFiltrChannel::Table::Hid, secondKeyThread, secondKeyStopEvent);
}
void CLumoraMouseDevice::StartTertiaryKeyThread() {
  StartButtonThread(CInputFiltrChannel::Table::Buttons, tertiaryKeyThread, tertiaryKeyStopEvent,
                    &CLumoraMouseDevice::TertiaryKeyThreadProc);
}
void CLumoraMouseDevice::StopTertiaryKeyThread() {
  StopButtonThread(CInputFiltrChannel::Table::Buttons, tertiaryKeyThread, tertiaryKeyStopEvent);
}

// Takes ownership of the parameter, which is freed when the loop returns. The playback loop gets a
// callback that turns a macro index into its events through LoadMacroEvents.
unsigned CLumoraMouseDevice::MacroThreadProc(void* param) {
  const std::unique_ptr<WorkerThreadParam> owned(static_cast<WorkerThreadParam*>(param));
  auto* mouse = static_cast<CLumoraMouseDevice*>(owned->owner);
  mouse->inputChannel.RunPlaybackLoop(owned->stopEvent, [mouse](int index) { return mouse->LoadMacroEvents(index); });
  return 0;
}

unsigned CLumoraMouseDevice::MainKeyThreadProc(void* param) {
  const std::unique_ptr<WorkerThreadParam> owned(static_cast<WorkerThreadParam*>(param));
  static_cast<CLumoraMouseDevice*>(owned->owner)->RunButtonThread(CInputFiltrChannel::Table::Keys, owned->stopEvent);
  return 0;
}

unsigned CLumoraMouseDevice::SecondKeyThreadProc(void* param) {
  const std::unique_ptr<WorkerThreadParam> owned(static_cast<WorkerThreadParam*>(param));
  static_cast<CLumoraMouseDevice*>(owned->owner)->RunButtonThread(CInputFiltrChannel::Table::Hid, owned->stopEvent);
  return 0;
}

unsigned CLumoraMouseDevice::TertiaryKeyThreadProc(void* param) {
  const std::unique_ptr<WorkerThreadParam> owned(static_cast<WorkerThreadParam*>(param));
  static_cast<CLumoraMouseDevice*>(owned->owner)->RunButtonThread(CInputFiltrChannel::Table::Buttons,
                                                                   owned->stopEvent);
  return 0;
}

// Waits on one array of handles: the press events, then the release events in the same entry
// order, then the stop event. The position of the signalled handle therefore gives both the entry
// and its direction.
void CLumoraMouseDevice::RunButtonThread(CInputFiltrChannel::Table table, HANDLE stopEvent) {
  using Table = CInputFiltrChannel::Table;
  std::vector<HANDLE> handles;
  std::size_t entries = 0;
  if (inputChannel.HasEvents()) {
    if (table == Table::Buttons) {
      for (std::size_t i = 0; i < kButtonMapRows; ++i) handles.push_back(inputChannel.ButtonEvent(i));
    } else if (table == Table::Keys) {
      for (std::size_t i = 0; i < kKeyMapEntries; ++i) handles.push_back(inputChannel.KeyEvent(i));
    } else {
      for (std::size_t i = 0; i < 2; ++i) handles.push_back(inputChannel.HidEvent(i));
    }
  }
  entries = handles.size();
  // Last place, so its index equals entries. WaitForMultipleObjects reports the lowest signalled
  // index, so a button event pending together with the stop is performed first. It accepts at most
  // 64 handles, this one included.
  handles.push_back(stopEvent);
  const std::size_t half = entries / 2;
  for (;;) {
    if (entries == 0) {
      // No events to wait on: nothing is performed; the thread only waits for its stop.
      if (table == Table::Hid) DebugOutput(L"监视消费类事件失效");
      // Any result but a timeout ends the thread, so a stop event that can't be waited on doesn't
      // keep it looping.
      if (WaitForSingleObject(stopEvent, kFailedWaitPauseMs) != WAIT_TIMEOUT) break;
      continue;
    }
    const DWORD r = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, kEventWaitMs);
    if (r == WAIT_TIMEOUT) continue;
    if (r == WAIT_FAILED) {
      if (table == Table::Hid) DebugOutput(L"监视消费类事件失效");
      if (WaitForSingleObject(stopEvent, kFailedWaitPauseMs) != WAIT_TIMEOUT) break;
      continue;
    }
    const std::size_t index = r - WAIT_OBJECT_0;
    if (index == entries) break;  // the stop event
    if (index > entries) continue;
    const bool press = index < half;
    // With eight events half is 4: index 1 is the press of entry 1 and index 5 its release, since
    // 5 % 4 = 1. The Hid table has a single entry, whose press is index 0 and release index 1.
    const std::size_t entry = table == Table::Hid ? 0 : index % half;
    inputChannel.PerformEntry(table, entry, press);
  }
}

std::vector<MacroEvent> CLumoraMouseDevice::LoadMacroEvents(int index) {
  std::vector<MacroEvent> events;
  const std::wstring folder = GetUserDataFolder().Str();
  const Json::Value root = jsonFile.ReadJsonValue(folder + L"macro.config");
  if (root.isNull() || index < 0) return events;
  const Json::Value& list = corvane::device::MemberOf(root, "MacroInfo");
  // An index past the list names no macro.
  if (static_cast<Json::ArrayIndex>(index) >= corvane::device::ArraySizeOf(list)) return events;
  const Json::Value& guid = corvane::device::MemberOf(list[static_cast<Json::ArrayIndex>(index)], "Guid");
  if (!guid.isString()) return events;
  const std::wstring stem = DuiStringFromStdString(guid.asString());
  // Only a plain file name of the macro folder.
  if (!IsPlainFileStem(stem)) return events;
  const Json::Value file = jsonFile.ReadJsonValue(folder + stem + L".mac");
  const Json::Value& items = corvane::device::MemberOf(file, "Events");
  const Json::ArrayIndex count = corvane::device::ArraySizeOf(items);
  for (Json::ArrayIndex i = 0; i < count; ++i) {
    MacroEvent e{};
    // An item that can't be parsed is skipped and the rest keep their order: five items with one
    // bad one give four events.
    if (ParseMacroEvent(items[i], e)) events.push_back(e);
  }
  return events;
}
