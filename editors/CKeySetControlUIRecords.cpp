// Showing a key's record in the editor's fields and building it back from them.

#include "editors/CKeySetControlUI.h"

#include "device/KeyCodeTables.h"
#include "platform/ui/CComboUI.h"

#include <string>

namespace {

namespace f = key_function;

// Inclusive, as FindKeyRow expects its last row.
constexpr std::size_t kLastKeyRow = kKeyboardKeyRows - 1;
// A first parameter from 1 to 128 is read as modifier bits; from 129 on it is looked up in the
// shortcut table.
constexpr std::uint8_t kFirstShortcutModifier = 129;

std::wstring Decimal(int value) { return std::to_wstring(value); }

// The first row of rows [first, last] with this type (unless any type will do) and parameters.
std::size_t FindKeyRow(std::size_t first, std::size_t last, bool anyType, std::uint8_t param1, std::uint8_t param2) {
  // The size check keeps the scan inside the table even if the last row asked for lies beyond it.
  for (std::size_t i = first; i <= last && i < KeyboardKeyTable.size(); ++i) {
    const KeyCodeEntry& e = KeyboardKeyTable[i];
    if ((anyType || e.type == f::kKey) && e.param1 == param1 && e.param2 == param2) return i;
  }
  return kNoRow;
}

// Folds two groups of four rows onto the same options: rows 0 to 3 give 1 to 4, and rows 4 to 7
// give 1 to 4 again. Row 5, for instance, has n = 6 and gives 1 + 1 = 2.
int ModifierOption(std::size_t row) {
  const int n = static_cast<int>(row) + 1;
  return n % 5 + n / 5;
}

// The function bytes of the selected table row; false when no row of the table is selected.
template <std::size_t N>
bool TakeRow(const std::array<KeyCodeEntry, N>& table, int index, KeyAction* out) {
  // The sign is tested before the cast, so -1 for no selection is refused and the output keeps its
  // old bytes.
  if (index < 0 || static_cast<std::size_t>(index) >= N) return false;
  out->type = table[index].type;
  out->param1 = table[index].param1;
  out->param2 = table[index].param2;
  return true;
}

// Each value keeps its low four bits: 3 and 10 give 0x3A, and 17 counts as 1.
std::uint8_t Nibbles(int high, int low) {
  return static_cast<std::uint8_t>(((static_cast<unsigned>(high) & 0x0F) << 4) | (static_cast<unsigned>(low) & 0x0F));
}

}  // namespace

// The fields are filled first because that step yields the function id. A record without a
// matching combo row hides the whole layout.
void CKeySetControlUI::ShowKeyRecord(KeyAction record) {
  const int functionId = ShowFunctionFields(record);
  const int index = FindFunctionIndex(functionId);
  if (index == -1) {
    ShowKeySetLayout(false);
    return;
  }
  ShowKeySetLayout(true);
  SelectFunctionComboItem(index);
  SelectFunctionTab(functionId);
}

