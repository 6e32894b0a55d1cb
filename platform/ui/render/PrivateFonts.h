#pragma once
// Fonts private to this process: font files (or font bytes, kept in a private temporary file)
// added to fontconfig's application fonts, so every text drawn afterwards can use them. Any
// thread; the text layout picks the change up at its next draw.

#include "platform/os/Win32Types.h"

#include <cstddef>
#include <cstdint>

inline constexpr DWORD FR_PRIVATE = 0x10;
inline constexpr DWORD FR_NOT_ENUM = 0x20;

// Returns the number of fonts added from the file (0 on failure). Only FR_PRIVATE is offered.
int AddFontResourceExW(LPCWSTR fileName, DWORD flags, PVOID reserved);
BOOL RemoveFontResourceExW(LPCWSTR fileName, DWORD flags, PVOID reserved);
// Installs the font bytes; the handle (null on failure) removes them again. numFonts receives
// the number of fonts installed.
HANDLE AddFontMemResourceEx(PVOID fontData, DWORD size, PVOID reserved, DWORD* numFonts);
BOOL RemoveFontMemResourceEx(HANDLE font);

namespace corvane::render {

class PrivateFonts {
public:
  // A font file larger than this is refused.
  static constexpr std::size_t kMaxFontBytes = 64u * 1024u * 1024u;

  // Changes whenever the set of private fonts changes.
  static std::uint64_t Generation();
  // Fonts fontconfig holds as application fonts right now.
  static std::size_t ApplicationFontCount();
};

}  // namespace corvane::render
