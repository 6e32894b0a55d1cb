// Pictures of the message box, the about box, the DPI colour dialog and the skin chooser from the
// real skin at 96 and 144 DPI, left in the build folder ("message-box.png", "message-box-144.png",
// ...). Each is checked for its size at that DPI and for drawn text.

#include "shell/CAboutWnd.h"
#include "shell/CDpiColorSetWnd.h"
#include "shell/CMsgWnd.h"
#include "shell/CSkinFrame.h"
#include "tests/shell/SmallWindowFixture.h"

#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// All three values stay zero when the PNG cannot be read, so the checks in Save fail instead of
// comparing leftovers.
struct Picture {
  int width = 0;
  int height = 0;
  std::size_t colours = 0;
};

// Samples every second pixel of every second row, so the colour count is a lower bound, which is
// enough for a "more than" check. Cairo hands back a surface in an error state rather than null,
// so the destroy at the end fits both outcomes.
Picture Read(const fs::path& file) {
  Picture picture;
  cairo_surface_t* surface = cairo_image_surface_create_from_png(file.c_str());
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    picture.width = cairo_image_surface_get_width(surface);
    picture.height = cairo_image_surface_get_height(surface);
    std::set<std::uint32_t> seen;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < picture.height; y += 2) {
      // The stride counts bytes and may include padding, so the row offset is added to the byte
      // pointer before the cast.
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
      for (int x = 0; x < picture.width; x += 2) seen.insert(row[x]);
    }
    picture.colours = seen.size();
  }
  cairo_surface_destroy(surface);
  return picture;
}

class SmallWindowSnapshot : public shelltest::SmallWindowTest, public ::testing::WithParamInterface<int> {
protected:
  std::string Name(const char* stem) const {
    return std::string(stem) + (GetParam() == 96 ? "" : "-" + std::to_string(GetParam())) + ".png";
  }
  // Saves the window, checks it and returns its picture.
  Picture Save(CPaintManagerUI& manager, const char* stem, SIZE skinSize) {
    const fs::path file = fs::path(CORVANE_BINARY_DIR) / Name(stem);
    EXPECT_TRUE(manager.SaveSnapshot(file.string()).IsOk()) << file;
    const Picture picture = Read(file);
    const int scale = GetParam();
    // Multiplying before dividing matters in whole numbers: 360 * 144 / 96 gives 540, while 144 /
    // 96 taken first would give 1.
    EXPECT_EQ(skinSize.cx * scale / 96, picture.width) << stem;
    EXPECT_EQ(skinSize.cy * scale / 96, picture.height) << stem;
    EXPECT_GT(picture.colours, 8u) << stem << " shows no text";
    return picture;
  }
};

TEST_P(SmallWindowSnapshot, MessageBox) {
  int shown = 0;
  // The script has to be set before ShowMessageBox, which returns only after the box has closed.
  // The 0 passed to Close is the result expected below.
  OnNextModal([&](WindowImplBase& box) {
    ++shown;
    Save(box.GetPaintManager(), "message-box", SIZE{360, 180});
    box.Close(0);
  });
  EXPECT_EQ(ShowMessageBox(Hwnd(), L"", L"message_text_2", GetParam(), true, 1), 0) << "closed, not confirmed";
  CPaintManagerUI::SetAllDPI(96);
  EXPECT_EQ(shown, 1) << "the box ran its modal loop once and was pictured";
}

TEST_P(SmallWindowSnapshot, AboutWindow) {
  CPaintManagerUI::SetAllDPI(GetParam());
  CAboutWnd about;
  ASSERT_NE(nullptr, about.Create(Hwnd(), L"  ", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, 800, 572));
  about.GetPaintManager().SetDPI(GetParam());
  // The window is created at 800 by 572, so it must be fitted to the skin before Save expects 420
  // by 240 times the scale.
  FitWindowToSkin(about);
  about.SetVersionText(L"V1000.02");
  Save(about.GetPaintManager(), "about-window", SIZE{420, 240});
  DestroyWindow(about.GetHWND());
  CPaintManagerUI::SetAllDPI(96);
}

TEST_P(SmallWindowSnapshot, DpiColourDialog) {
  CDpiColorSetWnd dialog;
  ASSERT_NE(nullptr, dialog.Create(Hwnd(), L"DpiColorSetWnd", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW));
  dialog.SetDPI(GetParam());
  Save(dialog.GetPaintManager(), "dpi-colour-dialog", SIZE{320, 328});
  DestroyWindow(dialog.GetHWND());
}

TEST_P(SmallWindowSnapshot, SkinChooser) {
  // The main window gets the DPI before the click, as the chooser is given none of its own here;
  // at 144 its picture must be 300 * 144 / 96 = 450 wide.
  m_window->GetPaintManager().SetDPI(GetParam());
  ASSERT_TRUE(m_ui.ClickIn(m_window->GetPaintManager(), L"skinbtn"));
  CSkinFrame* frame = CSkinFrame::OpenFrame();
  ASSERT_NE(nullptr, frame);
  Save(frame->GetPaintManager(), "skin-chooser", SIZE{300, 196});
  ASSERT_TRUE(CSkinFrame::CloseOpenFrame());
  m_window->GetPaintManager().SetDPI(96);
}

// The lambda names the runs At96 and At144, so a failure shows its DPI.
INSTANTIATE_TEST_SUITE_P(Dpi, SmallWindowSnapshot, ::testing::Values(96, 144),
                         [](const ::testing::TestParamInfo<int>& info) { return "At" + std::to_string(info.param); });

}  // namespace
