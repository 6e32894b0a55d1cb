/*
 * Maps codes through constant tables, with plain ranges where the two numberings agree or run in
 * step. Scan codes go through one table in both directions, and that table is searched before the
 * range of equal codes, because it holds exceptions to that range. Buttons use their array
 * position as the number. WheelNotches stands apart and keeps its remainder with the caller.
 */
#include "platform/input/KeyCodes.h"

#include <linux/input.h>

#include <array>
#include <utility>

namespace corvane::input {
namespace {

// Set-1 scan codes 0x01-0x58 are the Linux key codes themselves; these are the rest.
constexpr std::pair<std::uint16_t, std::uint16_t> kScanKeys[] = {
    {0x45, KEY_PAUSE},  // the program's tables send Pause as 0x45 and Num Lock as 0x145
    {0x145, KEY_NUMLOCK},
    {0x64, KEY_F13}, {0x65, KEY_F14}, {0x66, KEY_F15}, {0x67, KEY_F16}, {0x68, KEY_F17}, {0x69, KEY_F18},
    {0x6A, KEY_F19}, {0x6B, KEY_F20}, {0x6C, KEY_F21}, {0x6D, KEY_F22}, {0x6E, KEY_F23}, {0x76, KEY_F24},
    {0x70, KEY_KATAKANAHIRAGANA}, {0x71, KEY_HANJA}, {0x72, KEY_HANGEUL}, {0x73, KEY_RO}, {0x79, KEY_HENKAN},
    {0x7B, KEY_MUHENKAN}, {0x7D, KEY_YEN}, {0x7E, KEY_KPCOMMA},
    {0x11C, KEY_KPENTER}, {0x11D, KEY_RIGHTCTRL}, {0x135, KEY_KPSLASH}, {0x137, KEY_SYSRQ},
    {0x138, KEY_RIGHTALT}, {0x146, KEY_PAUSE}, {0x147, KEY_HOME}, {0x148, KEY_UP}, {0x149, KEY_PAGEUP},
    {0x14B, KEY_LEFT}, {0x14D, KEY_RIGHT}, {0x14F, KEY_END}, {0x150, KEY_DOWN}, {0x151, KEY_PAGEDOWN},
    {0x152, KEY_INSERT}, {0x153, KEY_DELETE}, {0x15B, KEY_LEFTMETA}, {0x15C, KEY_RIGHTMETA},
    {0x15D, KEY_COMPOSE}, {0x15E, KEY_POWER}, {0x15F, KEY_SLEEP}, {0x163, KEY_WAKEUP},
    {0x110, KEY_PREVIOUSSONG}, {0x119, KEY_NEXTSONG}, {0x120, KEY_MUTE}, {0x121, KEY_CALC},
    {0x122, KEY_PLAYPAUSE}, {0x124, KEY_STOPCD}, {0x12E, KEY_VOLUMEDOWN}, {0x130, KEY_VOLUMEUP},
    {0x132, KEY_HOMEPAGE}, {0x165, KEY_SEARCH}, {0x166, KEY_BOOKMARKS}, {0x167, KEY_REFRESH},
    {0x168, KEY_STOP}, {0x169, KEY_FORWARD}, {0x16A, KEY_BACK}, {0x16B, KEY_COMPUTER}, {0x16C, KEY_MAIL},
    {0x16D, KEY_MEDIA},
};

// Virtual keys without a letter or digit of their own code.
constexpr std::pair<std::uint16_t, std::uint16_t> kVirtualKeys[] = {
    {0x08, KEY_BACKSPACE}, {0x09, KEY_TAB}, {0x0D, KEY_ENTER}, {0x10, KEY_LEFTSHIFT}, {0x11, KEY_LEFTCTRL},
    {0x12, KEY_LEFTALT}, {0x13, KEY_PAUSE}, {0x14, KEY_CAPSLOCK}, {0x1B, KEY_ESC}, {0x20, KEY_SPACE},
    {0x21, KEY_PAGEUP}, {0x22, KEY_PAGEDOWN}, {0x23, KEY_END}, {0x24, KEY_HOME}, {0x25, KEY_LEFT},
    {0x26, KEY_UP}, {0x27, KEY_RIGHT}, {0x28, KEY_DOWN}, {0x2C, KEY_SYSRQ}, {0x2D, KEY_INSERT},
    {0x2E, KEY_DELETE}, {0x5B, KEY_LEFTMETA}, {0x5C, KEY_RIGHTMETA}, {0x5D, KEY_COMPOSE},
    {0x60, KEY_KP0}, {0x61, KEY_KP1}, {0x62, KEY_KP2}, {0x63, KEY_KP3}, {0x64, KEY_KP4}, {0x65, KEY_KP5},
    {0x66, KEY_KP6}, {0x67, KEY_KP7}, {0x68, KEY_KP8}, {0x69, KEY_KP9}, {0x6A, KEY_KPASTERISK},
    {0x6B, KEY_KPPLUS}, {0x6D, KEY_KPMINUS}, {0x6E, KEY_KPDOT}, {0x6F, KEY_KPSLASH}, {0x90, KEY_NUMLOCK},
    {0x91, KEY_SCROLLLOCK}, {0xA0, KEY_LEFTSHIFT}, {0xA1, KEY_RIGHTSHIFT}, {0xA2, KEY_LEFTCTRL},
    {0xA3, KEY_RIGHTCTRL}, {0xA4, KEY_LEFTALT}, {0xA5, KEY_RIGHTALT}, {0xA6, KEY_BACK}, {0xA7, KEY_FORWARD},
    {0xA8, KEY_REFRESH}, {0xA9, KEY_STOP}, {0xAA, KEY_SEARCH}, {0xAB, KEY_BOOKMARKS}, {0xAC, KEY_HOMEPAGE},
    {0xAD, KEY_MUTE}, {0xAE, KEY_VOLUMEDOWN}, {0xAF, KEY_VOLUMEUP}, {0xB0, KEY_NEXTSONG},
    {0xB1, KEY_PREVIOUSSONG}, {0xB2, KEY_STOPCD}, {0xB3, KEY_PLAYPAUSE}, {0xB4, KEY_MAIL},
    {0xB5, KEY_MEDIA}, {0xBA, KEY_SEMICOLON}, {0xBB, KEY_EQUAL}, {0xBC, KEY_COMMA}, {0xBD, KEY_MINUS},
    {0xBE, KEY_DOT}, {0xBF, KEY_SLASH}, {0xC0, KEY_GRAVE}, {0xDB, KEY_LEFTBRACE}, {0xDC, KEY_BACKSLASH},
    {0xDD, KEY_RIGHTBRACE}, {0xDE, KEY_APOSTROPHE}, {0xE2, KEY_102ND},
};

// Indexed by digit. Linux numbers the row from 1 to 9 and then 0, so adding the digit to KEY_0
// would not work.
constexpr std::array<std::uint16_t, 10> kDigitKeys = {KEY_0, KEY_1, KEY_2, KEY_3, KEY_4,
                                                      KEY_5, KEY_6, KEY_7, KEY_8, KEY_9};
// Linux letter codes follow the keyboard rows, not the alphabet, hence one entry per letter.
constexpr std::array<std::uint16_t, 26> kLetterKeys = {
    KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I, KEY_J, KEY_K, KEY_L, KEY_M,
    KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R, KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};
// The position is the filter button number; both directions read this array, so its order matters.
constexpr std::array<std::uint16_t, 5> kButtons = {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA};

// 0 can mean "not found" because Linux reserves key code 0.
template <std::size_t N>
std::uint16_t Lookup(const std::pair<std::uint16_t, std::uint16_t> (&table)[N], std::uint16_t code) {
  for (const auto& [from, to] : table) {
    if (from == code) return to;
  }
  return 0;
}

}  // namespace

std::uint16_t ScanCodeToLinuxKey(std::uint16_t scan) {
  // The table must come first: 0x45 lies inside the range below, where it would come out as
  // KEY_NUMLOCK instead of KEY_PAUSE.
  if (const std::uint16_t key = Lookup(kScanKeys, scan); key != 0) return key;
  if (scan >= 0x01 && scan <= 0x58) return scan;
  return 0;
}

std::uint16_t VirtualKeyToLinuxKey(std::uint16_t vk) {
  // Digits and capitals have their ASCII codes as virtual keys. Lower-case letters do not: 0x61 is
  // 'a' in ASCII but KEY_KP1 in the table.
  if (vk >= '0' && vk <= '9') return kDigitKeys[vk - '0'];
  if (vk >= 'A' && vk <= 'Z') return kLetterKeys[vk - 'A'];
  // KEY_F1 to KEY_F10 are consecutive, so 0x79 gives KEY_F1 + 9, which is KEY_F10. KEY_F11 and
  // KEY_F12 lie further on and are picked singly.
  if (vk >= 0x70 && vk <= 0x7B) return vk <= 0x79 ? static_cast<std::uint16_t>(KEY_F1 + (vk - 0x70)) : (vk == 0x7A ? KEY_F11 : KEY_F12);
  return Lookup(kVirtualKeys, vk);
}

std::optional<ScanStroke> LinuxKeyToScan(std::uint16_t key) {
  // Two table rows lead to KEY_PAUSE, 0x45 and 0x146. This fixes the answer whatever their order.
  if (key == KEY_PAUSE) return ScanStroke{0x45, false};
  for (const auto& [scan, linuxKey] : kScanKeys) {
    // Splits off the E0 mark: KEY_UP is found at 0x148 and gives make code 0x48 with e0 set.
    // KEY_NUMLOCK has to be found here as 0x145, since the range below would return 0x45, the code
    // for Pause.
    if (linuxKey == key) return ScanStroke{static_cast<std::uint16_t>(scan & 0xFF), (scan & 0x100) != 0};
  }
  if (key >= 0x01 && key <= 0x58) return ScanStroke{key, false};
  return std::nullopt;
}

std::uint16_t ButtonToLinux(int button) {
  return button >= 0 && button < static_cast<int>(kButtons.size()) ? kButtons[static_cast<std::size_t>(button)] : 0;
}

// Button 0 is a real answer, so "none" needs the optional.
std::optional<int> LinuxToButton(std::uint16_t code) {
  for (std::size_t b = 0; b < kButtons.size(); ++b) {
    if (kButtons[b] == code) return static_cast<int>(b);
  }
  return std::nullopt;
}

// Division and remainder both round toward zero, so the carry keeps the sign of the total and
// stays within 119 either way. A carry of 100 and a delta of 50 make 150: one notch, 30 carried. A
// following delta of -100 makes -70: no notch, -70 carried. Give each wheel axis a carry of its
// own, starting at 0.
std::int32_t WheelNotches(std::int32_t delta, std::int32_t& carry) {
  // Wide enough for any delta and carry: both come from outside.
  const std::int64_t total = static_cast<std::int64_t>(carry) + delta;
  carry = static_cast<std::int32_t>(total % kWheelDelta);
  return static_cast<std::int32_t>(total / kWheelDelta);
}

}  // namespace corvane::input
