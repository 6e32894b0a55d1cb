#pragma once
// Image descriptions of the skins: a bare file name (no quote in it), or space-separated
// key='value' pairs with case-sensitive keys: file or res, restype, dest, source and corner (four
// decimal numbers, one separator character each), mask (hex colour, "#" or "0x" optional; six
// digits are opaque), fade (0 to 255), and the flags hole, xtiled, ytiled and hsl ("true" in any
// case; a flag written alone also means true). Unknown keys and empty values are ignored; a
// pair without '=' or quotes, or whose closing quote is followed by anything but a space, ends
// the description.

#include "platform/os/Win32Types.h"
#include "platform/os/WinUserTypes.h"

#include <string>
#include <string_view>

namespace corvane::render {

// The parsed form of one description; GetDrawInfo hands out cached copies.
struct TDrawInfo {
  std::wstring drawString;
  std::wstring imageName;
  std::wstring resType;
  bool hasDest = false;
  RECT dest{0, 0, 0, 0};    // relative to the item rectangle, in skin units
  RECT source{0, 0, 0, 0};  // in picture pixels; all zero means the whole picture
  RECT corner{0, 0, 0, 0};  // insets kept unscaled by stretching, in skin units
  DWORD mask = 0;           // 0xAARRGGBB; pixels of its colour become transparent; 0 for none
  int fade = 255;
  bool hole = false;
  bool tiledX = false;
  bool tiledY = false;
  bool hsl = false;
  // The description was cut short by a malformed pair; what came before it still applies.
  bool truncated = false;
};

// Whether a flag written without ='true' counts (the toolkit's reading) or ends the
// description like any other pair without '=' (the image buttons' own reading).
enum class LoneFlags { Accept, Stop };

class ImageDescription {
public:
  // Longer descriptions are not parsed at all (no image name).
  static constexpr std::size_t kMaxLength = 4096;

  // Parses description, then modify on top of it (modify's keys win).
  static TDrawInfo Parse(std::wstring_view description, std::wstring_view modify = {},
                         LoneFlags loneFlags = LoneFlags::Accept);

private:
  static void Apply(TDrawInfo& info, std::wstring_view text, LoneFlags loneFlags);
  static void ApplyPair(TDrawInfo& info, std::wstring_view key, std::wstring_view value);
};

}  // namespace corvane::render
