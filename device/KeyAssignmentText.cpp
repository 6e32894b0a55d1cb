/*
 * Finds the display text for a key action. The function type picks a rule, the rule looks up a
 * text id from the two parameters, and the caller's translate function turns the id into words;
 * macro names are returned untranslated. Types that the switch does not settle fall through to the
 * options in rules. An empty result means the action has no text.
 */
#include "device/KeyAssignmentText.h"

#include "device/KeyCodeTables.h"

namespace {

namespace kf = key_function;

constexpr std::uint8_t kSmartKeyParam = 2;
constexpr std::uint8_t kDisabledKeyParam = 0;

// Both arrays share the length N, so a row found in the table is also a valid index into the ids;
// the two must keep the same order.
template <std::size_t N>
const wchar_t* IdOfFunction(const std::array<KeyCodeEntry, N>& table, const std::array<const wchar_t*, N>& ids,
                            std::uint8_t param1, std::uint8_t param2) {
  const std::size_t row = FindRowByParams(table, param1, param2);
  return row == kNoRow ? nullptr : ids[row];
}

const wchar_t* MouseButtonId(std::uint8_t param1) {
  for (std::size_t i = 0; i < MouseButtonCodeTable.size(); ++i)
    if (MouseButtonCodeTable[i].param1 == param1) return MouseButtonNameIds[i];
  return nullptr;
}

// Only param1 is compared: 2 matches the second row and gives the id for lowering the DPI.
const wchar_t* DpiId(std::uint8_t param1) {
  for (std::size_t i = 0; i < DpiFunctionTable.size(); ++i)
    if (DpiFunctionTable[i].param1 == param1) return DpiFunctionNameIds[i];
  return nullptr;
}

// Keys: the row with both parameters, else every row naming one part of the combination.
std::optional<std::wstring> KeyText(const KeyAction& action, const KeyTextTranslate& translate) {
  const std::uint8_t p1 = action.param1;
  const std::uint8_t p2 = action.param2;
  // The exact row must be tried first, since the loop below accepts a row that matches just one
  // parameter.
  const std::size_t row = FindRowByParams(KeyCodeTable, p1, p2);
  if (row != kNoRow) return translate(KeyCodeNameIds[row]);
  if (p1 == 0 && p2 == 0) return translate(key_text::kDisabled);
  std::wstring text;
  for (std::size_t i = 0; i < KeyCodeTable.size(); ++i) {
    const KeyCodeEntry& e = KeyCodeTable[i];
    // A row is skipped only if its type differs or neither parameter matches. For parameters 0x01
    // and 0x06, rows (0x01, 0x00) and (0x00, 0x06) both count, and their names are joined in table
    // order.
    if (e.type != action.type || (e.param1 != p1 && e.param2 != p2)) continue;
    if (!text.empty()) text += L"+";
    text += translate(KeyCodeNameIds[i]);
  }
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::wstring> SpecialKeyText(const KeyAction& action, const KeyTextTranslate& translate) {
  // These two values of param1 are decided before the table is searched, whatever param2 holds.
  if (action.param1 == kSmartKeyParam) return translate(key_text::kSmartKey);
  if (action.param1 == kDisabledKeyParam) return translate(key_text::kDisabled);
  const std::size_t row = FindRowByFunction(KeyCodeTable, action.type, action.param1, action.param2);
  if (row == kNoRow) return std::nullopt;
  return translate(KeyCodeNameIds[row]);
}

}  // namespace

std::optional<std::wstring> KeyAssignmentText(const KeyAction& action, const std::vector<CDuiString>& macroNames,
                                              const KeyTextTranslate& translate, const KeyTextRules& rules) {
  const std::uint8_t t = action.type;
  const std::uint8_t p1 = action.param1;
  const std::uint8_t p2 = action.param2;
  auto translated = [&translate](const wchar_t* id) -> std::optional<std::wstring> {
    // Lookups return null when no row fits, so their results can be passed straight in here.
    if (!id) return std::nullopt;
    return translate(id);
  };
  switch (t) {
    case kf::kMouseButton: return translated(MouseButtonId(p1));
    // The top bit of param2 gives the direction, here and for the wheel: 0x01 is left, 0xFF is
    // right.
    case kf::kSwing: return translated((p2 & 0x80) ? key_text::kSwingRight : key_text::kSwingLeft);
    case kf::kWheel: return translated((p2 & 0x80) ? key_text::kWheelDown : key_text::kWheelUp);
    case kf::kDpi: return translated(DpiId(p1));
    case kf::kFire: return translated(key_text::kFire);
    case kf::kDpiShift: return translated(key_text::kDpiShift);
    case kf::kShortcut: return translated(IdOfFunction(ShortcutCodeTable, ShortcutCodeNameIds, p1, p2));
    case kf::kShowDesktop: return p1 == 0 && p2 == 0 ? translated(key_text::kShowDesktop) : std::nullopt;
    case kf::kConsumer: return translated(IdOfFunction(ConsumerCodeTable, ConsumerCodeNameIds, p1, p2));
    case kf::kSystem: return translated(IdOfFunction(SystemCodeTable, SystemCodeNameIds, p1, p2));
    case kf::kMacro:
    case kf::kMacroRepeated:
      // The index comes from the action and may exceed the list, for instance when no macros
      // exist.
      if (p1 >= macroNames.size()) return std::nullopt;
      return macroNames[p1].Str();
    case kf::kSpecial: return SpecialKeyText(action, translate);
    // These types return no text at once, so noRuleText is not shown for them.
    case 0x15: case 0x21: case 0x50: case 0x60: case 0xB0: case 0xC0: return std::nullopt;
    case kf::kNone:
    case kf::kKey: return KeyText(action, translate);
    default: break;
  }
  if (t == kf::kMacroKey && rules.macroKeysAsSpecial) return SpecialKeyText(action, translate);
  // With gunKeys set, a param1 of 4 or more gives no text rather than noRuleText.
  if (t == kf::kGun && rules.gunKeys) return p1 < 4 ? translated(key_text::kGunKeys[p1]) : std::nullopt;
  // Building a wstring from a null pointer is undefined, so this test must come before the return.
  if (!rules.noRuleText) return std::nullopt;
  return std::wstring(rules.noRuleText);
}
