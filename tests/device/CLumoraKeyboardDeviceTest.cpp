// The keyboard's light record, state re-read, live frames, mode table and profile operations,
// against the simulated keyboard's memory.

#include "device/CLumoraKeyboardDevice.h"

#include "sim/SimKeyboard.h"
#include "tests/device/DeviceClassTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include <sys/stat.h>

namespace {

using corvane::sim::MemoryRegion;
using device_test::Light;
using Keyboard = device_test::Open<CLumoraKeyboardDevice>;

class CLumoraKeyboardDeviceTest : public ::testing::Test {
protected:
  void SetUp() override { device_test::Connect(m_sim, m_device); }

  std::vector<std::uint8_t> Record(std::size_t profile) {
    std::vector<std::uint8_t> bytes(kKeyboardLightRecordSize);
    EXPECT_TRUE(m_sim.Memory().Read(MemoryRegion::Main, profile * kKeyboardLightRecordSize, bytes));
    return bytes;
  }

  device_test::DeviceFolders m_folders;
  corvane::sim::SimKeyboard m_sim;
  Keyboard m_device{126};
};

TEST_F(CLumoraKeyboardDeviceTest, AStoredRecordWriteThatDidNotReachTheDeviceIsAFailure) {
  const std::vector<std::uint8_t> before = Record(1);
  ASSERT_TRUE(m_sim.Faults().Arm({corvane::sim::FaultKind::StatusFF, HIDCMD_WRITE_AT}));
  EXPECT_EQ(m_device.WriteLightSettings(1, 0, 1, 1920, 1080), 0);
  EXPECT_EQ(Record(1), before);
  channel_test::CloseChannel(m_device.commandChannel);
  EXPECT_EQ(m_device.WriteLightSettings(1, 0, 1, 1920, 1080), 0);
}

TEST_F(CLumoraKeyboardDeviceTest, WritesTheStoredRecordOfTheProfileState) {
  m_device.ProfileData().SetLightInfo(Light(30, 2, 4, 0x10, 0x20, 0x30, 1));
  m_device.ProfileData().SetSystemStages({0, 0x00020001u, 0x00010000u});  // Key6 1, rate 2, WinFlag 1
  EXPECT_EQ(m_device.WriteLightSettings(1, 0, 1, 1920, 1080), 1);
  const std::vector<std::uint8_t> r = Record(1);
  EXPECT_EQ(r[0], 0);     // the caller's first byte
  EXPECT_EQ(r[1], 0);     // custom mode 30 is stored as 0
  EXPECT_EQ(r[2], 2);     // brightness
  EXPECT_EQ(r[3], 254);   // speed 4
  EXPECT_EQ(r[5], 1);     // multicolour
  EXPECT_EQ(r[6], 0x10);  // red
  EXPECT_EQ(r[8], 0x30);  // blue
  EXPECT_EQ(r[19], 0);    // WFlag
  EXPECT_EQ(r[20], 1);    // Key6Flag
  EXPECT_EQ(r[21], 1);    // WinFlag
  EXPECT_EQ(r[22], 2);    // PollingRate
  EXPECT_EQ(channel_test::FramesOf(m_sim, HIDCMD_BEGIN).size(), 1u);
  EXPECT_EQ(channel_test::FramesOf(m_sim, HIDCMD_END).size(), 1u);
}

TEST_F(CLumoraKeyboardDeviceTest, ReadsTheCurrentProfileBackIntoStateAndProfile) {
  m_folders.WriteUserFile("profile.Json", R"({"Device": [{"SystemStages": {"Repeat": 33, "RepeatDelay": 500,
      "Key6Flag": 1, "PollingRate": 3, "WFlag": 0, "WinFlag": 0}}]})");
  m_device.LoadProfile();
  const std::uint8_t record[kKeyboardLightRecordSize] = {
      9,     // replaced by the current profile index
      7,     // mode
      9,     // brightness past the table: kept at 4
      254,   // speed 4
      1,     // direction: not read back
      1,     // multicolour
      0xAA, 0xBB, 0xCC,           // colour
      0, 0, 0, 0, 0, 0, 0, 0x5F,  // byte 16: cleared in the copy kept
      0, 0,
      1,  // WFlag
      0,  // Key6Flag
      1,  // WinFlag
      1,  // PollingRate: not read back
  };
  ASSERT_TRUE(m_sim.Memory().WriteByte(MemoryRegion::Main, 0, 2));
  ASSERT_TRUE(m_sim.Memory().Write(MemoryRegion::Main, 2 * kKeyboardLightRecordSize, record));
  m_device.commandChannel.syncLighting.store(TRUE);

  int profile = -1;
  EXPECT_EQ(m_device.ReadCurrentProfile(&profile, 0), 1);
  EXPECT_EQ(profile, 2);
  EXPECT_FALSE(m_device.commandChannel.syncLighting.load());
  const LightSetting s = m_device.GetLightState();
  EXPECT_EQ(s.mode, 7);
  EXPECT_EQ(s.brightness, 4);
  EXPECT_EQ(s.speed, 4);
  EXPECT_EQ(s.multiColor, 1);
  EXPECT_EQ(s.red, 0xAA);
  const LightRecord lr = m_device.GetLightRecord();
  EXPECT_EQ(lr[light_record::kProfile], 2);
  EXPECT_EQ(lr[light_record::kMode], 7);
  EXPECT_EQ(lr[light_record::kSpeed], 4);
  const KeyboardLightRecord stored = m_device.GetStoredLightRecord();
  EXPECT_EQ(stored.profile, 2);
  EXPECT_EQ(stored.reserved[16 - 9], 0);
  EXPECT_EQ(m_device.GetKeyboardOptions()[0], 0x01F40021u);
  EXPECT_EQ(m_device.GetKeyboardOptions()[1], 0x00030000u);  // rate 3 kept, Key6Flag 0
  EXPECT_EQ(m_device.GetKeyboardOptions()[2], 0x00010001u);
  // The profile file holds what was read.
  const std::string file = m_folders.ReadUserFile("profile.Json");
  EXPECT_NE(file.find("\"WinFlag\" : 1"), std::string::npos) << file;
}