int CKeySetControlUI::ShowFunctionFields(const KeyAction& r) {
  // A key still on its default is shown as function 0 whatever its type, and no field is changed.
  const std::uint8_t type = r.SameFunction(defaultRecord) ? f::kNone : r.type;
  const std::uint8_t p1 = r.param1;
  const std::uint8_t p2 = r.param2;
  auto selectRow = [](CComboUI* combo, std::size_t row) {
    if (row != kNoRow) SelectSilently(combo, static_cast<int>(row));
  };
  switch (type) {
    case f::kNone: return 0;
    case f::kMouseButton: selectRow(mouseKeyCombo, FindRowByParams(MouseButtonTable, p1, p2)); return 1;
    // The top bit of the second byte is the direction and the rest the count: 0x35 and 0x83 show
    // delay 3, speed 5, count 3 and item 1.
    case f::kSwing:
      SetSwingDelayText(Decimal(p1 >> 4));
      SetSwingSpeedText(Decimal(p1 & 0x0F));
      SetSwingCountText(Decimal((p2 & 0x80) ? (p2 & 0x7F) : p2));
      SelectSwingItem((p2 & 0x80) ? 1 : 0);
      return 2;
    // Unlike the swing, a count in direction 1 is stored negated: 0xFD has low bits 125 and shows
    // as 128 - 125 = 3.
    case f::kWheel:
      SetWheelDelayText(Decimal(p1 >> 4));
      SetWheelSpeedText(Decimal(p1 & 0x0F));
      SetWheelCountText(Decimal((p2 & 0x80) ? 128 - (p2 & 0x7F) : p2));
      SelectWheelItem((p2 & 0x80) ? 1 : 0);
      return 3;
    case f::kDpi: selectRow(dpiCombo, FindRowByParams(DpiFunctionTable, p1, p2)); return 4;
    case f::kFire:
      SetFireIntervalText(Decimal(p1));
      SetFireCountText(Decimal(p2));
      return 5;
    case f::kKey: return ShowKeyboardKey(r);
    case f::kConsumer: selectRow(mediaCombo, FindRowByParams(ConsumerKeyTable, p1, p2)); return 7;
    case f::kSystem: selectRow(systemCombo, FindRowByParams(SystemKeyTable, p1, p2)); return 8;
    case f::kMacro:
    case f::kMacroRepeated: ShowMacro(r); return 9;
    // The gun parameter is itself the combo index, so no table is searched.
    case f::kGun: SelectGunKeyItem(p1); return 10;
    case 0xB0: return 11;
    // An unknown type gives -1, which makes ShowKeyRecord hide the layout.
    default: return -1;
  }
}

int CKeySetControlUI::ShowKeyboardKey(const KeyAction& r) {
  const std::uint8_t m = r.param1;
  const std::uint8_t u = r.param2;
  if (m == 0) {
    // Without a modifier, any row type will do and the modifier rows are searched too.
    const std::size_t row = FindKeyRow(0, kLastKeyRow, true, 0, u);
    if (row != kNoRow) {
      SelectComboCheck(0);
      SetKeyboardText(KeyNameTable[row]);
    } else {
      SelectComboCheck(-1);
      SetKeyboardText(nullptr);
      // BuildFunction takes the key usage from the current record, so the parameters are cleared
      // here to agree with the emptied fields.
      currentRecord = r;
      currentRecord.param1 = 0;
      currentRecord.param2 = 0;
    }
    return 6;
  }
  if (m < kFirstShortcutModifier) {
    const std::size_t modifier = FindKeyRow(kFirstModifierRow, kFirstPlainKeyRow - 1, false, m, 0);
    // Right-hand modifiers show as the left-hand option; several modifiers as none.
    SelectComboCheck(modifier == kNoRow ? 0 : ModifierOption(modifier));
    // Searches only past the modifier rows, so the name field shows the key and the options show
    // its modifier.
    const std::size_t key = FindKeyRow(kFirstPlainKeyRow, kLastKeyRow, false, 0, u);
    // With no key row the name stays: emptying it would drop the usage on the next build.
    if (key != kNoRow) SetKeyboardText(KeyNameTable[key]);
    return 6;
  }
  const std::size_t shortcut = FindRowByParams(ShortcutKeyTable, m, u);
  if (shortcut != kNoRow) SelectComboKeyItem(static_cast<int>(shortcut));
  return 11;
}

void CKeySetControlUI::ShowMacro(const KeyAction& r) {
  // The first parameter is a row of the macro combo, so the names must be loaded before a macro
  // record is shown.
  const bool listed = r.param1 < GetMacroCount();
  if (r.type == f::kMacro) {
    SelectMacroItem(listed ? r.param1 : -1);
    SelectMacroOverItem(listed ? r.param2 : -1);
    ShowMacroCycle(false);
    return;
  }
  if (listed) {
    SelectMacroItem(r.param1);
  } else {
    SelectMacroItem(-1);
    SelectMacroOverItem(-1);
  }
  ShowMacroCycle(listed);
  SetMacroCycleText(Decimal(r.param2));
  // A repeated macro is marked by this end mode alone, and BuildFunction tests for it to choose
  // the type again.
  SelectMacroOverItem(kRepeatPlayMode);
}

