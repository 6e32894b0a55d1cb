#pragma once
// Private-profile (INI) writes. The file is read whole, changed in one line and rewritten
// atomically, so other sections and keys are never lost. Texts are stored as UTF-8. Safe from
// any thread; one lock serialises the read-modify-write of every file.

#include "platform/os/Win32Types.h"

// key null removes the section, value null removes the key. The file name must be absolute and
// its folder must exist. Texts with line breaks, a section with ']' or a key with '=' would
// change the file's structure and are refused with ERROR_INVALID_PARAMETER.
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName);
