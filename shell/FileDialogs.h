#pragma once
// The program's open and save dialogs: the desktop's own through its file-chooser portal, or,
// where the desktop has none, the dialog of our skin. UI thread; modal over the owner.

#include "platform/os/WinUserTypes.h"

#include <functional>
#include <string>

int ShowOpenFileDialog(const wchar_t* filter, HWND owner, std::wstring& path);
int ShowSaveFileDialog(const wchar_t* filter, HWND owner, std::wstring& path);
// filter: pairs of strings, each ending in L'\0', the list ending in an empty string,
// e.g. L"Profile Files(*.json)\0*.json;\0\0". Returns 1 and the path, or 0 on cancel.
using FileDialogAnswer = std::function<int(bool save, const wchar_t* filter, HWND owner, std::wstring& path)>;
void SetFileDialogAnswerForTesting(FileDialogAnswer answer);  // empty restores the desktop's
