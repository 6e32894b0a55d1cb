#pragma once
// Lays out and draws text with pango in a rectangle, with the DrawText format flags: alignment,
// single line, word break, end ellipsis, rectangle calculation. UI thread.

#include "platform/ui/render/HtmlText.h"
#include "platform/ui/render/RenderContext.h"
#include "platform/ui/render/RenderTypes.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace corvane::render {

class TextLayout {
public:
  // Longer text is cut to this many characters.
  static constexpr std::size_t kMaxLength = 16384;

  // Draws text in rc; with DT_CALCRECT it only sets rc's right and bottom to the text's extent.
  // Returns the number of pixel rows the text takes (0 for nothing drawn).
  static int Draw(RenderContext& context, RECT& rc, std::wstring_view text, DWORD argb, const FontChoice& font,
                  UINT style);
  // Plain texts drawn again are composited from their glyph coverage, made once per layout.
  struct Counters {
    std::size_t coveragesMade = 0;
    std::size_t coverageDraws = 0;
  };
  static Counters ThreadCounters();

  static int DrawRuns(RenderContext& context, RECT& rc, const std::vector<HtmlRun>& runs, DWORD argb,
                      const FontChoice& font, UINT style);
};

}  // namespace corvane::render
