/*
 * Keeps the set of pressed codes in step with what is written and uses it to let everything go at
 * the end. Key and ReleaseAll both go through Write, which holds the mutex across the bookkeeping
 * and the output, so the set changes in the order the batches go out.
 */
#include "platform/input/VirtualInputDevice.h"

#include <vector>

namespace corvane::input {

Result<std::unique_ptr<VirtualInputDevice>> VirtualInputDevice::Create(InputSystem& system,
                                                                       const VirtualDeviceLayout& layout) {
  Result<int> handle = system.CreateVirtualDevice(layout);
  if (!handle.IsOk()) return handle.GetError();
  return std::unique_ptr<VirtualInputDevice>(new VirtualInputDevice(system, handle.Value()));
}

VirtualInputDevice::~VirtualInputDevice() {
  (void)ReleaseAll();
  m_system.DestroyVirtualDevice(m_handle);
}

Status VirtualInputDevice::Write(std::span<const input_event> events) {
  std::vector<input_event> batch(events.begin(), events.end());
  batch.push_back(MakeInputEvent(EV_SYN, SYN_REPORT, 0));
  std::lock_guard lock(m_mutex);
  for (const input_event& event : events) {
    if (event.type != EV_KEY) continue;
    // Value 0 is a release; 1 (press) and 2 (autorepeat) both count as held. The set is updated
    // before the write, whatever its result.
    if (event.value == 0) m_held.erase(event.code);
    else m_held.insert(event.code);
  }
  return m_system.WriteEvents(m_handle, batch);
}

Status VirtualInputDevice::Key(std::uint16_t code, bool down) {
  const input_event event = MakeInputEvent(EV_KEY, code, down ? 1 : 0);
  return Write(std::span<const input_event>(&event, 1));
}

Status VirtualInputDevice::ReleaseAll() {
  std::vector<input_event> releases;
  // Held returns a copy and drops the mutex, which Write must take again for the releases.
  for (std::uint16_t code : Held()) releases.push_back(MakeInputEvent(EV_KEY, code, 0));
  if (releases.empty()) return Status::Ok();
  return Write(releases);
}

std::set<std::uint16_t> VirtualInputDevice::Held() const {
  std::lock_guard lock(m_mutex);
  return m_held;
}

}  // namespace corvane::input
