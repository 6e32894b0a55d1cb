/*
 * Plays a keyboard filter driver inside the process: Control accepts a single request, which
 * replaces the whole key map, and FilterKeyStroke looks a stroke up in that map to decide whether
 * it passes. A new map is checked and its event handles are resolved before it is swapped in, so a
 * stroke meets either the old map or the new one. The map and both counters share m_mutex, while
 * events are set and old maps released outside it.
 */
#include "platform/peers/KeyboardFilterDriver.h"

#include <cstring>

namespace corvane::peers {

KeyboardFilterDriver& KeyboardFilterDriver::Instance() {
  static auto* driver = new KeyboardFilterDriver();  // never destroyed: handles may outlive main
  return *driver;
}

KeyboardFilterDriver::KeyMap KeyboardFilterDriver::CurrentKeyMap() const {
  std::lock_guard lock(m_mutex);
  return m_map;
}

std::uint64_t KeyboardFilterDriver::KeyMapRequests() const {
  std::lock_guard lock(m_mutex);
  return m_requests;
}

std::uint64_t KeyboardFilterDriver::RefusedRequests() const {
  std::lock_guard lock(m_mutex);
  return m_refused;
}

DWORD KeyboardFilterDriver::Control(DWORD code, std::span<const std::uint8_t> in, std::span<std::uint8_t>,
                                    DWORD* returned) {
  *returned = 0;
  // An unknown code leaves before the counting, so m_refused holds just the key maps that
  // SetKeyMap turned down.
  if (code != IOCTL_KBFILTR_SET_KEY_MAP) return ERROR_INVALID_FUNCTION;
  const DWORD error = SetKeyMap(in);
  if (error != ERROR_SUCCESS) {
    std::lock_guard lock(m_mutex);
    ++m_refused;
  }
  return error;
}

DWORD KeyboardFilterDriver::SetKeyMap(std::span<const std::uint8_t> in) {
  if (in.size() != kKeyMapSize) return ERROR_INVALID_PARAMETER;
  KeyMap map;
  std::memcpy(map.entries.data(), in.data(), kKeyMapSize);
  for (std::size_t r = 0; r < kKeyMapEntries; ++r) {
    const KEY_MAP_ENTRY& entry = map.entries[r];
    if (entry.HasEvent > 1 || (entry.Action != FILTR_ACTION_KEEP && entry.Action != FILTR_ACTION_DROP) ||
        entry.MakeCode > 0xFF || (entry.Flags & ~(KEY_FLAG_BREAK | KEY_FLAG_E0 | KEY_FLAG_E1)) != 0)
      return ERROR_INVALID_PARAMETER;
    // A row without an event keeps a null reference, and its handle field is not looked at.
    if (entry.HasEvent == 0) continue;
    EventReference reference = ReferenceEvent(entry.Event);
    if (reference.error != ERROR_SUCCESS) return reference.error;  // the old map stays in force
    map.events[r] = reference.event;
  }
  KeyMap old;
  {
    std::lock_guard lock(m_mutex);
    old = std::exchange(m_map, std::move(map));
    ++m_requests;
  }
  return ERROR_SUCCESS;  // the old map's event references go with `old`, outside the lock
}

FilterVerdict KeyboardFilterDriver::FilterKeyStroke(std::uint16_t makeCode, std::uint16_t flags) {
  if (!IsPresent()) return FilterVerdict::Pass;
  os::RefPtr<os::Event> event;
  FilterVerdict verdict = FilterVerdict::Pass;
  {
    std::lock_guard lock(m_mutex);
    for (std::size_t r = 0; r < kKeyMapEntries; ++r) {
      const KEY_MAP_ENTRY& entry = m_map.entries[r];
      // The flags must match exactly and the first matching row wins: a row for make code 0x1D
      // with flags 0 does not catch 0x1D sent with KEY_FLAG_E0, and a later duplicate row is not
      // reached.
      if (entry.MakeCode != makeCode || entry.Flags != flags) continue;
      if (entry.HasEvent == 1) event = m_map.events[r];
      if (entry.Action == FILTR_ACTION_DROP) verdict = FilterVerdict::Drop;
      break;
    }
  }
  if (event) event->Set();
  return verdict;
}

void KeyboardFilterDriver::Load() {
  KeyMap old;
  {
    std::lock_guard lock(m_mutex);
    old = std::exchange(m_map, KeyMap{});
    m_requests = 0;
    m_refused = 0;
  }
  SetShareChecks(false);
  // Present comes last: after an unload, strokes pass unfiltered until here, so none meets the map
  // of the earlier load.
  SetPresent(true);
}

// The last map stays readable after the unload; the next load starts empty.
void KeyboardFilterDriver::Unload() { SetPresent(false); }

void InstallKeyboardFilterDriver() { KeyboardFilterDriver::Instance().Load(); }
void UninstallKeyboardFilterDriver() { KeyboardFilterDriver::Instance().Unload(); }

}  // namespace corvane::peers
