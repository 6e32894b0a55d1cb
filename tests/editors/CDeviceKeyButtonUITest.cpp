// Key buttons of a device picture: their skin attributes, what they paint for each light and
// mark state, which setters repaint, and the double click. Also the macro record button.

#include "editors/CDeviceKeyButtonUI.h"
#include "editors/CRedioMacroButtonUI.h"
#include "platform/ui/IDialogBuilderCallback.h"
#include "platform/ui/SkinDiagnostics.h"
#include "platform/ui/UiTestDriver.h"
#include "platform/ui/render/RenderTarget.h"
#include "tests/device/JsonTestFolder.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

namespace {

using corvane::ui::SkinDiagnostics;
using corvane::ui::UiTestDriver;

// The opaque black background of the skin, seen wherever the key paints nothing.
constexpr DWORD kGround = 0xFF000000u;
constexpr DWORD kMarkColour = 0xFF00FF00u;  // the picture of the changed-assignment mark
constexpr DWORD kRed = 0x000000FFu;          // 0x00BBGGRR
constexpr DWORD kRedPixel = 0xFFFF0000u;     // as the surface reads it, 0xAARRGGBB

// Creates the two controls under test from their skin tags; null means that the tag does not
// belong to this callback.
class Callback : public IDialogBuilderCallback {
public:
  CControlUI* CreateControl(LPCTSTR tag) override {
    if (std::wcscmp(tag, L"DeviceKeyButton") == 0) return CDeviceKeyButtonUI::CreateControl();
    if (std::wcscmp(tag, L"RedioMacroButton") == 0) return CRedioMacroButtonUI::CreateControl();
    return nullptr;
  }
};

// Paints one opaque colour, so the picture looks the same however far it is stretched. The result
// is kept in a variable because the surface has to be released whether or not the file could be
// written.
bool WriteSquare(const std::filesystem::path& file, double r, double g, double b) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, r, g, b);
  cairo_paint(cr);
  cairo_destroy(cr);
  const bool ok = cairo_surface_write_to_png(s, file.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

// The light picture is white, so a tint shows its colour exactly; the mark covers only the
// key's top-left corner, so light and mark can be told apart.
const wchar_t* const kSkin = LR"(<Window size="200,100">
  <HorizontalLayout name="root" bkcolor="#FF000000">
    <DeviceKeyButton name="key_0" width="40" height="40" LightImage="light.png"
        KEYSETIMAGE="file='mark.png' dest='0,0,10,10'" gmnametextcolor="#FFFFFFFF" normalimage="none.png"/>
    <DeviceKeyButton name="key_1" width="40" height="40" enabled="false"/>
    <RedioMacroButton name="record" width="40" height="40" redioimage="rec.png" text="R"/>
  </HorizontalLayout>
</Window>)";

class CDeviceKeyButtonUITest : public ::testing::Test {
protected:
  // The pictures and the resource path have to be in place before the skin is built, because the
  // skin names its images by file name alone. Diagnostics are cleared first, so that later lines
  // come from this skin.
  void SetUp() override {
    ASSERT_TRUE(WriteSquare(folder.Path("light.png"), 1, 1, 1));
    ASSERT_TRUE(WriteSquare(folder.Path("mark.png"), 0, 1, 0));
    CPaintManagerUI::SetResourcePath(folder.WideFolder().c_str());
    SkinDiagnostics::Clear();
    ASSERT_TRUE(ui.BuildSkin(kSkin, SIZE{200, 100}, &callback));
    key = static_cast<CDeviceKeyButtonUI*>(ui.Find(L"key_0")->GetInterface(L"DeviceKeyButton"));
    ASSERT_NE(nullptr, key);
    // Lets the first paint finish, so each test starts with a drawn surface and no paint pending.
    ui.RunUntilIdle();
  }
  // Takes the offset from the key's top-left corner. Without a surface it returns 0, which matches
  // no expected colour because those are all opaque.
  DWORD PixelOf(POINT offset) {
    const RECT rc = key->GetPos();
    const auto* target = ui.Manager().GetRenderTarget();
    return target ? target->Pixel(rc.left + offset.x, rc.top + offset.y) : 0u;
  }
  void Repaint() {
    // Needed because changing the light colour does not ask for a repaint by itself.
    key->Invalidate();
    ui.RunUntilIdle();
  }

  corvane::device::test::JsonTestFolder folder;
  Callback callback;
  UiTestDriver ui;
  // Points into the control tree built from the skin; the fixture does not delete it.
  CDeviceKeyButtonUI* key = nullptr;
};

TEST_F(CDeviceKeyButtonUITest, ReadsItsImagesInAnyCaseAndHandsOtherAttributesToTheButton) {
  EXPECT_EQ(L"light.png", key->GetLightImage().Str());
  EXPECT_EQ(L"file='mark.png' dest='0,0,10,10'", key->GetKeySetImage().Str());
  EXPECT_EQ(L"none.png", key->GetNormalImage().Str());
  EXPECT_STREQ(L"DeviceKeyButton", key->GetClass());
  // "gmnametextcolor" is known and ignored; nothing in the skin was reported.
  EXPECT_TRUE(SkinDiagnostics::Lines().empty());
  // Proves that the empty list above means something: an attribute nobody knows does get reported.
  key->SetAttribute(L"nosuchattribute", L"1");
  EXPECT_FALSE(SkinDiagnostics::Lines().empty());
}

TEST_F(CDeviceKeyButtonUITest, StartsUnlitUnselectedWithItsMarkHidden) {
  // Red in 0x00BBGGRR order, so a key that is lit before a colour was set would shine red.
  EXPECT_EQ(0xFFu, key->GetColor());
  EXPECT_EQ(200, key->GetLevel());
  EXPECT_EQ(0, key->IsLit());
  EXPECT_EQ(1, key->IsKeySetImageHidden());
  EXPECT_FALSE(key->IsSelected());
}

