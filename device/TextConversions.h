#pragma once
// Conversions between the program's wide text and the narrow text of JSON documents, and the
// splitting of indexed control names and the check of file names read from files. The narrow code page is UTF-8 here, for "OEM" and "ANSI"
// alike, so every name comes back exactly as it was written. Pure functions; any thread.

#include <memory>
#include <string>

// Narrow text up to its first zero, as wide text.
std::wstring DuiStringFromStdString(std::string text);
// Wide text as narrow text; a null text gives an empty one.
std::string WideToOemString(const wchar_t* text);
std::wstring Utf8ToCString(const char* text);
// A zero-terminated narrow copy, or null for a null text.
std::unique_ptr<char[]> WideToAnsiAlloc(const wchar_t* text);
std::unique_ptr<char[]> CStringToOemAlloc(std::wstring text);

// "qorix_DPI_edit_3" gives "qorix_DPI_edit_" and 3. False, with both outputs untouched, when the
// name holds no underscore.
bool SplitNameIndex(std::wstring name, std::wstring& prefix, long& index);

// True for a name that stays inside the folder it is joined to: not empty, not ".", with no
// path separator, no ".." and no zero. Ids read from files name files only through it.
bool IsPlainFileStem(const std::wstring& name);

// Removes every c from the zero-terminated text in place; returns its new terminator.
char* RemoveChar(char* text, char c);
