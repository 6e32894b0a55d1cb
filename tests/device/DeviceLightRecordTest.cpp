// The stored light record of the mouse pad and the headset against the simulated devices' memory:
// the state re-read and the light write use one slot per profile.

#include "device/CLumoraHS6533Device.h"
#include "device/CLumoraMousePadDevice.h"

#include "sim/SimHeadset.h"
#include "sim/SimMousePad.h"
#include "tests/device/DeviceClassTestSupport.h"

#include <gtest/gtest.h>

namespace {

using corvane::sim::MemoryRegion;

template <typename Device, typename Sim, int Leds>
struct Kind {
  using DeviceType = device_test::Open<Device>;
  using SimType = Sim;
  static constexpr int kLeds = Leds;
};

template <typename K>
class StoredLightRecordTest : public ::testing::Test {
protected:
  void SetUp() override { device_test::Connect(m_sim, m_device); }

  std::vector<std::uint8_t> Slot(std::size_t offset, std::size_t size = kLightRecordSize) {
    std::vector<std::uint8_t> bytes(size);
    EXPECT_TRUE(m_sim.Memory().Read(MemoryRegion::Main, offset, bytes));
    return bytes;
  }

  typename K::SimType m_sim;
  typename K::DeviceType m_device{K::kLeds};
};

using Kinds = ::testing::Types<Kind<CLumoraMousePadDevice, corvane::sim::SimMousePad, 15>,
                               Kind<CLumoraHS6533Device, corvane::sim::SimHeadset, 13>>;
TYPED_TEST_SUITE(StoredLightRecordTest, Kinds);

TYPED_TEST(StoredLightRecordTest, ProfileZeroIsReadAndWrittenAtOffsetZero) {
  int profile = -1;
  EXPECT_EQ(this->m_device.ReadCurrentProfile(&profile, 0), 1);
  EXPECT_EQ(profile, 0);
  LightRecord record = this->m_device.GetLightRecord();
  // The simulated devices start with the middle speed, stored as 0.
  EXPECT_EQ(record[light_record::kSpeed], 2);
  EXPECT_EQ(record[light_record::kBrightness], 4);
  const std::vector<std::uint8_t> before = this->Slot(0);

  EXPECT_EQ(this->m_device.WriteLightSettings(0, 0, 1, 1920, 1080), 1);
  EXPECT_EQ(this->Slot(0), before);  // written where it was read, unchanged
}

TYPED_TEST(StoredLightRecordTest, WriteGoesWhereTheNextReadLooks) {
  ASSERT_TRUE(this->m_sim.Memory().WriteByte(MemoryRegion::Main, 0, 2));  // current profile 2
  int profile = -1;
  EXPECT_EQ(this->m_device.ReadCurrentProfile(&profile, 0), 1);
  ASSERT_EQ(profile, 2);
  // A profile applied with a custom mode and speed 4.
  this->m_device.ProfileData().SetLightInfo(device_test::Light(12, 3, 4, 0x12, 0x34, 0x56, 1));
  EXPECT_EQ(this->m_device.ApplyLightSettingsFromProfile(), 1);
  EXPECT_EQ(this->m_device.WriteLightSettings(profile, 0, 1, 1920, 1080), 1);
  const std::vector<std::uint8_t> slot = this->Slot(2 * kDeviceLightRecordStride);
  EXPECT_EQ(slot[0], 2);     // the profile index last read
  EXPECT_EQ(slot[1], 0);     // custom mode 12 is stored as 0
  EXPECT_EQ(slot[2], 3);     // brightness
  EXPECT_EQ(slot[3], 254);   // speed 4
  EXPECT_EQ(slot[6], 0x12);  // red
  EXPECT_EQ(this->m_device.GetLightRecord()[light_record::kMode], 12);  // the record itself keeps 12
  // Profile 2's slot at the old write stride was not touched.
  EXPECT_EQ(this->Slot(2 * 64), std::vector<std::uint8_t>(kLightRecordSize, 0));

  // The next re-read gets the values just written back.
  EXPECT_EQ(this->m_device.ReadCurrentProfile(&profile, 0), 1);
  const LightRecord read = this->m_device.GetLightRecord();
  EXPECT_EQ(read[light_record::kMode], 0);
  EXPECT_EQ(read[light_record::kSpeed], 4);
  EXPECT_EQ(read[light_record::kRed], 0x12);
}

TYPED_TEST(StoredLightRecordTest, OutOfRangeDeviceBytesStayInsideTheTables) {
  ASSERT_TRUE(this->m_sim.Memory().WriteByte(MemoryRegion::Main, 2, 77));   // brightness
  ASSERT_TRUE(this->m_sim.Memory().WriteByte(MemoryRegion::Main, 3, 100));  // speed 2 - 100
  int profile = -1;
  EXPECT_EQ(this->m_device.ReadCurrentProfile(&profile, 0), 1);
  EXPECT_EQ(this->m_device.GetLightRecord()[light_record::kBrightness], kMaxBrightnessIndex);
  EXPECT_EQ(this->m_device.GetLightRecord()[light_record::kSpeed], kMaxSpeedIndex);
}

TYPED_TEST(StoredLightRecordTest, ClosedChannelOrMissingSlotChangesNothing) {
  this->m_device.commandChannel.syncLighting.store(TRUE);
  int profile = -1;
  // A profile index whose slot lies outside the device's memory.
  ASSERT_TRUE(this->m_sim.Memory().WriteByte(MemoryRegion::Main, 0, 200));
  const LightRecord before = this->m_device.GetLightRecord();
  EXPECT_EQ(this->m_device.ReadCurrentProfile(&profile, 0), 1);
  EXPECT_FALSE(this->m_device.commandChannel.syncLighting.load());
  EXPECT_EQ(profile, 200);
  LightRecord expected = before;
  expected[light_record::kProfile] = 200;
  EXPECT_EQ(this->m_device.GetLightRecord(), expected);

  channel_test::CloseChannel(this->m_device.commandChannel);
  ASSERT_TRUE(this->m_sim.Memory().WriteByte(MemoryRegion::Main, 0, 1));
  EXPECT_EQ(this->m_device.ReadCurrentProfile(&profile, 0), 1);
  EXPECT_EQ(profile, 200);
  this->m_sim.Engine().ClearLog();
  EXPECT_EQ(this->m_device.WriteLightSettings(0, 0, 0, 0, 0), 0) << "nothing written is no success";
  EXPECT_TRUE(this->m_sim.Engine().Requests().empty());
}

TYPED_TEST(StoredLightRecordTest, AWriteTheDeviceRefusesIsAFailure) {
  const std::vector<std::uint8_t> before = this->Slot(0);
  ASSERT_TRUE(this->m_sim.Faults().Arm({corvane::sim::FaultKind::StatusFF, HIDCMD_WRITE_AT}));
  EXPECT_EQ(this->m_device.WriteLightSettings(0, 0, 1, 1920, 1080), 0);
  EXPECT_EQ(this->Slot(0), before);
  EXPECT_EQ(this->m_device.WriteLightSettings(0, 0, 1, 1920, 1080), 1);
}

}  // namespace