TEST_F(CDeviceKeyButtonUITest, PaintsTheLightOnlyWhileLitAndTheMarkOnlyWhileShown) {
  struct Row {
    const char* name;
    DWORD colour;
    int level;
    BYTE lit;
    BOOL hide;
    DWORD light;  // expected inside the key, away from the mark
    DWORD mark;   // expected in the mark's corner
  };
  // The light needs both the lit flag and a level above 0, while the mark depends on its hide flag
  // alone. Level 255 gives the exact colour, so the pixels can be compared without tolerance.
  const Row rows[] = {
      {"unlit key shows no light whatever its colour", kRed, 255, 0, 1, kGround, kGround},
      {"lit key is tinted with its colour; the hidden mark stays hidden", kRed, 255, 1, 1, kRedPixel, kRedPixel},
      {"level 0 draws nothing of the light", kRed, 0, 1, 1, kGround, kGround},
      {"shown mark on an unlit key", kRed, 255, 0, 0, kGround, kMarkColour},
      {"mark lies over the light", kRed, 255, 1, 0, kRedPixel, kMarkColour},
      {"white light", 0x00FFFFFFu, 255, 1, 1, 0xFFFFFFFFu, 0xFFFFFFFFu},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    key->SetColor(row.colour, row.level, row.lit);
    key->HideKeySetImage(row.hide);
    Repaint();
    // The mark covers the first 10 pixels in each direction: this point lies well outside it and
    // the next one inside.
    EXPECT_EQ(row.light, PixelOf(POINT{30, 30}));
    EXPECT_EQ(row.mark, PixelOf(POINT{4, 4}));
  }
}

TEST_F(CDeviceKeyButtonUITest, OnlyTheImageSettersAndAChangedHideFlagRepaint) {
  // The flag stays set until a paint has run, so the test starts from a clear one and lets the
  // window go idle after each setter that raises it.
  ASSERT_FALSE(ui.Manager().IsPaintPending());
  key->SetColor(kRed, 255, 1);
  EXPECT_FALSE(ui.Manager().IsPaintPending()) << "the light tick repaints the page";
  key->SetSelected(true);
  EXPECT_TRUE(key->IsSelected());
  EXPECT_FALSE(ui.Manager().IsPaintPending());
  key->HideKeySetImage(1);
  EXPECT_FALSE(ui.Manager().IsPaintPending()) << "the flag did not change";
  // The mark starts hidden, so this is the first real change of the flag.
  key->HideKeySetImage(0);
  EXPECT_TRUE(ui.Manager().IsPaintPending());
  ui.RunUntilIdle();
  // The same picture as in the skin: this setter repaints without comparing, unlike the hide flag.
  key->SetLightImage(L"light.png");
  EXPECT_TRUE(ui.Manager().IsPaintPending());
  ui.RunUntilIdle();
  key->SetKeySetImage(L"");
  EXPECT_TRUE(ui.Manager().IsPaintPending());
}

TEST_F(CDeviceKeyButtonUITest, DoubleClickOnAnEnabledKeySendsDbclick) {
  ASSERT_TRUE(ui.DoubleClick(L"key_0"));
  const auto types = ui.NotificationTypes(L"key_0");
  // Counted instead of compared as a whole list, because a full double click may send other
  // notifications too.
  EXPECT_EQ(1, std::count(types.begin(), types.end(), std::wstring(L"dbclick")));

  struct Row {
    const char* name;
    const wchar_t* key;
    bool outside;
    bool sent;
  };
  // The order matters. The last row leaves key_0 pushed, and the first one checks that the same
  // key is not.
  const Row rows[] = {
      {"outside the key", L"key_0", true, false},
      {"on a disabled key", L"key_1", false, false},
      {"inside an enabled key", L"key_0", false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ui.ClearNotifications();
    auto* target = static_cast<CDeviceKeyButtonUI*>(ui.Find(row.key)->GetInterface(L"DeviceKeyButton"));
    ASSERT_NE(nullptr, target);
    const RECT rc = target->GetPos();
    // Built by hand and given straight to the control, so that a point outside the key or a
    // disabled key reaches its handler without a hit test in between.
    TEventUI event;
    event.Type = UIEVENT_DBLCLICK;
    event.pSender = target;
    event.ptMouse = row.outside ? POINT{rc.right + 5, rc.top + 5} : POINT{rc.left + 5, rc.top + 5};
    target->DoEvent(event);
    EXPECT_EQ(row.sent, !ui.NotificationTypes(row.key).empty());
    // The pushed state and the notification go together: a key that refuses the double click must
    // not look pressed either.
    EXPECT_EQ(row.sent, (target->GetButtonState() & UISTATE_PUSHED) != 0);
  }
}

TEST_F(CDeviceKeyButtonUITest, RecordButtonKeepsItsImageAndClicksLikeAButton) {
  auto* record = static_cast<CRedioMacroButtonUI*>(ui.Find(L"record")->GetInterface(L"RedioMacroButton"));
  ASSERT_NE(nullptr, record);
  EXPECT_STREQ(L"RedioMacroButton", record->GetClass());
  EXPECT_EQ(L"rec.png", record->GetRedioImage().Str());
  EXPECT_EQ(L"R", record->GetText().Str());
  ASSERT_TRUE(ui.Click(L"record"));
  // One click sends exactly one notification, so the control adds nothing of its own to the
  // button's behaviour.
  EXPECT_EQ((std::vector<std::wstring>{L"click"}), ui.NotificationTypes(L"record"));
}

}  // namespace
