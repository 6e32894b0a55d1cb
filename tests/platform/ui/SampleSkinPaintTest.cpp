// The sample window drawn headless: a snapshot PNG checked at known points, and the controls'
// states (hot, selected, disabled, focused) showing in the window's own target.

#include "platform/ui/CComboUI.h"
#include "platform/ui/CListUI.h"
#include "platform/ui/UiTestDriver.h"
#include "platform/ui/render/CRenderEngine.h"
#include "tests/platform/ui/SampleSkin.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace corvane::ui {
namespace {

using sample::kAccent;

struct Png {
  cairo_surface_t* surface = nullptr;
  ~Png() {
    if (surface) cairo_surface_destroy(surface);
  }
  bool Ok() const { return surface && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
  // Opaque pixels only (the window is opaque), as 0xAARRGGBB.
  DWORD At(int x, int y) const {
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
  }
};

using PixelAt = std::function<DWORD(int, int)>;

int CountPixels(const PixelAt& at, const RECT& rc, const std::function<bool(DWORD)>& match) {
  int n = 0;
  for (int y = rc.top; y < rc.bottom; ++y) {
    for (int x = rc.left; x < rc.right; ++x) n += match(at(x, y)) ? 1 : 0;
  }
  return n;
}

bool Whitish(DWORD c) { return ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) > 200 && (c & 0xFF) > 200; }
bool Darkish(DWORD c) { return ((c >> 16) & 0xFF) < 80 && ((c >> 8) & 0xFF) < 80 && (c & 0xFF) < 80; }

class SampleSkinPaintTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(sample::WriteImages(skin.Path()));
    ASSERT_TRUE(ui.BuildSkin(sample::SkinXml(), sample::kSize, &callback));
    sample::SelectDefaults(ui.Manager());
  }
  RECT PosOf(const wchar_t* name) {
    CControlUI* c = ui.Find(name);
    EXPECT_NE(nullptr, c) << name;
    return c ? c->GetPos() : RECT{};
  }
  PixelAt Live() {
    const auto* target = ui.Manager().GetRenderTarget();
    return [target](int x, int y) { return target ? target->Pixel(x, y) : 0u; };
  }

  test::SkinFolder skin;
  sample::Callback callback;
  UiTestDriver ui;
};

TEST_F(SampleSkinPaintTest, SnapshotShowsFillsTextImagesAndTheRing) {
  const std::string path = (skin.Path() / "sample.png").string();
  ASSERT_TRUE(ui.Manager().SaveSnapshot(path).IsOk());
  Png png;
  png.surface = cairo_image_surface_create_from_png(path.c_str());
  ASSERT_TRUE(png.Ok());
  ASSERT_EQ(sample::kSize.cx, cairo_image_surface_get_width(png.surface));
  ASSERT_EQ(sample::kSize.cy, cairo_image_surface_get_height(png.surface));
  const PixelAt at = [&](int x, int y) { return png.At(x, y); };

  // The ground, a filled button and its text.
  EXPECT_EQ(sample::kGround, at(2, 2));
  const RECT ok = PosOf(L"ok");
  EXPECT_EQ(kAccent, at(ok.left + 3, ok.top + 3));
  EXPECT_GT(CountPixels(at, ok, Whitish), 10);
  // The image lands at its dest and nowhere else in the button.
  const RECT icon = PosOf(L"icon");
  EXPECT_EQ(sample::kMark, at(icon.left + 20, icon.top + 14));
  EXPECT_EQ(sample::kMark, at(icon.left + 12, icon.top + 6));
  EXPECT_EQ(0xFF33373Fu, at(icon.left + 11, icon.top + 14));
  EXPECT_EQ(0xFF33373Fu, at(icon.left + 20, icon.top + 22));
  // The selected option and the other one of its group.
  EXPECT_EQ(sample::kSelected, at(PosOf(L"opt1").left + 2, PosOf(L"opt1").top + 2));
  EXPECT_EQ(0xFF33373Fu, at(PosOf(L"opt2").left + 2, PosOf(L"opt2").top + 2));
  // The slider is filled up to its value.
  const RECT slider = PosOf(L"slider");
  const int mid = (slider.top + slider.bottom) / 2;
  EXPECT_EQ(kAccent, at(slider.left + 2, mid));
  EXPECT_EQ(0xFF444850u, at(slider.right - 2, mid));
  // The ring sweeps three quarters clockwise from six o'clock: the top is swept, the lower
  // right quarter is not, the middle shows the ground.
  const RECT ring = PosOf(L"ring");
  const int cx = (ring.left + ring.right) / 2;
  const int cy = (ring.top + ring.bottom) / 2;
  EXPECT_EQ(sample::kRingFore, at(cx, ring.top + 4));
  EXPECT_EQ(0xFF444850u, at(cx + 20, cy + 20));
  EXPECT_EQ(sample::kGround, at(cx, cy));
  // Texts of the combo, the list rows and the label.
  EXPECT_GT(CountPixels(at, PosOf(L"combo"), Whitish), 10);
  EXPECT_GT(CountPixels(at, PosOf(L"row1"), Whitish), 10);
  EXPECT_GT(CountPixels(at, PosOf(L"caption"), Whitish), 10);
}

