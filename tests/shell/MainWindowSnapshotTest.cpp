// The main window as start-up builds it from the real skin, rendered to a PNG that stays in the
// build folder as a test output ("main-window.png").

#include "shell/CMainWnd.h"
#include "shell/WinMain.h"
#include "tests/shell/ShellTestSupport.h"

#include "platform/os/MessagePump.h"
#include "platform/os/TextConvert.h"
#include "platform/os/ProgramPath.h"
#include "platform/os/RegisteredMessages.h"
#include "platform/os/SystemMetrics.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "platform/ui/CLabelUI.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CResourceManager.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

// Alpha is left out, so two pixels are equal when their colours are, whatever their opacity.
struct Pixel {
  std::uint8_t r, g, b;
  bool operator==(const Pixel&) const = default;
};

// Cairo returns a surface object even if the file cannot be read and keeps the error as its
// status. The destructor can thus release it in either case, but Loaded must be true before sizes
// or pixels mean anything.
class PngImage {
public:
  explicit PngImage(const fs::path& file) : m_surface(cairo_image_surface_create_from_png(file.c_str())) {}
  ~PngImage() { cairo_surface_destroy(m_surface); }
  bool Loaded() const { return cairo_surface_status(m_surface) == CAIRO_STATUS_SUCCESS; }
  int Width() const { return cairo_image_surface_get_width(m_surface); }
  int Height() const { return cairo_image_surface_get_height(m_surface); }
  // Rows are stride bytes apart, which can be more than four bytes per pixel times the width. A
  // pixel is one 32-bit word with red above green above blue: 0xFF102030 gives r 0x10, g 0x20, b
  // 0x30. The caller keeps x and y inside the image.
  Pixel At(int x, int y) const {
    const unsigned char* row = cairo_image_surface_get_data(m_surface) + y * cairo_image_surface_get_stride(m_surface);
    std::uint32_t value = reinterpret_cast<const std::uint32_t*>(row)[x];
    return {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
  }

private:
  cairo_surface_t* m_surface;
};

// The first visible label with text whose rectangle lies inside the window.
CLabelUI* FindTextLabel(CControlUI* control, SIZE client) {
  // A hidden control ends the search for its whole subtree.
  if (control == nullptr || !control->IsVisible()) return nullptr;
  // The cast fits only the interface name asked for, so name and type must change together.
  auto* label = static_cast<CLabelUI*>(control->GetInterface(L"Label"));
  const RECT& rc = control->GetPos();
  // A label 8 pixels wide or high is passed over, one of 9 by 9 is taken.
  if (label != nullptr && !control->GetText().IsEmpty() && rc.left >= 0 && rc.top >= 0 && rc.right <= client.cx &&
      rc.bottom <= client.cy && rc.right - rc.left > 8 && rc.bottom - rc.top > 8) {
    return label;
  }
  auto* container = static_cast<CContainerUI*>(control->GetInterface(L"Container"));
  if (container == nullptr) return nullptr;
  // Children are tried in order and each subtree is finished before the next, so the result is the
  // first match in depth-first order.
  for (int i = 0; i < container->GetCount(); ++i) {
    if (CLabelUI* found = FindTextLabel(container->GetItemAt(i), client)) return found;
  }
  return nullptr;
}

TEST(MainWindowSnapshot, ShowsTheSkinWithItsTexts) {
  shelltest::UsePrivateRuntimeFolder();
  const fs::path folder = fs::path(CORVANE_BINARY_DIR) / "snapshot-program";
  fs::create_directories(folder);
  for (const char* sub : {"skin", "DefaultData"}) {
    std::error_code ignored;
    // Removes the link of an earlier run, as creating a link fails if the name exists. This
    // deletes the link itself and not the folder it points to.
    fs::remove(folder / sub, ignored);
    if (fs::exists(fs::path(CORVANE_SOURCE_DIR) / sub)) fs::create_directory_symlink(fs::path(CORVANE_SOURCE_DIR) / sub, folder / sub);
  }
  corvane::os::ProgramPath::SetFileForTesting((folder / "Corvane").string());
  // Fixes the numbers for centring: an 800 x 572 window belongs at left 240 and top 114.
  corvane::os::SystemMetrics::SetScreenSize(1280, 800);
  LoadSkinResources();
  InstanceActivateMsg = RegisterWindowMessageW(L"Q204-1");
  auto window = std::make_unique<CMainWnd>();
  ASSERT_NE(nullptr, window->Create(nullptr, L"Q204-1", 0x96CA0000u, 0, 0, 0, 800, 572));
  window->CenterWindow();
  RECT created{};
  GetWindowRect(window->GetHWND(), &created);
  EXPECT_EQ(800, created.right - created.left);
  EXPECT_EQ(572, created.bottom - created.top);
  EXPECT_EQ((1280 - 800) / 2, created.left);
  EXPECT_EQ((800 - 572) / 2, created.top);

  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  ASSERT_TRUE(window->IsInitDone());
  window->ShowAndActivate();

  const fs::path png = fs::path(CORVANE_BINARY_DIR) / "main-window.png";
  ASSERT_TRUE(window->GetPaintManager().SaveSnapshot(png.string()).IsOk());
  PngImage image(png);
  ASSERT_TRUE(image.Loaded());
  const SIZE client = window->GetPaintManager().GetClientSize();
  EXPECT_EQ(client.cx, image.Width());
  EXPECT_EQ(client.cy, image.Height());

  // The root's picture (over its own colour) fills the corner; a label's text leaves pixels of
  // other colours.
  CControlUI* root = window->GetPaintManager().GetRoot();
  ASSERT_NE(nullptr, root);
  ASSERT_NE(0u, root->GetBkColor()) << "the main window's root should have a background colour";
  ASSERT_EQ(L"common/background.png", std::wstring(root->GetBkImage().Str()));
  PngImage picture(fs::path(CORVANE_SOURCE_DIR) / "skin" / "common" / "background.png");
  ASSERT_TRUE(picture.Loaded());
  // The window's pixel is taken one in from the left and bottom edges: with a height of 572 that
  // is column 1, row 570.
  EXPECT_EQ(picture.At(0, picture.Height() - 1), image.At(1, image.Height() - 2));
  CLabelUI* label = FindTextLabel(root, client);
  ASSERT_NE(nullptr, label) << "no visible label with text in the main window";
  const RECT rc = label->GetPos();
  // The pixel just inside the label's top left corner serves as the background colour. Each pixel
  // that differs counts as ink, and more than 10 are needed, so a few stray ones do not pass for
  // text.
  const Pixel ground = image.At(rc.left + 1, rc.top + 1);
  int inked = 0;
  for (int y = rc.top; y < rc.bottom; ++y) {
    for (int x = rc.left; x < rc.right; ++x) inked += image.At(x, y) == ground ? 0 : 1;
  }
  EXPECT_GT(inked, 10) << "the label " << corvane::os::WideToUtf8(label->GetName().GetData()) << " shows no text";

  DestroyWindow(window->GetHWND());
  window.reset();
  // Takes the remaining messages out without dispatching them, so that none, WM_QUIT included, is
  // left for a later test in the same process.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  corvane::os::SystemMetrics::Reset();
  CResourceManager::GetInstance()->Release();
  corvane::os::ProgramPath::SetFileForTesting("");
}

}  // namespace
