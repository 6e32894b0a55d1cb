/*
 * Checks how HtmlText::Parse splits marked-up text into styled runs, and how
 * CRenderEngine::DrawHtmlText draws or measures them. The parser tests look at the text and style
 * of the runs, including markup that is not accepted and so remains as text. The drawing tests set
 * a font lookup or a link colour on the context before the call, then search for pixels of a pure
 * colour or compare measured rectangles.
 */
#include "platform/ui/render/HtmlText.h"

#include "platform/ui/render/CRenderEngine.h"
#include "tests/platform/ui/render/RenderTestSupport.h"

#include <gtest/gtest.h>

namespace corvane::render {
namespace {

using namespace corvane::render::testing;

// Drops the styles and joins the text, so a comparison does not depend on where the parser splits
// the runs.
std::wstring Joined(const std::vector<HtmlRun>& runs) {
  std::wstring all;
  for (const HtmlRun& run : runs) all += run.text;
  return all;
}

TEST(HtmlText, MalformedMarkupIsText) {
  struct Row {
    const char* name;
    const wchar_t* input;
    const wchar_t* text;
  };
  // A tag that is not accepted opens nothing, so its closing tag stays as text too. In the crossed
  // case </b> arrives while <i> is innermost and is kept as text; </i> then matches and
  // disappears, leaving x</b>.
  const Row rows[] = {
      {"unclosed angle", L"a <b text", L"a <b text"},
      {"unknown tag", L"<blink>x</blink>", L"<blink>x</blink>"},
      {"close without open", L"x</b>y", L"x</b>y"},
      {"crossed closes", L"<b><i>x</b></i>", L"x</b>"},
      {"bad colour", L"<c #GG0000>x</c>", L"<c #GG0000>x</c>"},
      {"colour without value", L"<c>x</c>", L"<c>x</c>"},
      {"bad font index", L"<f one>x</f>", L"<f one>x</f>"},
      {"bold with argument", L"<b 3>x</b>", L"<b 3>x</b>"},
      {"lone angles", L"1 < 2 > 0", L"1 < 2 > 0"},
      {"empty tag", L"<>", L"<>"},
      {"new line", L"a<n>b", L"a\nb"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Joined(HtmlText::Parse(row.input)), row.text);
  }
}

TEST(HtmlText, TagsNestAndClose) {
  auto runs = HtmlText::Parse(L"plain <b>bold <i>both</i></b> <c #FF0000>red</c> <f 3>font</f> <a>link</a> <u>u</u>");
  // Finds the first run whose text matches exactly, so "bold " needs its trailing space. The
  // pointer refers into runs and is null when there is no match, hence the ASSERT_NE before each
  // first use.
  auto find = [&](const wchar_t* text) -> const HtmlRun* {
    for (const HtmlRun& run : runs) {
      if (run.text == text) return &run;
    }
    return nullptr;
  };
  ASSERT_NE(find(L"bold "), nullptr);
  EXPECT_TRUE(find(L"bold ")->bold);
  EXPECT_FALSE(find(L"bold ")->italic);
  ASSERT_NE(find(L"both"), nullptr);
  EXPECT_TRUE(find(L"both")->bold && find(L"both")->italic);
  ASSERT_NE(find(L"red"), nullptr);
  // Six hex digits become an opaque colour with 0xFF on top. The fallback 0 differs from it, so a
  // missing colour fails the check.
  EXPECT_EQ(find(L"red")->colour.value_or(0), 0xFFFF0000u);
  ASSERT_NE(find(L"font"), nullptr);
  EXPECT_EQ(find(L"font")->font.value_or(-1), 3);
  ASSERT_NE(find(L"link"), nullptr);
  EXPECT_TRUE(find(L"link")->link);
  ASSERT_NE(find(L"u"), nullptr);
  EXPECT_TRUE(find(L"u")->underline);
  EXPECT_FALSE(runs.front().bold);
}

TEST(HtmlText, NestingLimit) {
  std::wstring atLimit;
  // Fills the nesting up to the limit with tags that are still accepted. One more tag is then kept
  // as text instead of being opened.
  for (std::size_t i = 0; i < HtmlText::kMaxDepth; ++i) atLimit += L"<b>";
  EXPECT_EQ(Joined(HtmlText::Parse(atLimit + L"x")), L"x");
  EXPECT_EQ(Joined(HtmlText::Parse(atLimit + L"<i>x")), L"<i>x");
  // Ten characters over the length limit are dropped, and the rest arrives as a single run.
  EXPECT_EQ(HtmlText::Parse(std::wstring(HtmlText::kMaxLength + 10, L'z')).front().text.size(), HtmlText::kMaxLength);
}

TEST(HtmlText, DrawsColouredRunsAndFontsFromTheContext) {
  Canvas canvas(300, 60);
  FontChoice font;
  font.size = 18;
  // Only index 2 is known, at twice the base size of 18. Index 7 gets no font, and its run must
  // measure the same as plain text in the base font.
  canvas.context->SetFontLookup([](int index) -> std::optional<FontChoice> {
    if (index != 2) return std::nullopt;
    FontChoice big;
    big.size = 36;
    return big;
  });
  RECT left{0, 0, 150, 60};
  // White is passed as the text colour, so a pure green pixel can only come from the tag.
  CRenderEngine::DrawHtmlText(canvas.Dc(), left, L"<c #00FF00>green</c>", kWhite, font, DT_SINGLELINE | DT_VCENTER);
  bool sawGreen = false;
  for (LONG y = 0; y < 60 && !sawGreen; ++y) {
    for (LONG x = 0; x < 150 && !sawGreen; ++x) sawGreen = canvas.At(x, y) == kGreen;
  }
  EXPECT_TRUE(sawGreen);

  // DT_CALCRECT overwrites the rectangle, so each measurement needs its own.
  RECT small{0, 0, 300, 60};
  RECT big{0, 0, 300, 60};
  RECT unknown{0, 0, 300, 60};
  CRenderEngine::DrawHtmlText(canvas.Dc(), small, L"size", kWhite, font, DT_SINGLELINE | DT_CALCRECT);
  CRenderEngine::DrawHtmlText(canvas.Dc(), big, L"<f 2>size</f>", kWhite, font, DT_SINGLELINE | DT_CALCRECT);
  CRenderEngine::DrawHtmlText(canvas.Dc(), unknown, L"<f 7>size</f>", kWhite, font, DT_SINGLELINE | DT_CALCRECT);
  EXPECT_GT(RectWidth(big), RectWidth(small) * 3 / 2);
  EXPECT_EQ(RectWidth(unknown), RectWidth(small));

  // <n> breaks the line unless the text is one line.
  RECT two{0, 0, 300, 60};
  RECT one{0, 0, 300, 60};
  CRenderEngine::DrawHtmlText(canvas.Dc(), two, L"a<n>b", kWhite, font, DT_CALCRECT);
  CRenderEngine::DrawHtmlText(canvas.Dc(), one, L"a<n>b", kWhite, font, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_GT(RectHeight(two), RectHeight(one) * 3 / 2);
}

TEST(HtmlText, LinksUseTheContextColour) {
  Canvas canvas(200, 40);
  canvas.context->SetLinkColor(kBlue);
  FontChoice font;
  font.size = 20;
  RECT rc{0, 0, 200, 40};
  // The text colour is white again, so blue ink shows that the link took its colour from the
  // context.
  CRenderEngine::DrawHtmlText(canvas.Dc(), rc, L"<a>help</a>", kWhite, font, DT_SINGLELINE);
  bool sawBlue = false;
  for (LONG y = 0; y < 40 && !sawBlue; ++y) {
    for (LONG x = 0; x < 200 && !sawBlue; ++x) sawBlue = canvas.At(x, y) == kBlue;
  }
  EXPECT_TRUE(sawBlue);
}

}  // namespace
}  // namespace corvane::render
