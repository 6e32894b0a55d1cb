/*
 * Checks the conversions from scan codes, virtual keys and button numbers to Linux input codes and
 * back, and the splitting of wheel deltas into notches. A code without a counterpart gives 0 on
 * the way to Linux and an empty optional on the way back. WheelNotches differs in that it leaves a
 * remainder in a variable its caller owns.
 */
#include "platform/input/KeyCodes.h"

#include <gtest/gtest.h>
#include <linux/input.h>

#include <cstdint>
#include <vector>

namespace corvane::input {
namespace {

TEST(KeyCodes, ScanCodesOfTheProgramsTablesBecomeLinuxKeys) {
  const struct {
    // Bit 0x100 separates keys that share a low byte: 0x1D is left Ctrl, 0x11D right Ctrl.
    std::uint16_t scan;
    std::uint16_t key;
  } cases[] = {
      {0x1D, KEY_LEFTCTRL}, {0x2E, KEY_C},        {0x1E, KEY_A},       {0x45, KEY_PAUSE},
      {0x145, KEY_NUMLOCK}, {0x11D, KEY_RIGHTCTRL}, {0x15B, KEY_LEFTMETA}, {0x130, KEY_VOLUMEUP},
      {0x122, KEY_PLAYPAUSE}, {0x16D, KEY_MEDIA}, {0x58, KEY_F12},     {0x00, 0},
      {0x7F, 0},            {0x1FF, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ScanCodeToLinuxKey(c.scan), c.key) << std::hex << c.scan;
}

TEST(KeyCodes, VirtualKeysOfTheShortcutsBecomeLinuxKeys) {
  const struct {
    std::uint16_t vk;
    std::uint16_t key;
  } cases[] = {{0xA2, KEY_LEFTCTRL}, {0x58, KEY_X}, {0x43, KEY_C}, {0x5B, KEY_LEFTMETA}, {0x44, KEY_D},
               {'0', KEY_0},         {0x70, KEY_F1}, {0x7B, KEY_F12}, {0xFF, 0}};
  for (const auto& c : cases) EXPECT_EQ(VirtualKeyToLinuxKey(c.vk), c.key) << std::hex << c.vk;
}

TEST(KeyCodes, TheMousesKeyStrokesGoBackToTheirMakeCodes) {
  ASSERT_TRUE(LinuxKeyToScan(KEY_LEFTCTRL).has_value());
  EXPECT_EQ(LinuxKeyToScan(KEY_LEFTCTRL)->makeCode, 0x1D);
  EXPECT_FALSE(LinuxKeyToScan(KEY_LEFTCTRL)->e0);
  EXPECT_EQ(LinuxKeyToScan(KEY_LEFTMETA)->makeCode, 0x5B);
  // What the scan table writes as 0x15B comes back split into make code 0x5B and the e0 flag.
  EXPECT_TRUE(LinuxKeyToScan(KEY_LEFTMETA)->e0);
  EXPECT_FALSE(LinuxKeyToScan(BTN_LEFT).has_value());
  EXPECT_EQ(ButtonToLinux(3), BTN_SIDE);
  EXPECT_EQ(ButtonToLinux(5), 0);
  EXPECT_EQ(LinuxToButton(BTN_EXTRA), 4);
  EXPECT_FALSE(LinuxToButton(KEY_A).has_value());
}

TEST(KeyCodes, WheelDeltasBecomeWholeNotchesAndCarryTheRest) {
  const struct {
    const char* name;
    std::vector<std::int32_t> deltas;
    std::vector<std::int32_t> notches;
    std::int32_t carry;
  } rows[] = {
      {"a delta from outside at the limit does not wrap", {119, INT32_MAX}, {0, 17895698}, 6},
      {"two halves make a notch", {60, 60}, {0, 1}, 0},
      {"downwards keeps its sign", {-60, -120}, {0, -1}, -60},
      {"whole notches at once", {360}, {3}, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::int32_t carry = 0;
    std::vector<std::int32_t> notches;
    // The carry is read and updated by each call. In the first row 119 + 2147483647 = 2147483766
    // exceeds 32 bits, yet must give 17895698 notches of 120 and leave 6.
    for (std::int32_t delta : row.deltas) notches.push_back(WheelNotches(delta, carry));
    EXPECT_EQ(notches, row.notches);
    EXPECT_EQ(carry, row.carry);
  }
}

}  // namespace
}  // namespace corvane::input
