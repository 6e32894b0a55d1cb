#pragma once
// The text of a key assignment as the keyboard and the mouse show it on their pages, by the
// rules both follow; the few where they differ are options. UI thread.

#include "device/ProfileRecords.h"
#include "platform/ui/CDuiString.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct KeyTextRules {
  // The keyboard names its macro keys as it names its special keys.
  bool macroKeysAsSpecial = false;
  // The mouse names its gun keys.
  bool gunKeys = false;
  // Shown for a function type no rule knows; none when null.
  const wchar_t* noRuleText = nullptr;
};

// The language text of a text id.
using KeyTextTranslate = std::function<std::wstring(const wchar_t* id)>;

// The text of an action: a function's name, a macro's name (by index into macroNames), a key's
// name or its combination joined with "+"; nothing when the action has no text.
std::optional<std::wstring> KeyAssignmentText(const KeyAction& action, const std::vector<CDuiString>& macroNames,
                                              const KeyTextTranslate& translate, const KeyTextRules& rules);
