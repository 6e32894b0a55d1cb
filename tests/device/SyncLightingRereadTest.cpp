// The periodic state re-read of the keyboard, the mouse pad and the headset against synchronised
// lighting: a device stays in the shared effect while it holds what was written to it, and leaves
// it once it reports a profile or lighting of its own.

#include "device/CLumoraHS6533Device.h"
#include "device/CLumoraKeyboardDevice.h"
#include "device/CLumoraMousePadDevice.h"

#include "sim/SimHeadset.h"
#include "sim/SimKeyboard.h"
#include "sim/SimMousePad.h"
#include "tests/device/DeviceClassTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using corvane::sim::FaultKind;
using corvane::sim::MemoryRegion;
using device_test::Light;

struct ByteWrite {
  std::size_t offset;
  std::uint8_t value;
};

// One change made on the device after the lighting was written to it.
struct Row {
  const char* name;
  std::vector<ByteWrite> writes;
  bool left;  // the re-read takes the device out of synchronised lighting
  std::optional<corvane::sim::Fault> fault = std::nullopt;
};

// Runs each row on a fresh device holding baseline in profile 0's slot.
template <typename Device, typename Sim>
void RunRows(int leds, const LightSetting& baseline, const std::vector<Row>& rows,
             void (*prepare)(Sim&) = nullptr) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    device_test::DeviceFolders folders;
    Sim sim;
    device_test::Open<Device> device{leds};
    device_test::Connect(sim, device);
    device.ProfileData().SetLightInfo(baseline);
    ASSERT_EQ(device.ApplyLightSettingsFromProfile(), 1);
    ASSERT_EQ(device.WriteLightSettings(0, 0, 1, 1920, 1080), 1);
    if (prepare != nullptr) prepare(sim);
    device.commandChannel.syncLighting.store(TRUE);
    for (const ByteWrite& w : row.writes) ASSERT_TRUE(sim.Memory().WriteByte(MemoryRegion::Main, w.offset, w.value));
    if (row.fault) {
      ASSERT_TRUE(sim.Faults().Arm(*row.fault));
    }

    int profile = -1;
    EXPECT_EQ(device.ReadCurrentProfile(&profile, 0), 1);
    EXPECT_EQ(device.commandChannel.syncLighting.load() == FALSE, row.left);
    // The next re-read finds what the first took in, unless the first could not read it.
    device.commandChannel.syncLighting.store(TRUE);
    EXPECT_EQ(device.ReadCurrentProfile(&profile, 0), 1);
    EXPECT_EQ(device.commandChannel.syncLighting.load() == FALSE, row.fault.has_value());
  }
}

// The pad and the headset report their whole record (direction included) and their profile index.
std::vector<Row> RecordRows() {
  const corvane::sim::Fault slotRefused{FaultKind::StatusFF, HIDCMD_READ_AT, 1, 1, 0};
  return {
      {"another profile index", {{0, 1}}, true},
      {"another mode", {{1, 2}}, true},
      {"another brightness", {{2, 1}}, true},
      {"another speed", {{3, 2}}, true},  // speed 0
      {"another direction", {{4, 1}}, true},
      {"another multicolour flag", {{5, 0}}, true},
      {"another blue", {{8, 0x99}}, true},
      {"the record as written", {}, false},
      {"a byte past the lighting", {{12, 0x55}}, false},
      // A slot that cannot be read says nothing about the device's lighting.
      {"the slot read refused", {{1, 2}}, false, slotRefused},
  };
}

template <typename K>
class RecordReread : public ::testing::Test {};

template <typename Device, typename Sim, int Leds>
struct Kind {
  using DeviceType = Device;
  using SimType = Sim;
  static constexpr int kLeds = Leds;
};
using Kinds = ::testing::Types<Kind<CLumoraMousePadDevice, corvane::sim::SimMousePad, 15>,
                               Kind<CLumoraHS6533Device, corvane::sim::SimHeadset, 13>>;
TYPED_TEST_SUITE(RecordReread, Kinds);

TYPED_TEST(RecordReread, LeavesSynchronisedLightingOnlyForAChangeMadeOnTheDevice) {
  // Multicolour breathing at speed 4, as the shared effect sets it.
  RunRows<typename TypeParam::DeviceType, typename TypeParam::SimType>(
      TypeParam::kLeds, Light(3, 4, 4, 0x10, 0x20, 0x30, 1), RecordRows());
}

TYPED_TEST(RecordReread, ARecordTheDeviceStoresDifferentlyIsNoChange) {
  // A custom mode is stored as 0 and a brightness past the table reads back as the highest.
  LightSetting custom = Light(12, 9, 4, 0x10, 0x20, 0x30);
  RunRows<typename TypeParam::DeviceType, typename TypeParam::SimType>(
      TypeParam::kLeds, custom, {{"the record as written", {}, false}, {"another green", {{7, 1}}, true}});
}

// The keyboard reports its light fields; the direction stays the host's, and our own writes put it
// on profile 0.
void CopySlotZeroToProfileTwo(corvane::sim::SimKeyboard& sim) {
  std::vector<std::uint8_t> slot(kKeyboardLightRecordSize);
  ASSERT_TRUE(sim.Memory().Read(MemoryRegion::Main, 0, slot));
  ASSERT_TRUE(sim.Memory().Write(MemoryRegion::Main, 2 * kKeyboardLightRecordSize, slot));
}

TEST(KeyboardReread, LeavesSynchronisedLightingOnlyForLightingChangedOnTheKeyboard) {
  constexpr std::size_t kProfileTwo = 2 * kKeyboardLightRecordSize;
  const std::vector<Row> rows = {
      {"another mode", {{1, 3}}, true},
      {"another brightness", {{2, 1}}, true},
      {"another speed", {{3, 2}}, true},
      {"another multicolour flag", {{5, 0}}, true},
      {"another green", {{7, 0x99}}, true},
      {"profile 2 with other lighting", {{kProfileTwo + 1, 1}, {0, 2}}, true},
      {"the record as written", {}, false},
      {"profile 2 with the same lighting", {{0, 2}}, false},
      {"a direction the keyboard does not report", {{4, 0}}, false},
      {"a system flag", {{19, 1}}, false},  // WFlag
      {"the slot read refused", {{1, 3}}, false, corvane::sim::Fault{FaultKind::StatusFF, HIDCMD_READ_AT, 1, 1, 0}},
  };
  // Breathing (mode 17) at speed 4 in multicolour.
  RunRows<CLumoraKeyboardDevice, corvane::sim::SimKeyboard>(126, Light(17, 4, 4, 0x10, 0x20, 0x30, 1), rows,
                                                            CopySlotZeroToProfileTwo);
}

}  // namespace
