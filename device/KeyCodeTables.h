#pragma once
// The constant code tables of key and button functions: each row's function bytes, the key's
// virtual-key code or row number, its set-1 scan code and the text id of its name. One
// definition serves the device texts, the key-assignment editor, key capture, macros and the
// mouse. Read-only; any thread.

#include "device/ProfileRecords.h"

#include <array>
#include <cstddef>
#include <cstdint>

// A table row: the KeyAction layout with the virtual-key code (KeyboardKeyTable) or the row
// number (the other tables) in the key field; the spare byte is 0.
using KeyCodeEntry = KeyAction;
static_assert(sizeof(KeyCodeEntry) == 6);

inline constexpr std::size_t kKeyboardKeyRows = 141;
inline constexpr std::size_t kKeyScanCodeRows = 113;
inline constexpr std::size_t kMouseButtonRows = 5;
inline constexpr std::size_t kDpiFunctionRows = 3;
inline constexpr std::size_t kSystemKeyRows = 3;
inline constexpr std::size_t kConsumerKeyRows = 18;
inline constexpr std::size_t kShortcutKeyRows = 11;
inline constexpr std::size_t kShortcutCodeRows = 9;
inline constexpr std::size_t kMouseEventRows = 14;
inline constexpr std::size_t kSpecialKeyValueCount = 29;

// Rows of KeyboardKeyTable by what they hold.
inline constexpr std::size_t kFirstModifierRow = 0;
inline constexpr std::size_t kFirstPlainKeyRow = 8;
inline constexpr std::size_t kFirstConsumerKeyRow = 113;

// Function types of a KeyAction.
namespace key_function {
inline constexpr std::uint8_t kNone = 0x00;
inline constexpr std::uint8_t kMouseButton = 0x10;
inline constexpr std::uint8_t kSwing = 0x11;
inline constexpr std::uint8_t kWheel = 0x12;
inline constexpr std::uint8_t kDpi = 0x13;
inline constexpr std::uint8_t kFire = 0x14;
inline constexpr std::uint8_t kDpiShift = 0x16;
inline constexpr std::uint8_t kKey = 0x20;
inline constexpr std::uint8_t kShortcut = 0x22;
inline constexpr std::uint8_t kShowDesktop = 0x23;
inline constexpr std::uint8_t kConsumer = 0x30;
inline constexpr std::uint8_t kSystem = 0x40;
inline constexpr std::uint8_t kMacro = 0x70;
inline constexpr std::uint8_t kMacroRepeated = 0x71;
inline constexpr std::uint8_t kGun = 0x72;
inline constexpr std::uint8_t kSpecial = 0xA0;
inline constexpr std::uint8_t kMacroKey = 0xD0;
}  // namespace key_function

// The set-1 make code of a keyboard key and whether it carries the extended-key prefix.
struct KeyScanCode {
  std::uint16_t virtualKey;
  std::uint8_t scanCode;
  std::uint8_t extended;  // 0 or 1
};
static_assert(sizeof(KeyScanCode) == 4);

// A mouse event a macro can hold: its window message, "Button", and "Type" with bit 7 for "down".
struct MouseEventRow {
  std::uint16_t message;
  std::uint8_t button;
  std::uint8_t typeDown;
};
static_assert(sizeof(MouseEventRow) == 4);

