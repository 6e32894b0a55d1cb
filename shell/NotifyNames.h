#pragma once
// Control names with a trailing number, as the main window's dispatch reads them.

#include "platform/ui/CDuiString.h"

#include <string>

// "key_12" gives "key_" and 12; false for a name without an underscore or number.
bool SplitControlName(const CDuiString& name, std::wstring& prefix, long& index);
// Prefixes compare without case.
bool PrefixIs(const std::wstring& prefix, const wchar_t* expected);
