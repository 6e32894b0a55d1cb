#pragma once
// The small rich-text markup of the skins: <b>, <i>, <u>, <c #RRGGBB>, <f n>, <a>, each closed by
// its </...>, and <n> for a new line. Anything that is not well-formed markup is plain text.

#include "platform/os/Win32Types.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::render {

struct HtmlRun {
  std::wstring text;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool link = false;
  std::optional<DWORD> colour;  // 0xAARRGGBB
  std::optional<int> font;      // toolkit font index
};

class HtmlText {
public:
  // Deeper nesting is taken as text; longer input is cut.
  static constexpr std::size_t kMaxDepth = 32;
  static constexpr std::size_t kMaxLength = 16384;

  static std::vector<HtmlRun> Parse(std::wstring_view text);
};

}  // namespace corvane::render