KeyAssignment CKeySetControlUI::BuildKeyRecord() {
  // With no function selected the id is -1, and BuildFunction then returns the default record.
  currentRecord = BuildFunction(GetFunctionId(GetFunctionComboIndex()));
  return {currentRecord, defaultRecord};
}

KeyAction CKeySetControlUI::BuildFunction(int functionId) {
  // Starting from a copy lets a function without a selected row return the record unchanged.
  KeyAction out = currentRecord;
  switch (functionId) {
    case 1: (void)TakeRow(MouseButtonTable, GetMouseKeyIndex(), &out); return out;
    case 2: {
      out.type = f::kSwing;
      out.param1 = Nibbles(ReadNumber(GetSwingDelayText()), ReadNumber(GetSwingSpeedText()));
      const unsigned count = static_cast<unsigned>(ReadNumber(GetSwingCountText()));
      const int d = GetSwingIndex();
      // A count of 3 becomes 0x83 here and 0x03 in direction 0; with no direction selected the old
      // byte stays.
      if (d == 1) out.param2 = static_cast<std::uint8_t>((count & 0xFF) | 0x80);
      if (d == 0) out.param2 = static_cast<std::uint8_t>(count & 0x7F);
      return out;
    }
    case 3: {
      out.type = f::kWheel;
      out.param1 = Nibbles(ReadNumber(GetWheelDelayText()), ReadNumber(GetWheelSpeedText()));
      // Going through unsigned makes the negation wrap: a count of 3 in direction 1 gives 0x80 - 3
      // = 0x7D, and with the top bit 0xFD.
      const unsigned count = static_cast<unsigned>(ReadNumber(GetWheelCountText()));
      const int d = GetWheelIndex();
      // Down is the count negated in a byte; unsigned, so no count overflows.
      if (d == 1) out.param2 = static_cast<std::uint8_t>(((0x80u - count) & 0xFF) | 0x80);
      if (d == 0) out.param2 = static_cast<std::uint8_t>(count & 0x7F);
      return out;
    }
    case 4: (void)TakeRow(DpiFunctionTable, GetDpiIndex(), &out); return out;
    case 5:
      out.type = f::kFire;
      out.param1 = static_cast<std::uint8_t>(static_cast<unsigned>(ReadNumber(GetFireIntervalText())) & 0xFF);
      out.param2 = static_cast<std::uint8_t>(static_cast<unsigned>(ReadNumber(GetFireCountText())) & 0xFF);
      return out;
    case 6: {
      const int c = GetComboCheck();
      out.type = f::kKey;
      // Options 1 to 4 give 1, 2, 4 and 8; option 0 and no selection both give no modifier.
      out.param1 = c <= 0 ? 0 : static_cast<std::uint8_t>(1u << (c - 1));
      // The usage is otherwise kept from the current record, since a key name cannot be turned
      // back into one here.
      if (GetKeyboardText().empty()) out.param2 = 0;
      return out;
    }
    case 7: (void)TakeRow(ConsumerKeyTable, GetMediaIndex(), &out); return out;
    case 8: (void)TakeRow(SystemKeyTable, GetSystemIndex(), &out); return out;
    case 9: {
      const int row = GetMacroIndex();
      // Without a listed macro the record stays as it was, type included.
      if (row < 0 || row >= GetMacroCount()) return out;
      out.param1 = static_cast<std::uint8_t>(row);
      const int o = GetMacroOverIndex();
      if (o == kRepeatPlayMode) {
        out.type = f::kMacroRepeated;
        // Only the low eight bits of the cycle count fit, so 256 is stored as 0.
        out.param2 = static_cast<std::uint8_t>(static_cast<unsigned>(ReadNumber(GetMacroCycleText())) & 0xFF);
      } else {
        out.type = f::kMacro;
        out.param2 = static_cast<std::uint8_t>(o);
      }
      return out;
    }
    case 10:
      out.type = f::kGun;
      out.param1 = static_cast<std::uint8_t>(GetGunKeyIndex());
      out.param2 = 0;
      return out;
    case 11: (void)TakeRow(ShortcutKeyTable, GetComboKeyIndex(), &out); return out;
    // Function 0 and unknown ids restore the key's default.
    default: return defaultRecord;
  }
}
