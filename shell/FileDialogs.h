#pragma once
// The standard open and save dialogs. UI thread.

#include "platform/os/Win32Handles.h"

#include <functional>
#include <string>

int ShowOpenFileDialog(const wchar_t* filter, HWND owner, std::wstring& path);
int ShowSaveFileDialog(const wchar_t* filter, HWND owner, std::wstring& path);
// filter: pairs ending in L'\0', list ending in an empty string; returns 1 + path, or 0
using FileDialogAnswer = std::function<int(bool save, const wchar_t* filter, HWND owner, std::wstring& path)>;
void SetFileDialogAnswerForTesting(FileDialogAnswer answer);  // empty restores the desktop's
