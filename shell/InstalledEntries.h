#pragma once
// What an install leaves in the user's registry store: the program's settings key, which the
// language choice is saved under, and its uninstall entry with the version of this build, which
// the update check asks about. Made at start where missing. An entry the program made itself
// carries a mark and follows the build that runs; one without the mark (an installer's) is
// never changed. Start-up code, UI thread.

inline constexpr const wchar_t* kSettingsKeyPath = L"SOFTWARE\\Q204-1";
inline constexpr const wchar_t* kUninstallKeyPath = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Q204-1";
inline constexpr const wchar_t* kDisplayVersionValue = L"DisplayVersion";
// Beside "DisplayVersion" when the program wrote it; its text is kVersionWriterName.
inline constexpr const wchar_t* kVersionWriterValue = L"DisplayVersionWrittenBy";
inline constexpr const wchar_t* kVersionWriterName = L"Corvane";

// False when the store could not be read or written; the program runs on without the entries.
bool EnsureInstalledEntries();
