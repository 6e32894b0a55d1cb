// The shared light-sync setting: its packing, its effect codes per device kind, and that a
// reader never sees half of a change.

#include "shell/SyncLightState.h"

#include "device/DeviceKind.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(SyncLightState, PacksItsEightFieldsInOrder) {
  const SyncLightState state{2, 3, 1, 1, 0, 0xFF, 0x80, 0x01};
  // The first field takes the lowest byte, so the constant reads from its right end: 02, 03, 01,
  // 01, 00, FF, 80, 01.
  EXPECT_EQ(0x0180FF0001010302ull, state.Packed());
  EXPECT_EQ(state, SyncLightState::Unpack(state.Packed()));
}

TEST(SyncLightState, EffectCodesPerKind) {
  struct Row {
    std::int32_t kind;
    int mode;
    int effect;  // -1: none
  };
  const Row rows[] = {
      {DeviceKind::kKeyboard, 17, 2}, {DeviceKind::kKeyboard, 24, 4}, {DeviceKind::kKeyboard, 5, -1},
      {DeviceKind::kMouse, 3, 2},     {DeviceKind::kMouse, 4, 1},     {DeviceKind::kMouse, 8, 4},
      {DeviceKind::kMousePad, 4, 2},  {DeviceKind::kHeadset, 3, 1},   {DeviceKind::kMousePad, 0, -1},
      {DeviceKind::kHub, 1, -1},      {0, 1, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind * 100 + row.mode);
    const std::optional<std::uint8_t> effect = SyncEffectForMode(row.kind, row.mode);
    EXPECT_EQ(row.effect, effect ? int{*effect} : -1);
    if (effect) {
      // The way back must give the same mode; 0xFF is no mode of the table, so an effect without a
      // mode fails here.
      EXPECT_EQ(row.mode, ModeForSyncEffect(row.kind, *effect).value_or(0xFF));
    }
  }
  EXPECT_FALSE(ModeForSyncEffect(DeviceKind::kMouse, 5).has_value());
}

TEST(SyncLightState, AReaderSeesOneWholeStateOrTheOther) {
  const SyncLightState a{0, 0, 0, 0, 0, 0, 0, 0};
  // No field of this state is zero while all of the other's are, so a mix of the two compares
  // unequal to both and counts as torn.
  const SyncLightState b{4, 4, 14, 1, 1, 255, 255, 255};
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i) SyncLightState::Store(i % 2 == 0 ? a : b);
    stop.store(true);
  });
  int torn = 0;
  while (!stop.load()) {
    const SyncLightState seen = SyncLightState::Load();
    if (!(seen == a) && !(seen == b)) ++torn;
  }
  writer.join();
  EXPECT_EQ(0, torn);
  // The setting is shared by the whole process, so it is left at zeros for the tests that follow.
  SyncLightState::Store(a);
}

}  // namespace
