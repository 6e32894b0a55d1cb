#pragma once
// The one lighting effect all synchronised devices show: written by the same-mode action on the
// UI thread, read by the light-sync thread. Kept as one atomic word, so a reader never sees
// half of a change.

#include <atomic>
#include <cstdint>
#include <optional>

struct SyncLightState {
  std::uint8_t effect = 0;  // 0 breathing, 1 static, 2 blink, 3 colour cycle, 4 off
  std::uint8_t brightness = 0;
  std::uint8_t speed = 0;
  std::uint8_t direction = 0;
  std::uint8_t multiColor = 0;
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;

  // effect in the lowest byte, then the fields in their order.
  std::uint64_t Packed() const;
  static SyncLightState Unpack(std::uint64_t word);
  bool operator==(const SyncLightState&) const = default;

  static void Store(const SyncLightState& state);
  static SyncLightState Load();
};

// The effect code of a device kind's light mode; none for a mode that has no shared effect.
std::optional<std::uint8_t> SyncEffectForMode(int kind, int mode);
// The kind's light mode that shows an effect code; none for a code or kind without one.
std::optional<std::uint8_t> ModeForSyncEffect(int kind, std::uint8_t effect);
