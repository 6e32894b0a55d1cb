// The sensor register channel against the simulated mouse behind the HID filter stand-in.

#include "device/CHidFiltrChannel.h"

#include "platform/os/FileObject.h"
#include "platform/peers/HidFilterDriver.h"
#include "sim/SimMouse.h"
#include "tests/device/MouseTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using corvane::peers::HidFilterDriver;

// Each test gets a newly installed filter driver, a plugged simulated mouse and a channel with an
// open handle. Tests seed registers on the mouse directly, drive the channel, then check the
// registers or the driver's transfer log.
class RegisterChannel : public ::testing::Test {
protected:
  void SetUp() override {
    corvane::peers::InstallHidFilterDriver();
    ASSERT_TRUE(mouse.Plug().IsOk());
    channel.SetHandle(CreateFileW(kHidFilterDevicePath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                  nullptr));
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null.
    ASSERT_NE(channel.GetHandle(), INVALID_HANDLE_VALUE);
    HidFilterDriver::Instance().Load();  // an empty log
  }
  // Undoes SetUp in reverse, so the handle is closed while the device and driver behind it still
  // exist.
  void TearDown() override {
    channel.CloseHandle();
    mouse.Unplug();
    corvane::peers::UninstallHidFilterDriver();
  }
  // Flattens each logged setup packet to eight bytes, 16-bit fields low byte first. In register
  // packets byte 4 is the register, byte 5 the value written and byte 6 the read length.
  std::vector<std::vector<std::uint8_t>> Packets() {
    std::vector<std::vector<std::uint8_t>> out;
    for (const auto& t : HidFilterDriver::Instance().Transfers()) {
      const auto& s = t.setup;
      out.push_back({s.bmRequestType, s.bRequest, std::uint8_t(s.wValue), std::uint8_t(s.wValue >> 8),
                     std::uint8_t(s.wIndex), std::uint8_t(s.wIndex >> 8), std::uint8_t(s.wLength),
                     std::uint8_t(s.wLength >> 8)});
    }
    return out;
  }

  // Declared first, so it is constructed before the mouse and channel and destroyed after them.
  mouse_test::TickingClock clock;
  corvane::sim::SimMouse mouse;
  CHidFiltrChannel channel;
};