TEST_F(CLumoraKeyboardDeviceTest, ClosedChannelKeepsTheLastProfileAndState) {
  int profile = -1;
  ASSERT_TRUE(m_sim.Memory().WriteByte(MemoryRegion::Main, 0, 3));
  EXPECT_EQ(m_device.ReadCurrentProfile(&profile, 0), 1);
  EXPECT_EQ(profile, 3);
  channel_test::CloseChannel(m_device.commandChannel);
  ASSERT_TRUE(m_sim.Memory().WriteByte(MemoryRegion::Main, 0, 1));
  const LightSetting before = m_device.GetLightState();
  EXPECT_EQ(m_device.ReadCurrentProfile(&profile, 0), 1);
  EXPECT_EQ(profile, 3);
  EXPECT_EQ(m_device.GetLightState().mode, before.mode);
}

// Each write goes through a new file renamed over the old one, so its inode tells writes apart.
ino_t ProfileInode(CLumoraKeyboardDevice& device) {
  struct stat st{};
  if (::stat(std::filesystem::path(device.ProfileData().GetPath()).c_str(), &st) != 0) return 0;
  return st.st_ino;
}

TEST_F(CLumoraKeyboardDeviceTest, ReReadWritesTheProfileOnlyWhenWhatItReadChanged) {
  m_folders.WriteUserFile("profile.Json", R"({"Device": [{"SystemStages": {"Repeat": 33}}]})");
  m_device.LoadProfile();
  int profile = -1;
  ASSERT_TRUE(m_sim.Memory().WriteByte(MemoryRegion::Main, 0, 1));
  EXPECT_EQ(m_device.ReadCurrentProfile(&profile, 0), 1);
  const ino_t first = ProfileInode(m_device);
  ASSERT_NE(first, 0u);
  const std::string written = m_folders.ReadUserFile("profile.Json");

  for (int i = 0; i < 3; ++i) EXPECT_EQ(m_device.ReadCurrentProfile(&profile, 0), 1);
  EXPECT_EQ(ProfileInode(m_device), first);
  EXPECT_EQ(m_folders.ReadUserFile("profile.Json"), written);

  // The keyboard's own lighting changed: the file follows at once.
  ASSERT_TRUE(m_sim.Memory().WriteByte(MemoryRegion::Main, kKeyboardLightRecordSize + 6, 0x5A));
  EXPECT_EQ(m_device.ReadCurrentProfile(&profile, 0), 1);
  EXPECT_NE(ProfileInode(m_device), first);
  EXPECT_EQ(m_device.ProfileData().GetLightInfo().red, 0x5A);
  const std::string changed = m_folders.ReadUserFile("profile.Json");
  EXPECT_NE(changed, written);

  // A change made in memory and not yet saved is written by the next re-read as before.
  const ino_t second = ProfileInode(m_device);
  m_device.ProfileData().SetSystemStages({0x00210000u, 0, 0});
  m_device.ProfileData().SetLightInfo(Light(3, 1, 1, 1, 2, 3));
  EXPECT_EQ(m_device.ReadCurrentProfile(&profile, 0), 1);
  EXPECT_NE(ProfileInode(m_device), second);
  EXPECT_EQ(m_folders.ReadUserFile("profile.Json"), changed);
}

