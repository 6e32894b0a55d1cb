/*
 * Packs the shared lighting effect into one 64-bit atomic word and translates between a device
 * kind's own light modes and the common effect codes. Store and Load move whole states through
 * s_word, while the two lookups read the same per-kind tables in opposite directions.
 */
#include "shell/SyncLightState.h"

#include "device/DeviceKind.h"

#include <array>

namespace {

std::atomic<std::uint64_t> s_word{0};

constexpr std::size_t kEffectCount = 5;
// Modes showing effects 0 ... 4, per kind.
constexpr std::array<std::uint8_t, kEffectCount> kKeyboardModes = {2, 3, 17, 1, 24};
// A mode number has meaning only with its kind: 4 is effect 1 here but effect 2 for pads and
// headsets.
constexpr std::array<std::uint8_t, kEffectCount> kMouseModes = {2, 4, 3, 1, 8};
constexpr std::array<std::uint8_t, kEffectCount> kPadAndHeadsetModes = {2, 3, 4, 1, 8};

const std::array<std::uint8_t, kEffectCount>* ModesOf(int kind) {
  switch (kind) {
    case DeviceKind::kKeyboard: return &kKeyboardModes;
    case DeviceKind::kMouse:
    case DeviceKind::kLongTimeoutMouse: return &kMouseModes;
    case DeviceKind::kMousePad:
    case DeviceKind::kHeadsetEditor:
    case DeviceKind::kHeadset: return &kPadAndHeadsetModes;
    default: return nullptr;
  }
}

}  // namespace

std::uint64_t SyncLightState::Packed() const {
  const std::array<std::uint8_t, 8> bytes = {effect, brightness, speed, direction, multiColor, red, green, blue};
  std::uint64_t word = 0;
  // Widened before the shift, as bytes 4 to 7 move past bit 31. Effect 3 with brightness 2 gives
  // 0x0203 in the low bytes.
  for (std::size_t i = 0; i < bytes.size(); ++i) word |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
  return word;
}

SyncLightState SyncLightState::Unpack(std::uint64_t word) {
  auto byte = [word](int i) { return static_cast<std::uint8_t>(word >> (8 * i)); };
  // This order must match both Packed and the field declarations.
  return {byte(0), byte(1), byte(2), byte(3), byte(4), byte(5), byte(6), byte(7)};
}

void SyncLightState::Store(const SyncLightState& state) { s_word.store(state.Packed()); }

SyncLightState SyncLightState::Load() { return Unpack(s_word.load()); }

std::optional<std::uint8_t> SyncEffectForMode(int kind, int mode) {
  const auto* modes = ModesOf(kind);
  if (modes == nullptr) return std::nullopt;
  for (std::size_t effect = 0; effect < modes->size(); ++effect) {
    // The index is the code: keyboard mode 17 sits at index 2, so it gives effect 2.
    if ((*modes)[effect] == mode) return static_cast<std::uint8_t>(effect);
  }
  return std::nullopt;
}

std::optional<std::uint8_t> ModeForSyncEffect(int kind, std::uint8_t effect) {
  const auto* modes = ModesOf(kind);
  if (modes == nullptr || effect >= modes->size()) return std::nullopt;
  return (*modes)[effect];
}
