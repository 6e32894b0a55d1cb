#pragma once
// What an install leaves in the user's registry store: the program's settings key, which the
// language choice is saved under, and its uninstall entry with the version of this build, which
// the update check asks about. Made at start where missing; what is there is never changed.
// Start-up code, UI thread.

inline constexpr const wchar_t* kSettingsKeyPath = L"SOFTWARE\\Q204-1";
inline constexpr const wchar_t* kUninstallKeyPath = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Q204-1";
inline constexpr const wchar_t* kDisplayVersionValue = L"DisplayVersion";

// False when the store could not be read or written; the program runs on without the entries.
bool EnsureInstalledEntries();
