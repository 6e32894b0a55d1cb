// The skin chooser on the real skin, opened by a real click on "skinbtn": where it opens, what
// each of its buttons does to the main window's background and to "main.ini", the user's own
// picture, and when it closes.

#include "shell/CSkinFrame.h"
#include "tests/shell/SmallWindowFixture.h"

#include "platform/os/SentMessage.h"
#include "platform/os/TextConvert.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "platform/ui/CContainerUI.h"
#include "platform/ui/CTabLayoutUI.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using corvane::os::Utf8ToWide;
using corvane::os::WideToUtf8;

// The colour of one pixel of a PNG file, 0xRRGGBB; -1 when it cannot be read.
long PixelOf(const fs::path& file, int x, int y) {
  // Cairo never returns null here: a file it cannot read yields a surface in an error state. That
  // is why the status is tested instead of the pointer, and why the destroy below runs on both
  // paths.
  cairo_surface_t* surface = cairo_image_surface_create_from_png(file.c_str());
  long value = -1;
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    // A negative coordinate counts back from the right or bottom edge: in a picture 100 pixels
    // wide, x = -1 becomes 99. The result must lie inside the picture.
    if (x < 0) x += cairo_image_surface_get_width(surface);
    if (y < 0) y += cairo_image_surface_get_height(surface);
    // Rows are found by the stride in bytes, because cairo may pad a row beyond width times four;
    // only then is the row indexed as 32-bit pixels.
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    // The mask drops the top byte, so 0xFF336699 becomes 0x336699 and a colour that was read is
    // never negative. Cairo's ARGB32 is premultiplied, so the value equals the file's own colour
    // only where the pixel is opaque.
    value = static_cast<long>(reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFFu);
  }
  cairo_surface_destroy(surface);
  return value;
}

// Walks the tree depth first, a parent before its children and the children in item order, so an
// index into the result follows the order of the controls in the tree. It is meant for names that
// several controls share.
void CollectNamed(CControlUI* control, const std::wstring& name, std::vector<CControlUI*>& out) {
  if (control == nullptr) return;
  if (control->GetName().Str() == name) out.push_back(control);
  if (auto* container = static_cast<CContainerUI*>(control->GetInterface(L"Container"))) {
    for (int i = 0; i < container->GetCount(); ++i) CollectNamed(container->GetItemAt(i), name, out);
  }
}

// Points XDG_DATA_HOME into the fixture's own folder for the length of one test, so that what the
// chooser records can be looked for in a place no other run has filled.
class CSkinFrameTest : public shelltest::SmallWindowTest {
protected:
  void PrepareProgramFolder() override {
    // Only names the folder and does not create it. The base class must have set m_folder before
    // it calls this.
    m_data = m_folder / "data";
    const char* saved = std::getenv("XDG_DATA_HOME");
    // The text is copied before the variable is changed, because the pointer from getenv may not
    // survive a setenv. An unset variable is remembered as an empty string.
    m_savedData = saved != nullptr ? saved : "";
    ::setenv("XDG_DATA_HOME", m_data.c_str(), 1);
  }
  void TearDown() override {
    // The base tears down first, so anything it still does while closing sees the test's data
    // folder and not the user's.
    shelltest::SmallWindowTest::TearDown();
    ::setenv("XDG_DATA_HOME", m_savedData.c_str(), 1);
  }

