// The light-sync worker: while any device takes part in synchronised lighting it steps one
// effect and writes the same colour into every LED of every synchronised device.

#include "shell/CMainWnd.h"

#include "device/DebugOutput.h"
#include "platform/os/Clock.h"
#include "platform/os/WaitableObject.h"

namespace {

// A pass waits one timer tick, the platform's 10 ms floor, as the devices' own light passes do,
// and counts the ticks elapsed meanwhile. Five ticks a pass and one step at most: only speeds 5
// to 14 (limit 0, a step every turn) are held to a step a pass; the others keep their rate.
constexpr DWORD kLightSyncPassMs = 10;
constexpr DWORD kLightSyncIdleMs = 1000;

bool StopRequested(HANDLE stopEvent, DWORD waitMs) { return WaitForSingleObject(stopEvent, waitMs) != WAIT_TIMEOUT; }

}  // namespace

unsigned LightSyncThread(void* param) {
  auto* worker = static_cast<WorkerThreadParam*>(param);
  // The stop event is reset by the window before the start, never here: an early stop holds.
  static_cast<CMainWnd*>(worker->owner)->RunLightSync(worker->stopEvent);
  DebugOutput(L"同步灯光线程设定退出");
  return 0;
}

void CMainWnd::RunLightSync(HANDLE stopEvent) {
  LightSyncTicker ticker(GetTickCount());
  while (!StopRequested(stopEvent, kLightSyncPassMs)) {
    if (!HasSynchronisedDevice()) {
      if (StopRequested(stopEvent, kLightSyncIdleMs)) break;
      ticker.Idle(GetTickCount());
      continue;
    }
    // One read: a step never mixes two settings.
    const SyncLightState state = SyncLightState::Load();
    if (ticker.Pass(GetTickCount(), state.effect, state.speed)) RunLightEffect(state);
  }
}

bool CMainWnd::HasSynchronisedDevice() {
  for (const auto* list : {&m_mice, &m_keyboards, &m_mousePads, &m_headsets}) {
    for (CLumoraUSBDevice* device : *list) {
      if (device == nullptr) continue;
      CHidCommandChannel& channel = device->GetCommandChannel();
      if (channel.IsOpen() && channel.syncLighting.load()) return true;
    }
  }
  return false;
}

void CMainWnd::RunLightEffect(const SyncLightState& state) {
  switch (state.effect) {
    case 0: LightEffectBreathing(state); break;
    case 1: LightEffectStatic(state); break;
    case 2: LightEffectBlink(state); break;
    case 3: LightEffectRandomColor(state); break;
    case 4: LightEffectOff(); break;
    default: break;
  }
}

void CMainWnd::LightEffectBreathing(const SyncLightState& state) {
  BroadcastLightColor(StepBreathing(m_lightEffects, state));
}

void CMainWnd::LightEffectStatic(const SyncLightState& state) { BroadcastLightColor(StepStatic(state)); }

void CMainWnd::LightEffectBlink(const SyncLightState& state) {
  BroadcastLightColor(StepBlink(m_lightEffects, state, GetTickCount()));
}

void CMainWnd::LightEffectRandomColor(const SyncLightState& state) {
  BroadcastLightColor(StepColourCycle(m_lightEffects, state));
}

void CMainWnd::LightEffectOff() { BroadcastLightColor(LightSyncColor{}); }

void CMainWnd::BroadcastLightColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t level) {
  BroadcastLightColor(LightSyncColor{red, green, blue, level});
}

void CMainWnd::BroadcastLightColor(const LightSyncColor& color) {
  const std::uint32_t value = PackLightColor(color);
  // Closed channels too: a device that comes back shows the shared effect at once.
  for (const auto* list : {&m_mice, &m_mousePads, &m_headsets, &m_keyboards}) {
    for (CLumoraUSBDevice* device : *list) {
      if (device == nullptr || !device->GetCommandChannel().syncLighting.load()) continue;
      const int count = device->GetLedCount();
      for (int led = 0; led < count; ++led) device->SetLedColor(led, value);
    }
  }
}