TEST_F(CLumoraKeyboardDeviceTest, LiveFrameCarriesOnlyPositionsInsideTheBuffer) {
  for (int i = 0; i < 5; ++i) m_device.SetLedColor(i, LedColor{255, 128, 2, 128}.Packed());
  m_device.ledPositionMap = {
      {0, 0},    // first position
      {1, 169},  // last position that fits: bytes 507-509
      {2, 170},  // 3 x 170 + 2 = 512: past the buffer, not sent
      {4, 255},  // none
  };             // LED 3 has no entry
  std::uint8_t buffer[CLumoraKeyboardDevice::kLightFrameBytes];
  EXPECT_EQ(m_device.BuildLightFrame(buffer), 12u);  // 3 x the entries of the map
  EXPECT_EQ(buffer[0], 127);                         // 255 x 128 / 256
  EXPECT_EQ(buffer[1], 64);
  EXPECT_EQ(buffer[2], 1);
  EXPECT_EQ(buffer[507], 127);
  EXPECT_EQ(buffer[509], 1);
  EXPECT_EQ(buffer[510], 0);
  EXPECT_EQ(buffer[511], 0);
  for (int i = 3; i < 507; ++i) EXPECT_EQ(buffer[i], 0) << i;

  m_sim.Engine().ClearLog();
  m_device.PresentLightFrame();
  const auto frame = m_sim.Memory().Snapshot(MemoryRegion::LightFrame);
  EXPECT_EQ(frame[0], 127);
  EXPECT_EQ(frame[2], 1);
  int sent = 0;
  for (const auto& [length, offset] : channel_test::FramesOf(m_sim, HIDCMD_LIGHT_DATA)) sent += length;
  EXPECT_EQ(sent, 12);
}

TEST_F(CLumoraKeyboardDeviceTest, LiveFrameSkipsEntriesOfLedsTheFrameDoesNotHave) {
  const int leds = 126;  // the fixture's keyboard
  for (int i = 0; i < leds; ++i) m_device.SetLedColor(i, LedColor{200, 100, 50, 255}.Packed());
  m_device.ledPositionMap = {
      {-1, 5},       // no such LED
      {3, 7},        // bytes 21-23
      {leds, 8},     // past the frame
      {leds + 9, 9}, // further past it
  };
  std::uint8_t buffer[CLumoraKeyboardDevice::kLightFrameBytes];
  EXPECT_EQ(m_device.BuildLightFrame(buffer), 12u);
  for (std::size_t i = 0; i < CLumoraKeyboardDevice::kLightFrameBytes; ++i) {
    const bool lit = i >= 21 && i <= 23;
    EXPECT_EQ(buffer[i] != 0, lit) << i;
  }
  EXPECT_EQ(buffer[21], 199);  // 200 x 255 / 256
}

TEST_F(CLumoraKeyboardDeviceTest, LongPositionMapsAreCutToTheBuffer) {
  for (int i = 0; i < 126; ++i) m_device.SetLedColor(i, LedColor{10, 20, 30, 255}.Packed());
  for (int i = 0; i < 200; ++i) m_device.ledPositionMap[i] = i;  // more entries than the frame carries
  std::uint8_t buffer[CLumoraKeyboardDevice::kLightFrameBytes];
  EXPECT_EQ(m_device.BuildLightFrame(buffer), 510u);
  m_sim.Engine().ClearLog();
  m_device.PresentLightFrame();
  int sent = 0;
  for (const auto& [length, offset] : channel_test::FramesOf(m_sim, HIDCMD_LIGHT_DATA)) {
    EXPECT_LE(offset + length, 512);
    sent += length;
  }
  EXPECT_EQ(sent, 510);
}

