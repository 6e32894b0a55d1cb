/*
 * Splits marked-up text into runs of one style each, in a single pass from left to right. Parser
 * keeps a stack of open tags, each entry holding the whole style in force inside it, so closing a
 * tag is just a pop. Malformed or unknown tags do not fail the parse but stay in the text as
 * characters. A Parser serves one text, since Run moves its result out.
 */
#include "platform/ui/render/HtmlText.h"

#include <cwctype>

namespace corvane::render {
namespace {

enum class TagKind { Bold, Italic, Underline, Colour, Font, Link };

struct Frame {
  TagKind kind;
  HtmlRun style;
};

// Names match exactly and in lower case. The line break tag is missing here because it opens
// nothing; Tag handles it.
std::optional<TagKind> KindOf(std::wstring_view name) {
  if (name == L"b") return TagKind::Bold;
  if (name == L"i") return TagKind::Italic;
  if (name == L"u") return TagKind::Underline;
  if (name == L"c") return TagKind::Colour;
  if (name == L"f") return TagKind::Font;
  if (name == L"a") return TagKind::Link;
  return std::nullopt;
}

std::wstring_view Trim(std::wstring_view s) {
  while (!s.empty() && std::iswspace(s.front())) s.remove_prefix(1);
  while (!s.empty() && std::iswspace(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<DWORD> ParseColour(std::wstring_view s) {
  s = Trim(s);
  if (!s.empty() && s.front() == L'#') s.remove_prefix(1);
  if (s.size() != 6 && s.size() != 8) return std::nullopt;
  DWORD value = 0;
  for (wchar_t c : s) {
    if (!std::iswxdigit(c)) return std::nullopt;
    // Each digit shifts in four bits, so #FF8000 gives 0xFF8000, and the six-digit form then
    // becomes opaque 0xFFFF8000.
    value = (value << 4) | static_cast<DWORD>(std::iswdigit(c) ? c - L'0' : (std::towlower(c) - L'a' + 10));
  }
  return s.size() == 6 ? (value | 0xFF000000u) : value;
}

std::optional<int> ParseFontIndex(std::wstring_view s) {
  s = Trim(s);
  // Six digits at most, so the value cannot overflow an int.
  if (s.empty() || s.size() > 6) return std::nullopt;
  int value = 0;
  for (wchar_t c : s) {
    if (c < L'0' || c > L'9') return std::nullopt;
    value = value * 10 + (c - L'0');
  }
  return value;
}

class Parser {
public:
  std::vector<HtmlRun> Run(std::wstring_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
      if (text[pos] == L'<') {
        std::size_t close = text.find(L'>', pos + 1);
        if (close != std::wstring_view::npos && Tag(text.substr(pos + 1, close - pos - 1))) {
          pos = close + 1;
          continue;
        }
      }
      // After a rejected tag only the bracket becomes text and the scan goes on right behind it.
      // In "<x<b>" the first two characters stay text and the bold tag is still found.
      Append(std::wstring_view(&text[pos], 1));
      ++pos;
    }
    return std::move(m_runs);
  }

private:
  const HtmlRun& Current() const { return m_stack.empty() ? m_base : m_stack.back().style; }

  void Append(std::wstring_view s) {
    const HtmlRun& style = Current();
    // A run starts only when text arrives, so a tag pair with nothing inside leaves no empty run.
    if (m_runs.empty() || !m_openRun) {
      HtmlRun run = style;
      run.text.clear();
      m_runs.push_back(std::move(run));
      m_openRun = true;
    }
    m_runs.back().text.append(s);
  }

  // True when the tag was markup; false leaves it to be drawn as text.
  bool Tag(std::wstring_view tag) {
    if (tag == L"n") {
      Append(L"\n");
      return true;
    }
    if (!tag.empty() && tag.front() == L'/') {
      auto kind = KindOf(Trim(tag.substr(1)));
      // Only the innermost open tag can be closed: in "<b><i>x</b>" the closing tag stays as text.
      if (!kind || m_stack.empty() || m_stack.back().kind != *kind) return false;
      m_stack.pop_back();
      m_openRun = false;
      return true;
    }
    std::size_t space = tag.find(L' ');
    std::wstring_view name = tag.substr(0, space);
    std::wstring_view arg = space == std::wstring_view::npos ? std::wstring_view{} : tag.substr(space + 1);
    auto kind = KindOf(name);
    if (!kind || m_stack.size() >= HtmlText::kMaxDepth) return false;
    // A copy, because the push below may move the frames Current refers to. It carries the outer
    // style inward, so italic inside bold is both.
    HtmlRun style = Current();
    style.text.clear();
    switch (*kind) {
      case TagKind::Bold: style.bold = true; break;
      case TagKind::Italic: style.italic = true; break;
      case TagKind::Underline: style.underline = true; break;
      case TagKind::Link: style.link = true; break;
      case TagKind::Colour: {
        auto colour = ParseColour(arg);
        if (!colour) return false;
        style.colour = colour;
        break;
      }
      case TagKind::Font: {
        auto font = ParseFontIndex(arg);
        if (!font) return false;
        style.font = font;
        break;
      }
    }
    // Bold, italic and underline take no argument. Like the other refusals this comes before the
    // push, so a refused tag leaves the state untouched.
    if ((*kind == TagKind::Bold || *kind == TagKind::Italic || *kind == TagKind::Underline) && !Trim(arg).empty()) {
      return false;
    }
    m_stack.push_back(Frame{*kind, std::move(style)});
    m_openRun = false;
    return true;
  }

  HtmlRun m_base;
  std::vector<Frame> m_stack;
  std::vector<HtmlRun> m_runs;
  // True while the last run may take more text; opening or closing a tag clears it.
  bool m_openRun = false;
};

}  // namespace

std::vector<HtmlRun> HtmlText::Parse(std::wstring_view text) {
  // The cut may fall inside a tag, whose beginning then shows as text.
  if (text.size() > kMaxLength) text = text.substr(0, kMaxLength);
  return Parser().Run(text);
}

}  // namespace corvane::render
