#pragma once
// One font file beside the program, installed from memory as a font private to this process.
// UI thread.

#include "platform/os/Win32Types.h"

#include <string>

class CPrivateFont {
public:
  CPrivateFont();
  ~CPrivateFont() = default;
  CPrivateFont(const CPrivateFont&) = delete;
  CPrivateFont& operator=(const CPrivateFont&) = delete;

  // True when the file (relative to the program's folder) was read whole and installed.
  bool Load(const std::wstring& relativeName);
  // Removes the installed font; nothing when none was installed.
  void Remove();
  bool IsLoaded() const { return m_font != nullptr; }

private:
  // The program's folder with its separator; a growing string, so a deep install folder cannot
  // overflow it.
  std::wstring m_path;
  HANDLE m_font = nullptr;
};