TEST_F(CLumoraKeyboardDeviceTest, NothingIsShownOrSentWithLightControlOff) {
  m_device.ledPositionMap = {{0, 0}};
  m_device.SetLedColor(0, LedColor{255, 255, 255, 255}.Packed());
  m_device.SetLightControlEnabled(FALSE);
  m_sim.Engine().ClearLog();
  m_device.PresentLightFrame();
  EXPECT_TRUE(channel_test::FramesOf(m_sim, HIDCMD_LIGHT_DATA).empty());
  m_device.SetLightControlEnabled(TRUE);
  m_device.commandChannel.longTimeout.store(TRUE);
  m_device.PresentLightFrame();
  EXPECT_TRUE(channel_test::FramesOf(m_sim, HIDCMD_LIGHT_DATA).empty());
}

TEST(CLumoraKeyboardDevice, BuiltInModesRunTheirGenerators) {
  corvane::os::ScopedVirtualClock clock;
  using Generator = void (*)(CLumoraUSBDevice&);
  struct Row {
    std::uint8_t mode;
    Generator generator;
  };
  const Row rows[] = {
      {1, [](CLumoraUSBDevice& d) { d.EffectSpectrumCycle(); }},
      {2, [](CLumoraUSBDevice& d) { d.EffectSpectrumBreathing(); }},
      {3, [](CLumoraUSBDevice& d) { d.EffectStatic(); }},
      {17, [](CLumoraUSBDevice& d) { d.EffectBreathing(); }},
      {22, [](CLumoraUSBDevice& d) { d.EffectPresetBreathing(); }},
      {23, [](CLumoraUSBDevice& d) { d.EffectBlink(); }},
      {24, [](CLumoraUSBDevice& d) { d.EffectOff(); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(int{row.mode});
    Keyboard viaTable(126), direct(126);
    for (Keyboard* k : {&viaTable, &direct}) {
      k->SetLightState(Light(row.mode, 3, 2, 40, 80, 120));
      k->SetAllLedsForTest(LedColor{1, 2, 3, 4}.Packed());
    }
    EXPECT_TRUE(viaTable.IsBuiltInLightMode(row.mode));
    for (int pass = 0; pass < 3; ++pass) {
      viaTable.RunLightMode(row.mode);
      row.generator(direct);
    }
    EXPECT_EQ(viaTable.Frame(), direct.Frame());
    EXPECT_NE(viaTable.Frame(), std::vector<std::uint32_t>(126, LedColor{1, 2, 3, 4}.Packed()));
  }
  Keyboard k(126);
  EXPECT_FALSE(k.IsBuiltInLightMode(25));  // custom lights
}

}  // namespace

namespace {

// A keyboard that stays plugged in but answers nothing, driven as the device-bar entry drives it
// (a live frame every 10 ms tick, a state re-read every 500 ms), on the virtual clock: no call
// holds the UI thread longer than one reply time-out, and the tries pause 1, 2, 4, then 8 s.
TEST(CLumoraKeyboardDeviceSilence, ASilentKeyboardCostsOneTimeOutPerPause) {
  corvane::os::ScopedVirtualClock clock(1'000'000);
  device_test::DeviceFolders folders;
  corvane::sim::SimKeyboard sim;
  Keyboard device(126);
  device_test::Connect(sim, device);
  device.ledPositionMap = {{0, 0}};
  device.SetLedColor(0, LedColor{255, 0, 0, 255}.Packed());
  constexpr std::uint64_t kReplyTimeoutMs = 1000;
  constexpr std::uint64_t kSlackMs = 20;  // the clock moves in 10 ms steps

  struct Call {
    std::uint64_t start;
    std::uint64_t took;
    std::size_t sent;  // live frames and re-reads the keyboard has received by the call's end
  };
  std::vector<Call> calls;
  auto sent = [&] {
    return channel_test::FramesOf(sim, HIDCMD_LIGHT_DATA).size() + channel_test::FramesOf(sim, HIDCMD_READ_AT).size();
  };
  auto timed = [&](auto call) {
    const std::uint64_t start = GetTickCount64();
    call();
    calls.push_back({start, GetTickCount64() - start, sent()});
  };
  auto runFor = [&](std::uint64_t ms) {
    calls.clear();
    const std::uint64_t begin = GetTickCount64();
    std::uint64_t nextReRead = begin + 500;
    while (GetTickCount64() < begin + ms) {
      timed([&] { device.PresentLightFrame(); });
      if (GetTickCount64() >= nextReRead) {
        timed([&] { device.ReadStateFromDevice(); });
        nextReRead = GetTickCount64() + 500;
      }
      Sleep(10);
    }
    return 1;
  };
  auto slow = [&] {
    std::vector<Call> out;
    for (const Call& c : calls)
      if (c.took >= kReplyTimeoutMs) out.push_back(c);
    return out;
  };

  using corvane::sim::Fault;
  using corvane::sim::FaultKind;
  ASSERT_TRUE(sim.Faults().Arm({FaultKind::MissingReply, Fault::kAnyCommand, 0, Fault::kForever}));
  channel_test::RunOnVirtualClock(*clock, [&] { return runFor(30000); });
  for (const Call& c : calls) ASSERT_LE(c.took, kReplyTimeoutMs + kSlackMs) << "at " << c.start;
  const std::vector<Call> silent = slow();
  ASSERT_EQ(silent.size(), 6u);  // at 0, 2, 5, 10, 19 and 28 s
  std::uint64_t pause = 1000;
  for (std::size_t i = 1; i < silent.size(); ++i) {
    SCOPED_TRACE(i);
    const std::uint64_t gap = silent[i].start - (silent[i - 1].start + silent[i - 1].took);
    EXPECT_GE(gap, pause);
    EXPECT_LE(gap, pause + kSlackMs);  // tried again as soon as the pause is over
    pause = std::min<std::uint64_t>(pause * 2, 8000);
  }

  // The keyboard answers again: frames and re-reads go out after the pause, and the pause after
  // a later failure starts at 1 s again.
  sim.Faults().Clear();
  sim.Engine().ClearLog();
  channel_test::RunOnVirtualClock(*clock, [&] { return runFor(9000); });
  EXPECT_TRUE(slow().empty());
  EXPECT_GT(channel_test::FramesOf(sim, HIDCMD_LIGHT_DATA).size(), 100u);
  EXPECT_GT(channel_test::FramesOf(sim, HIDCMD_READ_AT).size(), 4u);
  ASSERT_TRUE(sim.Faults().Arm({FaultKind::MissingReply, HIDCMD_LIGHT_DATA}));
  sim.Engine().ClearLog();
  channel_test::RunOnVirtualClock(*clock, [&] { return runFor(3000); });
  ASSERT_EQ(slow().size(), 1u);
  const Call failed = slow()[0];
  std::uint64_t next = 0;
  for (const Call& c : calls)
    if (c.start > failed.start && c.sent > calls.front().sent) {
      next = c.start;
      break;
    }
  EXPECT_GE(next, failed.start + failed.took + 1000);
  EXPECT_LE(next, failed.start + failed.took + 1000 + kSlackMs);
}

// Without live frames (the lights off on the page) the re-read finds the silence: one that gets
// no reply pauses the next ones.
TEST(CLumoraKeyboardDeviceSilence, AReReadWithoutReplyPausesTheReReads) {
  corvane::os::ScopedVirtualClock clock(1'000'000);
  device_test::DeviceFolders folders;
  corvane::sim::SimKeyboard sim;
  Keyboard device(126);
  device_test::Connect(sim, device);
  device.SetLightControlEnabled(FALSE);
  using corvane::sim::Fault;
  using corvane::sim::FaultKind;
  ASSERT_TRUE(sim.Faults().Arm({FaultKind::MissingReply, HIDCMD_READ_AT, 0, 1}));
  std::vector<std::uint64_t> tries;
  std::vector<std::uint64_t> took;
  channel_test::RunOnVirtualClock(*clock, [&] {
    for (int i = 0; i < 8; ++i) {
      const std::size_t before = channel_test::FramesOf(sim, HIDCMD_READ_AT).size();
      const std::uint64_t start = GetTickCount64();
      device.ReadStateFromDevice();
      took.push_back(GetTickCount64() - start);
      if (channel_test::FramesOf(sim, HIDCMD_READ_AT).size() > before) tries.push_back(start);
      Sleep(500);
    }
    return 1;
  });
  // The silent try at 0 costs one reply time-out, to 1 s; the re-read at 1.5 s falls in the
  // pause of 1 s after it, the one at 2 s or 2.5 s goes out.
  for (std::uint64_t t : took) EXPECT_LE(t, 1000u + 20u);
  ASSERT_GE(tries.size(), 2u);
  EXPECT_GE(tries[1] - tries[0], 2000u);
  EXPECT_LE(tries[1] - tries[0], 2500u);
}

}  // namespace