  CPaintManagerUI& Main() { return m_window->GetPaintManager(); }
  CControlUI* Root() { return Main().FindControl(L"root"); }
  // Opens the chooser as the user does; its paint manager, or null.
  CPaintManagerUI* OpenChooser() {
    // Null means either that the click found no target or that no chooser is open after it. The
    // returned manager belongs to the frame, so the pointer must not be used once that chooser has
    // closed.
    if (!m_ui.ClickIn(Main(), L"skinbtn")) return nullptr;
    CSkinFrame* frame = CSkinFrame::OpenFrame();
    return frame != nullptr ? &frame->GetPaintManager() : nullptr;
  }
  std::vector<CControlUI*> Named(CPaintManagerUI& manager, const wchar_t* name) {
    std::vector<CControlUI*> found;
    CollectNamed(manager.GetRoot(), name, found);
    return found;
  }
  int OpenChooserCount() {
    int count = 0;
    for (CPaintManagerUI* manager : CPaintManagerUI::GetManagers()) {
      // The window is checked first, so a manager whose window is already gone is neither searched
      // nor counted. A chooser is recognised by its "skin_tab" control.
      if (IsWindow(manager->GetPaintWindow()) && manager->FindControl(L"skin_tab") != nullptr) ++count;
    }
    return count;
  }
  fs::path MainIni() const { return m_data / "Q204-1" / "main.ini"; }
  std::string MainIniText() const {
    // A missing file gives an empty string, not an error, so searches in the text simply fail. The
    // file is read again on each call.
    std::ifstream in(MainIni(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // A picture of the skin copied to a path of the test's choice.
  fs::path PictureAt(const std::string& name, const char* skinPicture = "backgrounds/bg_dusk.png") {
    const fs::path path = m_folder / "pictures" / name;
    fs::create_directories(path.parent_path());
    fs::copy_file(fs::path(CORVANE_SOURCE_DIR) / "skin" / skinPicture, path, fs::copy_options::overwrite_existing);
    return path;
  }
  // The main window rendered; the colour at one pixel.
  long MainWindowPixel(int x, int y) {
    const fs::path png = m_folder / "main.png";
    // PixelOf never returns -2, so a failed snapshot cannot compare equal to an expected colour.
    if (!Main().SaveSnapshot(png.string()).IsOk()) return -2;
    return PixelOf(png, x, y);
  }

  fs::path m_data;
  std::string m_savedData;
};

TEST_F(CSkinFrameTest, OneChooserOpensRightAlignedUnderTheSkinButtonWithTheFocus) {
  CPaintManagerUI* chooser = OpenChooser();
  ASSERT_NE(nullptr, chooser);
  const HWND popup = chooser->GetPaintWindow();
  EXPECT_EQ(popup, GetFocus());
  CControlUI* skinBtn = Main().FindControl(L"skinbtn");
  RECT button = skinBtn->GetPos();
  POINT corner{button.right, button.bottom};
  // The button's rectangle is relative to the main window while GetWindowRect reports screen
  // coordinates, so the corner is converted before the two are compared.
  ClientToScreen(Hwnd(), &corner);
  RECT placed{};
  GetWindowRect(popup, &placed);
  EXPECT_EQ(corner.x, placed.right);
  EXPECT_EQ(corner.y, placed.top);
  EXPECT_EQ(chooser->GetInitSize().cx, placed.right - placed.left);
  // A second click on the button: the first chooser goes, one is open.
  ASSERT_NE(nullptr, OpenChooser());
  // Pending messages are handled before counting. From the second click on, only the saved window
  // handle of the first chooser is used, not its manager pointer.
  RunUntilIdle();
  EXPECT_EQ(1, OpenChooserCount());
  EXPECT_FALSE(IsWindow(popup));
}

TEST_F(CSkinFrameTest, AClickOnThePageOrTheProgramLosingTheFocusClosesIt) {
  ASSERT_NE(nullptr, OpenChooser());
  // The second click is tried only when the first one finds no target, so the test works with
  // whichever of the two controls can be clicked.
  EXPECT_TRUE(m_ui.ClickIn(Main(), L"No_device_Link") || m_ui.ClickIn(Main(), L"title_label"));
  RunUntilIdle();
  EXPECT_EQ(nullptr, CSkinFrame::OpenFrame());
  EXPECT_EQ(0, OpenChooserCount());

  CPaintManagerUI* chooser = OpenChooser();
  ASSERT_NE(nullptr, chooser);
  // The window host tells a window that the desktop gave the focus to another program.
  PostMessageW(chooser->GetPaintWindow(), WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
  RunUntilIdle();
  EXPECT_EQ(nullptr, CSkinFrame::OpenFrame());
}

TEST_F(CSkinFrameTest, AColourPaintsTheRootWithoutAPictureAndWritesNothing) {
  CPaintManagerUI* chooser = OpenChooser();
  ASSERT_NE(nullptr, chooser);
  ASSERT_TRUE(m_ui.ClickIn(*chooser, L"skin_color"));
  auto* tabs = static_cast<CTabLayoutUI*>(chooser->FindControl(L"skin_tab")->GetInterface(L"TabLayout"));
  ASSERT_NE(nullptr, tabs);
  // Tab 1 holds the colours and tab 0 the pictures; the click on "skin_image" at the end goes back
  // to 0.
  EXPECT_EQ(1, tabs->GetCurSel());
  const std::vector<CControlUI*> colours = Named(*chooser, L"skin_color_btn");
  ASSERT_GE(colours.size(), 2u);
  CControlUI* second = colours[1];
  ASSERT_TRUE(m_ui.ClickIn(*chooser, second));
  EXPECT_EQ(second->GetBkColor(), Root()->GetBkColor());
  EXPECT_EQ(L"", std::wstring(Root()->GetBkImage().Str()));
  // Reads column 1 of the second row from the bottom: in a window 600 pixels high, y = -2 is row
  // 598. The alpha byte is masked off because MainWindowPixel drops it too.
  EXPECT_EQ(static_cast<long>(second->GetBkColor() & 0xFFFFFFu), MainWindowPixel(1, -2));
  EXPECT_FALSE(fs::exists(MainIni()));
  EXPECT_NE(nullptr, CSkinFrame::OpenFrame()) << "the chooser stays open after a choice";
  ASSERT_TRUE(m_ui.ClickIn(*chooser, L"skin_image"));
  EXPECT_EQ(0, tabs->GetCurSel());
}

TEST_F(CSkinFrameTest, APictureOfTheSkinIsShownAndRecorded) {
  CPaintManagerUI* chooser = OpenChooser();
  ASSERT_NE(nullptr, chooser);
  const std::vector<CControlUI*> pictures = Named(*chooser, L"skin_image_btn");
  ASSERT_GE(pictures.size(), 2u);
  CControlUI* picture = pictures[1];
  const std::string image = WideToUtf8(picture->GetUserData().Str());
  // An empty path would make the last search below look for a bare "IMAGE=", which any recorded
  // picture would satisfy.
  ASSERT_FALSE(image.empty());
  ASSERT_TRUE(m_ui.ClickIn(*chooser, picture));
  EXPECT_EQ(Utf8ToWide(image), std::wstring(Root()->GetBkImage().Str()));
  EXPECT_EQ(0u, Root()->GetBkColor());
  // The picture's bottom-left pixel is expected one pixel in from the window's bottom-left corner,
  // hence (0, -1) in the file against (1, -2) in the window.
  EXPECT_EQ(PixelOf(fs::path(CORVANE_SOURCE_DIR) / "skin" / image, 0, -1), MainWindowPixel(1, -2));
  const std::string ini = MainIniText();
  EXPECT_NE(std::string::npos, ini.find("[SKINIMAGE]")) << ini;
  EXPECT_NE(std::string::npos, ini.find("FLAGS=1")) << ini;
  EXPECT_NE(std::string::npos, ini.find("IMAGE=" + image)) << ini;
}

TEST_F(CSkinFrameTest, ResetInAnEmptyDataFolderWritesTheDefaultPicture) {
  CPaintManagerUI* chooser = OpenChooser();
  ASSERT_NE(nullptr, chooser);
  ASSERT_TRUE(m_ui.ClickIn(*chooser, L"skin_color"));
  // Choosing a colour first clears the picture, so the default picture seen later must come from
  // the reset.
  ASSERT_TRUE(m_ui.ClickIn(*chooser, Named(*chooser, L"skin_color_btn").front()));
  // Not even the local data folder exists.
  std::error_code ignored;
  fs::remove_all(m_data, ignored);
  ASSERT_FALSE(fs::exists(m_data));
  ASSERT_TRUE(m_ui.ClickIn(*chooser, L"skin_reset"));
  EXPECT_EQ(L"common/background.png", std::wstring(Root()->GetBkImage().Str()));
  const std::string ini = MainIniText();
  EXPECT_NE(std::string::npos, ini.find("FLAGS=0")) << ini;
  EXPECT_NE(std::string::npos, ini.find("IMAGE=common/background.png")) << ini;
}

// A data folder that cannot exist (a file stands where its parent should be): the reset still
// shows the default picture, and no "main.ini" lands in the working folder or anywhere else.
TEST_F(CSkinFrameTest, WithoutAnyDataFolderTheResetSavesNothing) {
  CPaintManagerUI* chooser = OpenChooser();
  ASSERT_NE(nullptr, chooser);
  // The temporary stream is closed at the end of the statement, so the file exists before the data
  // path is pointed below it.
  std::ofstream(m_folder / "blocker") << "x";
  ::setenv("XDG_DATA_HOME", (m_folder / "blocker" / "data").c_str(), 1);
  EXPECT_TRUE(CMainWnd::GetUserDataPath().empty());
  ASSERT_TRUE(m_ui.ClickIn(*chooser, L"skin_reset"));
  EXPECT_EQ(L"common/background.png", std::wstring(Root()->GetBkImage().Str()));
  // An empty data path joined with the rest of the name would give a relative path, so the working
  // folder is where a stray file would land.
  EXPECT_FALSE(fs::exists(fs::current_path() / "Q204-1"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "main.ini"));
  EXPECT_FALSE(fs::exists(m_data / "Q204-1" / "main.ini"));
}

TEST_F(CSkinFrameTest, TheUsersOwnPicture) {
  struct Case {
    const char* name;
    std::string file;  // empty: the dialog is cancelled
    bool picture;      // a real picture at that path
    bool shown;
  };
  const Case cases[] = {
      {"cancelled", "", false, false},
      {"a file name with a quote", "it's file='x'.png", true, true},
      {"a text file named .png", "notes.png", false, false},
      {"a missing file", "gone.png", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round starts from the same plain colour with no picture. A picture left by an earlier
    // case is cleared, and "the background stays" can be checked against a known value.
    m_window->Receive(SkinChangedParam{true, 0xFF102030u, L""});
    fs::path path;
    if (!c.file.empty()) {
      path = c.picture ? PictureAt(c.file) : m_folder / "pictures" / c.file;
      if (!c.picture && c.file == "notes.png") {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "not a picture\n";
      }
    }
    std::wstring filter;
    // Starts as a non-null dummy, so finding null afterwards proves that the dialog was asked for
    // and was given no owner.
    HWND owner = reinterpret_cast<HWND>(1);
    SetFileDialogAnswerForTesting([&](bool save, const wchar_t* given, HWND dialogOwner, std::wstring& chosen) {
      EXPECT_FALSE(save);
      // The filter is a run of null-terminated strings closed by an empty one. Each step skips a
      // string and its terminator, and two label and pattern pairs come out as
      // "(*.png)|*.png|(*.*)|*.*|".
      for (const wchar_t* part = given; *part != L'\0'; part += std::wcslen(part) + 1) filter += part + std::wstring(L"|");
      owner = dialogOwner;
      // The chooser's own dialog takes the focus for a while: the chooser stays open.
      SetFocus(Hwnd());
      // Zero stands for a cancelled dialog and leaves the chosen path untouched.
      if (c.file.empty()) return 0;
      chosen = Utf8ToWide(path.string());
      return 1;
    });
    CPaintManagerUI* chooser = OpenChooser();
    ASSERT_NE(nullptr, chooser);
    ASSERT_TRUE(m_ui.ClickIn(*chooser, L"skin_Custom"));
    RunUntilIdle();
    EXPECT_EQ(L"(*.png)|*.png|(*.*)|*.*|", filter);
    EXPECT_EQ(nullptr, owner);
    ASSERT_NE(nullptr, CSkinFrame::OpenFrame()) << "the dialog's focus must not close the chooser";
    EXPECT_EQ(chooser->GetPaintWindow(), GetFocus()) << "the chooser takes the focus back";
    if (c.shown) {
      EXPECT_TRUE(Root()->IsBkImageFile());
      EXPECT_EQ(Utf8ToWide(path.string()), std::wstring(Root()->GetBkImage().Str()));
      EXPECT_EQ(PixelOf(path, 0, -1), MainWindowPixel(1, -2));
    } else {
      EXPECT_EQ(0xFF102030u, Root()->GetBkColor()) << "the background stays";
      EXPECT_EQ(L"", std::wstring(Root()->GetBkImage().Str()));
    }
    EXPECT_FALSE(fs::exists(MainIni())) << "the user's own picture is not recorded";
    // Closes the chooser so that the next round opens a fresh one.
    ASSERT_TRUE(CSkinFrame::CloseOpenFrame());
  }
}

TEST_F(CSkinFrameTest, ARequestToCloseDuringItsDialogWaitsUntilTheDialogEnds) {
  CPaintManagerUI* chooser = OpenChooser();
  ASSERT_NE(nullptr, chooser);
  const HWND popup = chooser->GetPaintWindow();
  // Starts as true, so a false value at the end shows that the dialog ran and that the close was
  // refused.
  bool closableDuringDialog = true;
  SetFileDialogAnswerForTesting([&](bool, const wchar_t*, HWND, std::wstring&) {
    // The skin button's "never two" and a close sent by anyone: neither may free the chooser now.
    closableDuringDialog = CSkinFrame::CloseOpenFrame();
    // SendMessageW returns only after the window has handled the message, so the check that
    // follows sees the effect of the close request itself.
    SendMessageW(popup, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(popup));
    return 0;
  });
  ASSERT_TRUE(m_ui.ClickIn(*chooser, L"skin_Custom"));
  RunUntilIdle();
  EXPECT_FALSE(closableDuringDialog);
  EXPECT_FALSE(IsWindow(popup)) << "the close asked for during the dialog follows it";
  EXPECT_EQ(nullptr, CSkinFrame::OpenFrame());
}

TEST_F(CSkinFrameTest, RootTakesColoursPicturesAndOnlyConfinedSkinPaths) {
  struct Case {
    const char* name;
    SkinChangedParam param;
    DWORD colour;
    std::wstring image;
    bool file;
  };
  // The order matters: the third case is refused, so it expects the picture that the second one
  // set.
  const Case cases[] = {
      {"colour", {true, 0xFF336699u, L"ignored.png"}, 0xFF336699u, L"", false},
      {"skin picture", {false, 0xFF000000u, L"backgrounds/bg_slate.png"}, 0, L"backgrounds/bg_slate.png", false},
      {"outside the skin: kept", {false, 0, L"../../secret.png"}, 0, L"backgrounds/bg_slate.png", false},
      {"absolute file", {false, 0, L"/tmp/a b.png"}, 0, L"/tmp/a b.png", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The answer is 1 even for the refused path, so only the root's state tells whether a picture
    // was taken.
    EXPECT_EQ(1, m_window->Receive(c.param));
    EXPECT_EQ(c.colour, Root()->GetBkColor());
    EXPECT_EQ(c.image, std::wstring(Root()->GetBkImage().Str()));
    EXPECT_EQ(c.file, Root()->IsBkImageFile());
  }
}

TEST_F(CSkinFrameTest, NoChooserIsLeftWhenTheProgramEnds) {
  ASSERT_NE(nullptr, OpenChooser());
  DestroyWindow(Hwnd());
  m_window.reset();
  RunUntilIdle();
  EXPECT_EQ(nullptr, CSkinFrame::OpenFrame());
  EXPECT_EQ(0, OpenChooserCount());
  // The main window left the process-wide subject as it died: a later broadcast reaches nobody.
  EXPECT_EQ(0u, GetSkinChangedObserver().ReceiverCount());
  // Nothing is checked after this call; it has to return without reaching the destroyed main
  // window.
  BroadcastSkinChanged(GetSkinChangedObserver(), SkinChangedParam{true, 0xFF000001u, L""});
}

// A skin file that does not build: no chooser opens and nothing is left of it.
class BrokenSkinFrameTest : public CSkinFrameTest {
protected:
  void PrepareProgramFolder() override {
    // The base version sets up the data folder first; then the skin file in the test's own folder
    // is replaced by markup that breaks off inside its first tag.
    CSkinFrameTest::PrepareProgramFolder();
    shelltest::ReplaceFile(m_folder / "skin" / "skin.xml", "<Window");
  }
};

TEST_F(BrokenSkinFrameTest, NoChooserOpensAndNoneIsLeft) {
  EXPECT_EQ(nullptr, OpenChooser());
  EXPECT_EQ(nullptr, CSkinFrame::OpenFrame());
  EXPECT_EQ(0, OpenChooserCount());
  // A null chooser could also mean that the click missed. The logged line shows that opening was
  // tried and failed while the window was being made.
  EXPECT_TRUE(corvane::os::DebugOutputSink::Contains(L"skin chooser: its window could not be made"));
}

}  // namespace
