#pragma once
// One line to the debugger output. Safe from any thread; never fails.

#include <string>

void DebugOutput(const wchar_t* text);
void DebugOutput(const std::wstring& text);
