// Disabled options, check boxes and sliders drawn in the window's own target: the skin's
// disabled picture and text colour where it gives them, else the control's own look faded over
// the black ground.

#include "platform/ui/DisabledLook.h"
#include "platform/ui/UiTestDriver.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

namespace corvane::ui {
namespace {

// Each picture has a colour of its own, so a single pixel tells which one was drawn. The accent
// and the ground repeat values written in the skin below and must change together with them.
constexpr DWORD kNormal = 0xFFFF00FF;
constexpr DWORD kSelected = 0xFF00FF00;
constexpr DWORD kOwnDisabled = 0xFF0000FF;
constexpr DWORD kBar = 0xFFFFFFFF;
constexpr DWORD kThumb = 0xFFFFFF00;
constexpr DWORD kAccent = 0xFF3D8BFD;
constexpr DWORD kGround = 0xFF000000;

const wchar_t* SkinXml() {
  // Pictures fill the left 16 pixels of an option and its text starts at 24, so the two can be
  // sampled apart. The first slider stands at 0, leaving its bar bare; the second stands at 100,
  // so its fill reaches along the bar and its thumb sits at the right end.
  return LR"(<Window size="240,200">
  <Font id="0" name="DejaVu Sans" size="13" default="true"/>
  <VerticalLayout name="row" bkcolor="#FF000000" childpadding="4">
    <Option name="check" height="24" selected="true" align="left" textpadding="24,0,0,0" text="Stage" textcolor="#FFFFFFFF"
            normalimage="file='normal.png' dest='0,0,16,16'" selectedimage="file='selected.png' dest='0,0,16,16'"/>
    <Option name="own" height="24" align="left" textpadding="24,0,0,0" text="Own" textcolor="#FFFFFFFF" disabledtextcolor="#FF808080"
            normalimage="file='normal.png' dest='0,0,16,16'" disabledimage="file='disabled.png' dest='0,0,16,16'"/>
    <Option name="chip" height="24" group="rate" selected="true" selectedbkcolor="#FF3D8BFD"/>
    <CheckBox name="box" height="24" normalimage="file='normal.png' dest='0,0,16,16'" selectedimage="file='selected.png' dest='0,0,16,16'"/>
    <Slider name="bar" height="16" min="0" max="100" value="0" bkimage="file='bar.png'"/>
    <Slider name="fill" height="16" min="0" max="100" value="100" forecolor="#FF3D8BFD" thumbimage="thumb.png" thumbsize="10,16"/>
  </VerticalLayout>
</Window>)";
}

// The alpha of argb is ignored and the picture is always opaque. Its 16 by 16 size equals the dest
// in the skin, so no scaling blurs the sampled pixels.
bool WriteSolidPng(const std::filesystem::path& file, DWORD argb) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  const bool ok = cairo_surface_write_to_png(s, file.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

// src drawn at the disabled fade over dst, both opaque.
DWORD Faded(DWORD src, DWORD dst) {
  DWORD out = 0xFF000000u;
  for (int shift : {16, 8, 0}) {
    const int s = static_cast<int>((src >> shift) & 0xFF);
    const int d = static_cast<int>((dst >> shift) & 0xFF);
    // Adding 127 rounds to the nearest value instead of down. White over black gives (255 *
    // kDisabledFade + 127) / 255, which is kDisabledFade itself in each colour channel.
    out |= static_cast<DWORD>((s * kDisabledFade + d * (255 - kDisabledFade) + 127) / 255) << shift;
  }
  return out;
}

// Equal but for rounding in the blend.
bool Near(DWORD a, DWORD b) {
  for (int shift : {24, 16, 8, 0}) {
    // The casts come before the subtraction because unsigned values would wrap below zero.
    // Channels 0x7F and 0x81 still pass; a difference of 3 in one channel, alpha included, fails.
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2) return false;
  }
  return true;
}

int MaxChannel(DWORD c) { return std::max({(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF}); }

class DisabledLookTest : public ::testing::Test {
protected:
  void SetUp() override {
    const std::pair<const char*, DWORD> images[] = {
        {"normal.png", kNormal}, {"selected.png", kSelected}, {"disabled.png", kOwnDisabled},
        {"bar.png", kBar},       {"thumb.png", kThumb},
    };
    // The pictures are on disk before the skin that names them is built, and the idle run
    // afterwards lets the first paint finish before a test reads pixels.
    for (const auto& [file, color] : images) ASSERT_TRUE(WriteSolidPng(skin.Path() / file, color)) << file;
    ASSERT_TRUE(ui.BuildSkin(SkinXml(), SIZE{240, 200}));
    ui.RunUntilIdle();
  }
  DWORD At(int x, int y) {
    const auto* target = ui.Manager().GetRenderTarget();
    // Without a target the answer is 0, whose alpha differs from that of the opaque colours
    // expected here, so a missing target fails the checks.
    return target ? target->Pixel(x, y) : 0u;
  }
  RECT PosOf(const wchar_t* name) {
    CControlUI* c = ui.Find(name);
    EXPECT_NE(nullptr, c) << name;
    // An unknown name marks the test as failed but lets it go on with an empty rectangle instead
    // of a null pointer.
    return c ? c->GetPos() : RECT{};
  }
  // The picture's corner of a control.
  DWORD Corner(const wchar_t* name) { return At(PosOf(name).left + 8, PosOf(name).top + 8); }
  // The brightest channel of the text part of an option.
  int Brightest(const wchar_t* name) {
    const RECT rc = PosOf(name);
    int most = 0;
    for (int y = rc.top; y < rc.bottom; ++y) {
      // Starts at the text padding of 24, so a bright picture at the left cannot be taken for
      // text.
      for (int x = rc.left + 24; x < rc.right; ++x) most = std::max(most, MaxChannel(At(x, y)));
    }
    return most;
  }
  void EnableRow(bool on) {
    // Only the row is switched; the controls inside must pick up the disabled state from it.
    // Pixels read before the idle run would still show the old look.
    ui.Find(L"row")->SetEnabled(on);
    ui.RunUntilIdle();
  }

  test::SkinFolder skin;
  UiTestDriver ui;
};

TEST_F(DisabledLookTest, OptionsAndCheckBoxesShowTheirStateFadedOrTheSkinsDisabledLook) {
  const RECT chip = PosOf(L"chip");
  // These checks on the enabled look make sure that the sampled points really lie on the picture
  // or fill, without which the faded values would prove little.
  ASSERT_EQ(kSelected, Corner(L"check"));
  ASSERT_EQ(kNormal, Corner(L"own"));
  ASSERT_EQ(kNormal, Corner(L"box"));
  ASSERT_EQ(kAccent, At(chip.left + 4, chip.top + 4));
  ASSERT_GT(Brightest(L"check"), 240);

  EnableRow(false);
  struct Case {
    const char* name;
    DWORD shown;
    DWORD expected;
  };
  // The pixels are read while this table is being filled, so the row has to be disabled and
  // repainted before it.
  const Case cases[] = {
      {"a selected option keeps its selected picture, faded", Corner(L"check"), Faded(kSelected, kGround)},
      {"the skin's disabled picture is drawn as it is", Corner(L"own"), kOwnDisabled},
      {"a check box's picture is faded", Corner(L"box"), Faded(kNormal, kGround)},
      {"the selected ground is faded", At(chip.left + 4, chip.top + 4), Faded(kAccent, kGround)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Near(c.expected, c.shown)) << std::hex << c.shown << " for " << c.expected;
  }
  // Text: faded white without a disabled colour, the skin's grey with one.
  const int faded = Brightest(L"check");
  EXPECT_GT(faded, 40);
  // White faded over black is the brightest the text can get; smoothed glyph edges only come out
  // darker. The lower bound above shows that text was drawn at all.
  EXPECT_LE(faded, Faded(kBar, kGround) & 0xFF);
  // The skin's grey is 0x80 per channel and must not be faded a second time, which would push it
  // below this bound.
  EXPECT_GT(Brightest(L"own"), 0x70);
  EXPECT_LE(Brightest(L"own"), 0x80);

  EnableRow(true);
  EXPECT_EQ(kSelected, Corner(L"check"));
  EXPECT_EQ(kAccent, At(chip.left + 4, chip.top + 4));
}

TEST_F(DisabledLookTest, ASliderShowsItsBarFillAndThumbFaded) {
  const RECT bar = PosOf(L"bar");
  const RECT fill = PosOf(L"fill");
  const int barMid = (bar.top + bar.bottom) / 2;
  const int fillMid = (fill.top + fill.bottom) / 2;
  ASSERT_EQ(kBar, At(bar.right - 20, barMid));
  ASSERT_EQ(kAccent, At(fill.left + 4, fillMid));
  // The thumb is 10 wide and ends at the right edge, so 5 pixels in is its middle.
  ASSERT_EQ(kThumb, At(fill.right - 5, fillMid));

  EnableRow(false);
  const DWORD fadedFill = Faded(kAccent, kGround);
  EXPECT_TRUE(Near(Faded(kBar, kGround), At(bar.right - 20, barMid))) << std::hex << At(bar.right - 20, barMid);
  EXPECT_TRUE(Near(fadedFill, At(fill.left + 4, fillMid))) << std::hex << At(fill.left + 4, fillMid);
  // The thumb lies on a fill that is itself already faded, so the expected colour is blended
  // twice: the accent over the ground, then the thumb over that result.
  EXPECT_TRUE(Near(Faded(kThumb, fadedFill), At(fill.right - 5, fillMid))) << std::hex << At(fill.right - 5, fillMid);

  // The slider's own switch works the same as its row's.
  EnableRow(true);
  // Only this slider is switched off, so the other one must keep its full colour in the same
  // repaint.
  ui.Find(L"fill")->SetEnabled(false);
  ui.RunUntilIdle();
  EXPECT_TRUE(Near(fadedFill, At(fill.left + 4, fillMid)));
  EXPECT_EQ(kBar, At(bar.right - 20, barMid));
}

TEST(DisabledLook, ColoursFadeTheirAlphaAndTextWithoutAlphaCountsAsOpaque) {
  struct Row {
    const char* name;
    DWORD (*fade)(DWORD);
    DWORD in;
    DWORD out;
  };
  // An opaque alpha of 255 scaled by kDisabledFade / 255 is just kDisabledFade, moved here to the
  // top byte.
  const DWORD full = static_cast<DWORD>(kDisabledFade) << 24;
  // Fading touches the top byte alone and keeps the colour bits. A fill scales the alpha it has,
  // rounding down, so 0x80 becomes 128 * kDisabledFade / 255 and 0 stays 0. Text with alpha 0 is
  // first taken as 255 and ends up like opaque text.
  const Row rows[] = {
      {"a fill without alpha stays invisible", &DimmedColor, 0x00123456u, 0x00123456u},
      {"an opaque fill", &DimmedColor, 0xFF123456u, full | 0x123456u},
      {"a half fill", &DimmedColor, 0x80123456u, (static_cast<DWORD>(0x80 * kDisabledFade / 255) << 24) | 0x123456u},
      {"text without alpha is opaque first", &DimmedTextColor, 0x00FFFFFFu, full | 0xFFFFFFu},
      {"opaque text", &DimmedTextColor, 0xFFE6EAF0u, full | 0xE6EAF0u},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.out, r.fade(r.in));
  }
}

}  // namespace
}  // namespace corvane::ui
