#pragma once
// Stand-in for the outside keyboard filter driver, control device "\\.\KbFiltr_Orv". It keeps
// the key map the program sent (four KEY_MAP_ENTRY rows) with the events their handles name,
// and filters the key strokes the simulated machine passes through it: a stroke that matches a
// row sets that row's event and is kept or dropped as the row says. Any thread.

#include "platform/peers/FilterControlDevice.h"
#include "platform/peers/FilterRecords.h"

#include <array>
#include <cstdint>
#include <mutex>

namespace corvane::peers {

class KeyboardFilterDriver final : public FilterControlDevice {
public:
  static KeyboardFilterDriver& Instance();

  // What the program's last accepted key map installed.
  struct KeyMap {
    std::array<KEY_MAP_ENTRY, kKeyMapEntries> entries{};
    std::array<os::RefPtr<os::Event>, kKeyMapEntries> events{};
  };
  KeyMap CurrentKeyMap() const;
  // Accepted and refused key map requests since the driver was loaded.
  std::uint64_t KeyMapRequests() const;
  std::uint64_t RefusedRequests() const;

  // One stroke of the keyboard below the filter: make code and key flags (break, E0, E1).
  FilterVerdict FilterKeyStroke(std::uint16_t makeCode, std::uint16_t flags);

  DWORD Control(DWORD code, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                DWORD* returned) override;

  // Loads the driver with an empty map, or unloads it.
  void Load();
  void Unload();

private:
  KeyboardFilterDriver() : FilterControlDevice(L"\\\\.\\KbFiltr_Orv") {}
  DWORD SetKeyMap(std::span<const std::uint8_t> in);

  mutable std::mutex m_mutex;
  KeyMap m_map;                      // guarded by m_mutex
  std::uint64_t m_requests = 0;      // guarded by m_mutex
  std::uint64_t m_refused = 0;       // guarded by m_mutex
};

void InstallKeyboardFilterDriver();
void UninstallKeyboardFilterDriver();

}  // namespace corvane::peers