extern const std::array<KeyCodeEntry, kKeyboardKeyRows> KeyboardKeyTable;
extern const std::array<const wchar_t*, kKeyboardKeyRows> KeyNameTable;
extern const std::array<KeyScanCode, kKeyScanCodeRows> KeyScanCodeTable;
extern const std::array<KeyCodeEntry, kMouseButtonRows> MouseButtonTable;
extern const std::array<const wchar_t*, kMouseButtonRows> MouseButtonNameIds;
extern const std::array<KeyCodeEntry, kDpiFunctionRows> DpiFunctionTable;
extern const std::array<const wchar_t*, kDpiFunctionRows> DpiFunctionNameIds;
extern const std::array<KeyCodeEntry, kSystemKeyRows> SystemKeyTable;
extern const std::array<const wchar_t*, kSystemKeyRows> SystemKeyNameIds;
extern const std::array<KeyCodeEntry, kConsumerKeyRows> ConsumerKeyTable;
extern const std::array<const wchar_t*, kConsumerKeyRows> ConsumerKeyNameIds;
// Ctrl + a second key, as keyboard-key records.
extern const std::array<KeyCodeEntry, kShortcutKeyRows> ShortcutKeyTable;
// The built-in editing shortcuts (function type 0x22), numbered by param2.
extern const std::array<KeyCodeEntry, kShortcutCodeRows> ShortcutCodeTable;
extern const std::array<const wchar_t*, kShortcutCodeRows> ShortcutCodeNameIds;
extern const std::array<MouseEventRow, kMouseEventRows> MouseEventTable;
extern const std::array<const wchar_t*, kMouseEventRows> MouseEventNameIds;
extern const std::array<const wchar_t*, kSpecialKeyValueCount> SpecialKeyValueNames;

// The same rows under the names the device texts use.
inline const auto& KeyCodeTable = KeyboardKeyTable;
inline const auto& KeyCodeNameIds = KeyNameTable;
inline const auto& MouseButtonCodeTable = MouseButtonTable;
inline const auto& ConsumerCodeTable = ConsumerKeyTable;
inline const auto& ConsumerCodeNameIds = ConsumerKeyNameIds;
inline const auto& SystemCodeTable = SystemKeyTable;
inline const auto& SystemCodeNameIds = SystemKeyNameIds;

// Fixed text ids of the functions without a table row.
namespace key_text {
inline constexpr const wchar_t* kSwingLeft = L"mouse_key_left_Swing";
inline constexpr const wchar_t* kSwingRight = L"mouse_key_right_Swing";
inline constexpr const wchar_t* kWheelUp = L"mouse_key_up_Swing";
inline constexpr const wchar_t* kWheelDown = L"mouse_key_down_Swing";
inline constexpr const wchar_t* kFire = L"mouse_key_fire_key";
inline constexpr const wchar_t* kDpiShift = L"mouse_key_DPI_shift";
inline constexpr const wchar_t* kShowDesktop = L"show_window";
inline constexpr const wchar_t* kSmartKey = L"mouse_key_smart_key";
inline constexpr const wchar_t* kDisabled = L"close_text";
inline constexpr const wchar_t* kTooltipJoiner = L"Key_Set";
inline constexpr const wchar_t* kGunKeys[4] = {L"gun_1_txt", L"gun_2_txt", L"gun_3_txt", L"gun_4_txt"};
}  // namespace key_text

// First-match lookups; kNoRow when nothing matches.
inline constexpr std::size_t kNoRow = static_cast<std::size_t>(-1);
// The first row whose param1 and param2 equal the record's; the type is not compared.
template <std::size_t N>
std::size_t FindRowByParams(const std::array<KeyCodeEntry, N>& table, std::uint8_t param1, std::uint8_t param2) {
  for (std::size_t i = 0; i < N; ++i)
    if (table[i].param1 == param1 && table[i].param2 == param2) return i;
  return kNoRow;
}
// The first row with all three function bytes equal.
template <std::size_t N>
std::size_t FindRowByFunction(const std::array<KeyCodeEntry, N>& table, std::uint8_t type, std::uint8_t param1,
                              std::uint8_t param2) {
  for (std::size_t i = 0; i < N; ++i)
    if (table[i].type == type && table[i].param1 == param1 && table[i].param2 == param2) return i;
  return kNoRow;
}
// The first KeyScanCodeTable row with this scan code and extended flag.
std::size_t FindScanCodeRow(std::uint8_t scanCode, bool extended);