TEST_F(RegisterChannel, ReadModifyWriteKeepsTheBitsItDoesNotOwn) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> before;  // bank 1
    std::function<int(CHidFiltrChannel&)> op;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> after;
  };
  // A stage register holds the colour in its high nibble and the low four bits of the DPI code in
  // the other. The code's fifth bit goes to register 0x08, at bit 5 minus the stage. Code 20 is
  // 0x14, so on stage 2 0x95 becomes 0x94 and bit 3 turns 0x41 into 0x49. The mode fills the top
  // two bits of 0x08, and 5 keeps only its low two bits, giving 1. The last three registers take
  // five bits: 40 is 0x28, so 0xE3 becomes 0xE8.
  const Case cases[] = {
      {"colour 9 on stage 2", {{0x04, 0x35}}, [](CHidFiltrChannel& c) { return c.WriteStageColor(2, 9); }, {{0x04, 0x95}}},
      {"code 20 on stage 2", {{0x04, 0x95}, {0x08, 0x41}}, [](CHidFiltrChannel& c) { return c.WriteStageDpi(2, 20); },
       {{0x04, 0x94}, {0x08, 0x49}}},
      {"code 5 on stage 0", {{0x02, 0x00}, {0x08, 0xFF}}, [](CHidFiltrChannel& c) { return c.WriteStageDpi(0, 5); },
       {{0x02, 0x05}, {0x08, 0xDF}}},
      {"code 25 goes as 20", {{0x03, 0xA0}, {0x08, 0x00}}, [](CHidFiltrChannel& c) { return c.WriteStageDpi(1, 25); },
       {{0x03, 0xA4}, {0x08, 0x10}}},
      {"mode 1", {{0x08, 0xBC}}, [](CHidFiltrChannel& c) { return c.SetReg08Mode(1); }, {{0x08, 0x7C}}},
      {"mode 5 is mode 1", {{0x08, 0xBC}}, [](CHidFiltrChannel& c) { return c.SetReg08Mode(5); }, {{0x08, 0x7C}}},
      {"M1 value 40", {{0x0B, 0xE3}}, [](CHidFiltrChannel& c) { return c.SetReg0B(40); }, {{0x0B, 0xE8}}},
      {"M2 value 28", {{0x0C, 0xE0}}, [](CHidFiltrChannel& c) { return c.SetReg0C(28); }, {{0x0C, 0xFC}}},
      {"M3 value 3", {{0x11, 0xFF}}, [](CHidFiltrChannel& c) { return c.SetReg11(3); }, {{0x11, 0xE3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [reg, value] : c.before) mouse.SetRegister(1, reg, value);
    EXPECT_EQ(c.op(channel), kRegisterOk);
    for (const auto& [reg, value] : c.after) EXPECT_EQ(mouse.Register(1, reg), value) << int(reg);
    // Register access is closed again: bank 0, locked.
    EXPECT_EQ(mouse.Register(0, 0x7F), 0);
    EXPECT_EQ(mouse.Register(0, 0x09), 0);
  }
  EXPECT_EQ(mouse.RefusedWrites(), 0u);
}

TEST_F(RegisterChannel, CurrentStageComesFromBankZero) {
  // 0x0B is 1011 in binary; the expected stage 3 shows that bit 3 is dropped.
  mouse.SetRegister(0, 0x02, 0x0B);
  mouse.SetRegister(1, 0x02, 0x07);
  std::uint8_t stage = 0xEE;
  EXPECT_EQ(channel.ReadCurrentStage(&stage), kRegisterOk);
  EXPECT_EQ(stage, 3);
}

TEST_F(RegisterChannel, EveryOperationOpensAndClosesAccessAroundItsOwnSteps) {
  mouse.SetRegister(1, 0x04, 0x35);
  ASSERT_EQ(channel.WriteStageColor(2, 9), kRegisterOk);
  // Order and count both matter here. Writing 0x5A to register 0x09 opens access, and 0x10 and
  // 0x11 are read before bank 1 is selected through 0x7F. Register 0x04 is then read as 0x35 and
  // written back as 0x95. The end selects bank 0 before it clears 0x09, and finishes with request
  // 6.
  const std::vector<std::vector<std::uint8_t>> expected = {
      {0x40, 1, 0, 0, 0, 0, 0, 0},          {0x40, 1, 0, 1, 0x09, 0x5A, 0, 0}, {0xC0, 1, 0, 1, 0x10, 0, 1, 0},
      {0xC0, 1, 0, 1, 0x11, 0, 1, 0},       {0x40, 1, 0, 1, 0x7F, 1, 0, 0},    {0xC0, 1, 0, 1, 0x04, 0, 1, 0},
      {0x40, 1, 0, 1, 0x04, 0x95, 0, 0},    {0x40, 1, 0, 1, 0x7F, 0, 0, 0},    {0x40, 1, 0, 1, 0x09, 0, 0, 0},
      {0x40, 6, 0, 0, 0, 0, 0, 0}};
  EXPECT_EQ(Packets(), expected);
}

TEST_F(RegisterChannel, FailuresAreNeverSuccessAndAccessIsClosedAfterAFailedBegin) {
  // The second transfer of the begin fails with ERROR_INVALID_FUNCTION, whose value is 1.
  mouse.FailTransfer(2, ERROR_INVALID_FUNCTION);
  mouse.SetRegister(1, 0x0B, 0x00);
  // The Windows error comes back negated, here -1, so an error whose value is 1 cannot pass for a
  // positive result.
  EXPECT_EQ(channel.SetReg0B(7), -static_cast<int>(ERROR_INVALID_FUNCTION));
  const auto log = Packets();
  ASSERT_EQ(log.size(), 5u);  // two of the begin, the three of the end
  // The end runs in full although the begin stopped at its second transfer, before bank 1 was
  // selected.
  EXPECT_EQ(log[2], (std::vector<std::uint8_t>{0x40, 1, 0, 1, 0x7F, 0, 0, 0}));
  EXPECT_EQ(log[4], (std::vector<std::uint8_t>{0x40, 6, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(mouse.Register(1, 0x0B), 0);
  // A stage read after a failed begin still runs its own steps.
  mouse.SetRegister(0, 0x02, 2);
  mouse.FailTransfer(1, ERROR_GEN_FAILURE);
  // Starts at 9 so that the 2 below can only come from the register. Unlike the write above, this
  // read reports success despite the failed begin.
  std::uint8_t stage = 9;
  EXPECT_EQ(channel.ReadCurrentStage(&stage), kRegisterOk);
  EXPECT_EQ(stage, 2);
}

TEST_F(RegisterChannel, LengthsAreCheckedBeforeAndAfterTheDriver) {
  const std::size_t before = mouse.Transfers();
  // Asks for 249 bytes. The 256-byte buffer could hold them, so the refusal does not depend on the
  // caller's space.
  const std::uint8_t tooLong[8] = {0xC0, 1, 0, 1, 0x02, 0, 249, 0};
  std::uint8_t out[256];
  DWORD got = 0;
  EXPECT_EQ(channel.Transfer(tooLong, 8, out, sizeof out, &got), kRegisterBadLength);
  EXPECT_EQ(channel.Transfer(tooLong, 7, out, sizeof out, &got), kRegisterBadLength);
  EXPECT_EQ(mouse.Transfers(), before);
  // A data stage is cut to the caller's buffer.
  HidFilterDriver::Instance().AttachDevice([](const corvane::peers::UsbSetupPacket&, std::span<const std::uint8_t>,
                                              std::span<std::uint8_t> reply, DWORD* replied) -> DWORD {
    // Reply bytes count up from 1, so small[3] being 4 shows that the fourth byte landed in the
    // fourth place.
    for (std::size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<std::uint8_t>(i + 1);
    *replied = static_cast<DWORD>(reply.size());
    return ERROR_SUCCESS;
  });
  const std::uint8_t read16[8] = {0xC0, 1, 0, 1, 0x02, 0, 16, 0};
  std::uint8_t small[4] = {};
  EXPECT_EQ(channel.Transfer(read16, 8, small, sizeof small, &got), kRegisterOk);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(small[3], 4);
}

TEST_F(RegisterChannel, ARegisterReadOfOtherThanOneByteWritesNothing) {
  // The driver cuts a longer answer to the one byte asked for, so only a short one reaches here.
  for (const DWORD length : {0u}) {
    SCOPED_TRACE(length);
    HidFilterDriver::Instance().AttachDevice([length](const corvane::peers::UsbSetupPacket& setup,
                                                      std::span<const std::uint8_t>, std::span<std::uint8_t> reply,
                                                      DWORD* replied) -> DWORD {
      *replied = 0;
      if (!setup.IsDeviceToHost()) return ERROR_SUCCESS;
      // The begin's two reads answer one byte; the operation's read answers `length`.
      const std::uint8_t reg = static_cast<std::uint8_t>(setup.wIndex);
      // The begin's reads must succeed, or the operation would fail there and its own empty reply
      // would never be tested.
      const DWORD n = (reg == 0x10 || reg == 0x11) ? 1 : length;
      for (DWORD i = 0; i < n && i < reply.size(); ++i) reply[i] = 0x35;
      *replied = n;
      return ERROR_SUCCESS;
    });
    HidFilterDriver::Instance().Load();
    EXPECT_EQ(channel.WriteStageColor(2, 9), kRegisterBadReply);
    // Register 0x04 is shared by colour and DPI code. Without a valid read, a write would
    // overwrite the DPI bits with a guess.
    for (const auto& p : Packets()) EXPECT_FALSE(p[0] == 0x40 && p[4] == 0x04) << "stage register written";
  }
}

}  // namespace