TEST_F(SampleSkinPaintTest, StatesRepaintInTheWindowTarget) {
  ui.RunUntilIdle();
  const PixelAt at = Live();
  const RECT ok = PosOf(L"ok");
  ASSERT_EQ(kAccent, at(ok.left + 3, ok.top + 3));

  ASSERT_TRUE(ui.HoverOver(L"ok"));
  EXPECT_EQ(0xFF5A9DFFu, at(ok.left + 3, ok.top + 3));
  ASSERT_TRUE(ui.HoverOver(L"caption"));
  EXPECT_EQ(kAccent, at(ok.left + 3, ok.top + 3));

  // Choosing the other option moves the selected colour.
  ASSERT_TRUE(ui.Click(L"opt2"));
  EXPECT_EQ(0xFF33373Fu, at(PosOf(L"opt1").left + 2, PosOf(L"opt1").top + 2));
  EXPECT_EQ(sample::kSelected, at(PosOf(L"opt2").left + 2, PosOf(L"opt2").top + 2));

  ASSERT_TRUE(ui.SelectRow(L"list", 1));
  EXPECT_EQ(kAccent, at(PosOf(L"row1").left + 1, PosOf(L"row1").top + 1));
  EXPECT_EQ(0xFF272A31u, at(PosOf(L"row0").left + 1, PosOf(L"row0").top + 1));

  // The disabled button draws its text in the disabled colour only.
  const RECT off = PosOf(L"off");
  EXPECT_EQ(0, CountPixels(at, off, Whitish));
  EXPECT_GT(CountPixels(at, off, [](DWORD c) { return ((c >> 16) & 0xFF) > 80; }), 5);
}

TEST_F(SampleSkinPaintTest, EditShowsItsHintThenTypedTextAndCaret) {
  ui.RunUntilIdle();
  const PixelAt at = Live();
  const RECT edit = PosOf(L"edit");
  EXPECT_EQ(0, CountPixels(at, edit, Darkish));
  EXPECT_GT(CountPixels(at, edit, [](DWORD c) { return !Whitish(c); }), 5);  // the grey hint

  ASSERT_TRUE(ui.Type(L"edit", L"abc"));
  EXPECT_EQ(L"abc", ui.Find(L"edit")->GetText().Str());
  const int typed = CountPixels(at, edit, Darkish);
  EXPECT_GT(typed, 10);
  ASSERT_TRUE(ui.Type(L"edit", L"defgh"));
  EXPECT_GT(CountPixels(at, edit, Darkish), typed);
}

TEST_F(SampleSkinPaintTest, InvalidationIsCoalescedIntoOnePaintOfTheUnion) {
  ui.RunUntilIdle();
  ui.Find(L"ok")->Invalidate();
  ui.Find(L"opt2")->Invalidate();
  EXPECT_TRUE(ui.Manager().IsPaintPending());
  const RECT expected{PosOf(L"ok").left, PosOf(L"ok").top, PosOf(L"opt2").right, PosOf(L"opt2").bottom};
  EXPECT_TRUE(RectEquals(expected, ui.Manager().GetInvalidRect()));
  // Paint outside the invalid part is left as it was.
  auto* target = const_cast<corvane::render::RenderTarget*>(ui.Manager().GetRenderTarget());
  ASSERT_NE(nullptr, target);
  const RECT slider = PosOf(L"slider");
  CRenderEngine::DrawColor(ui.Manager().GetPaintDC(), slider, 0xFF00FF00u);
  EXPECT_EQ(1u, ui.RunUntilIdle());
  EXPECT_FALSE(ui.Manager().IsPaintPending());
  EXPECT_EQ(0xFF00FF00u, target->Pixel(slider.left + 2, slider.top + 2));
  EXPECT_EQ(kAccent, target->Pixel(PosOf(L"ok").left + 3, PosOf(L"ok").top + 3));
}

TEST(SampleSkinSnapshotTest, SnapshotOfAnEmptyWindowFailsCleanly) {
  test::SkinFolder skin;
  UiTestDriver empty;
  ASSERT_TRUE(empty.BuildSkin(L"<VerticalLayout/>", SIZE{0, 0}));
  EXPECT_FALSE(empty.Manager().SaveSnapshot((skin.Path() / "none.png").string()).IsOk());
  EXPECT_FALSE(std::filesystem::exists(skin.Path() / "none.png"));
}

}  // namespace
}  // namespace corvane::ui

namespace corvane::ui {
namespace {

TEST_F(SampleSkinPaintTest, AnOpenComboDrawsItsRowsOverTheWindowAndTakesTheirClicks) {
  ui.RunUntilIdle();
  const PixelAt at = Live();
  const RECT combo = PosOf(L"combo");
  auto* box = static_cast<CComboUI*>(ui.Find(L"combo")->GetInterface(L"Combo"));
  ASSERT_NE(nullptr, box);
  // Below the combo lies the slider's neighbour, the list, before the combo opens.
  const POINT second{(combo.left + combo.right) / 2, combo.bottom + 24 + 12};
  EXPECT_EQ(0xFF272A31u, at(combo.right - 2, second.y));
  ASSERT_TRUE(ui.Click(L"combo"));
  ASSERT_TRUE(box->IsDropped());
  const RECT drop = box->GetDropRect();
  EXPECT_EQ(combo.bottom, drop.top);
  EXPECT_EQ(combo.bottom + 48, drop.bottom);
  EXPECT_EQ(0xFF33373Fu, at(combo.right - 2, second.y));  // the open list's ground
  EXPECT_GT(CountPixels(at, RECT{drop.left, drop.top + 24, drop.right, drop.bottom}, Whitish), 10);

  ui.ClearNotifications();
  ASSERT_TRUE(ui.ClickAt(second));
  EXPECT_EQ((std::vector<std::wstring>{L"itemselect"}), ui.NotificationTypes(L"combo"));
  EXPECT_FALSE(box->IsDropped());
  EXPECT_EQ(1, box->GetCurSel());
  EXPECT_EQ(L"Beta", box->GetText().Str());
  EXPECT_EQ(ui.Find(L"combo"), ui.Manager().GetFocus());
  EXPECT_EQ(0xFF272A31u, at(combo.right - 2, second.y));  // closed again, the list shows
}

}  // namespace
}  // namespace corvane::ui
