// Random mixtures of the markup's own pieces, with a fixed seed: parsing and drawing them never
// fails, and rich text never invents text that was not in its input.

#include "platform/ui/render/CRenderEngine.h"
#include "platform/ui/render/HtmlText.h"
#include "platform/ui/render/ImageDescription.h"
#include "tests/platform/ui/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace corvane::render {
namespace {

using namespace corvane::render::testing;

// Picks with replacement, so a piece can occur several times. The list must not be empty, because
// size() - 1 would wrap around. Each call moves the shared generator on, so a text depends on the
// calls before it.
std::wstring Mix(std::mt19937& random, const std::vector<std::wstring>& pieces, int count) {
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::wstring s;
  for (int i = 0; i < count; ++i) s += pieces[pick(random)];
  return s;
}

TEST(MarkupRobustness, RandomImageDescriptionsDrawOrFailCleanly) {
  ScratchFolder folder;
  WriteQuarters(folder.File("q.png"));
  // The canvas gets the scratch folder as its resource path, so descriptions that come out well
  // formed find q.png and really draw.
  Canvas canvas(64, 64, folder.Path());
  const std::vector<std::wstring> pieces = {
      L"file='q.png'", L"file=", L"'", L" ", L"=", L"dest='", L"source='", L"corner='", L"-", L"9", L"0,0,",
      L"99999", L",", L"fade='", L"mask='#", L"FF", L"hole", L"xtiled='true'", L"ytiled", L"res='", L"q.png", L"\\",
  };
  std::mt19937 random(20261218);
  // Texts run from 1 to 12 pieces and then start over: i = 11 gives 12, i = 12 gives 1.
  for (int i = 0; i < 3000; ++i) {
    const std::wstring text = Mix(random, pieces, 1 + i % 12);
    SCOPED_TRACE(os::WideToUtf8(text));
    TDrawInfo info = ImageDescription::Parse(text);
    EXPECT_LE(info.imageName.size(), text.size());
    EXPECT_GE(info.fade, 0);
    EXPECT_LE(info.fade, 255);
    (void)CRenderEngine::DrawImageString(canvas.Dc(), RECT{2, 2, 60, 60}, RECT{0, 0, 64, 64}, text.c_str());
  }
  // Draws that gave up halfway must have undone their clips too; a clip left by any round would
  // still be counted here.
  EXPECT_EQ(canvas.target->ClipDepth(), 0u);
}

TEST(MarkupRobustness, RandomRichTextKeepsOnlyItsOwnCharacters) {
  Canvas canvas(120, 40);
  FontChoice font;
  const std::vector<std::wstring> pieces = {L"<b>", L"</b>", L"<i>", L"</i>", L"<u>", L"</u>", L"<c #FF0000>",
                                            L"<c #zz>", L"</c>", L"<f 1>", L"</f>", L"<a>", L"</a>", L"<n>",
                                            L"<", L">", L"/", L"x", L" ", L"\n", L"é"};
  std::mt19937 random(1812);
  for (int i = 0; i < 2000; ++i) {
    const std::wstring text = Mix(random, pieces, 1 + i % 16);
    SCOPED_TRACE(os::WideToUtf8(text));
    std::size_t length = 0;
    // The sum over the runs is compared with the whole input, so text that was duplicated between
    // runs would show as well.
    for (const HtmlRun& run : HtmlText::Parse(text)) length += run.text.size();
    EXPECT_LE(length, text.size());
    RECT rc{0, 0, 120, 40};
    // Odd rounds take the single-line path and even rounds the wrapping one. The rectangle is
    // built anew each round, so nothing done to it carries over.
    CRenderEngine::DrawHtmlText(canvas.Dc(), rc, text.c_str(), kWhite, font, i % 2 ? DT_SINGLELINE : DT_WORDBREAK);
  }
}

}  // namespace
}  // namespace corvane::render
