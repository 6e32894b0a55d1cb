// The about box, opened from the tray menu's "about_menu" on the real skin: its version line,
// its title buttons, its closing and a language switch while it is open.

#include "shell/CAboutWnd.h"
#include "tests/shell/SmallWindowFixture.h"

#include "platform/os/MessagePump.h"
#include "platform/os/SentMessage.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "platform/ui/CMenuWnd.h"
#include "platform/ui/CResourceManager.h"
#include "shell/DeviceTables.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using shelltest::SmallWindowTest;

// Opens the about box the way a user does, through the main window, unless a test needs
// ShowModal's result or a skin of its own.
class CAboutWndTest : public SmallWindowTest {
protected:
  // With the language list, so both languages can be chosen.
  void PrepareProgramFolder() override {
    shelltest::MirrorFolder(std::filesystem::path(CORVANE_SOURCE_DIR) / "DefaultData", m_folder / "DefaultData");
  }
  // The tray menu's item reaches the main window as a menu command.
  void ChooseAboutInTheTrayMenu() {
    // The record travels as a bare pointer in WPARAM and is not deleted here after the send. The
    // send returns once the message has been handled, so when the about box opens, this call lasts
    // until the box has closed.
    auto* record = new MenuCmd;
    record->szName = L"about_menu";
    SendMessageW(Hwnd(), WM_MENU_CLICK_MSG, reinterpret_cast<WPARAM>(record), 0);
  }
  // The placeholder keeps an absent control apart from one whose text is empty.
  static std::wstring TextOf(WindowImplBase& window, const wchar_t* name) {
    CControlUI* control = window.GetPaintManager().FindControl(name);
    return control != nullptr ? control->GetText().Str() : L"<missing>";
  }
};

TEST_F(CAboutWndTest, TheVersionLineIsTheTranslatedCaptionDirectlyFollowedByTheVersion) {
  const std::wstring version = FirmwareCatalogTable[FirmwareCatalogTableCount - 1].version;
  // Pins the last table entry, because the tests below spell this version out. A new last entry
  // makes this line fail first.
  ASSERT_EQ(L"V1000.02", version);
  const std::wstring caption = CResourceManager::GetInstance()->GetText(L"software_rev_text");
  // With an empty caption the comparison below would hold even if no translation had been looked
  // up.
  ASSERT_FALSE(caption.empty());
  std::wstring line;
  HWND during = nullptr;
  // The script has to be registered before the item is chosen: the choice blocks while the box is
  // open, and the script is what closes it. Results go into captured variables and are checked
  // after it returns.
  OnNextModal([&](WindowImplBase& about) {
    line = TextOf(about, L"software_ver_label");
    during = m_window->AboutWindow();
    EXPECT_EQ(about.GetHWND(), during);
    // A second choice of the item while it is open opens nothing more.
    ChooseAboutInTheTrayMenu();
    EXPECT_TRUE(Click(about, L"closebtn"));
  });
  ChooseAboutInTheTrayMenu();
  EXPECT_EQ(caption + L"V1000.02", line);
  EXPECT_NE(nullptr, during);
  // The main window must forget the handle once the box is gone, or a later choice would take it
  // for still open.
  EXPECT_EQ(nullptr, m_window->AboutWindow());
  EXPECT_EQ(nullptr, ManagerOf(L"AboutWnd"));
}

TEST_F(CAboutWndTest, ALanguageSwitchWhileOpenRecomposesTheVersionLine) {
  std::wstring before, after, expected;
  OnNextModal([&](WindowImplBase& about) {
    before = TextOf(about, L"software_ver_label");
    // Switches to whichever of the languages 0 and 1 is not in use, so the test does not depend on
    // the starting language.
    const int other = m_window->LanguageIndex() == 0 ? 1 : 0;
    m_window->ApplyLanguage(other);
    // Read after the switch, so the expected caption is already in the new language.
    expected = std::wstring(CResourceManager::GetInstance()->GetText(L"software_rev_text")) + L"V1000.02";
    after = TextOf(about, L"software_ver_label");
    about.Close(0);
  });
  ChooseAboutInTheTrayMenu();
  // If the captions were equal, a line that was not recomposed would pass the next check too.
  EXPECT_NE(before, after) << "both languages have the same caption";
  EXPECT_EQ(expected, after);
}

TEST_F(CAboutWndTest, MaximisingSwapsTheMaximiseAndRestoreButtons) {
  OnNextModal([&](WindowImplBase& about) {
    CPaintManagerUI& manager = about.GetPaintManager();
    CControlUI* maxBtn = manager.FindControl(L"maxbtn");
    CControlUI* restoreBtn = manager.FindControl(L"restorebtn");
    ASSERT_NE(nullptr, maxBtn);
    ASSERT_NE(nullptr, restoreBtn);
    EXPECT_TRUE(maxBtn->IsVisible());
    EXPECT_FALSE(restoreBtn->IsVisible());
    // The two pointers stay in use across both clicks: the same controls change visibility and are
    // not rebuilt. The restore button can be clicked only now, as it was hidden before.
    EXPECT_TRUE(Click(about, L"maxbtn"));
    EXPECT_TRUE(IsZoomed(about.GetHWND()));
    EXPECT_FALSE(maxBtn->IsVisible());
    EXPECT_TRUE(restoreBtn->IsVisible());
    EXPECT_TRUE(Click(about, L"restorebtn"));
    EXPECT_FALSE(IsZoomed(about.GetHWND()));
    EXPECT_TRUE(maxBtn->IsVisible());
    EXPECT_FALSE(restoreBtn->IsVisible());
    about.Close(0);
  });
  ChooseAboutInTheTrayMenu();
}

TEST_F(CAboutWndTest, CloseButtonAndAltF4EndOnlyTheAboutBox) {
  for (bool altF4 : {false, true}) {
    SCOPED_TRACE(altF4 ? "Alt+F4" : "closebtn");
    // Built directly instead of through the tray menu, so that the result of ShowModal can be
    // read. Each way of closing gets a fresh box.
    CAboutWnd about;
    ASSERT_NE(nullptr, about.Create(Hwnd(), L"  ", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, 800, 572));
    OnNextModal([&](WindowImplBase& shown) {
      if (altF4) {
        PressAltF4(shown.GetHWND());
      } else {
        EXPECT_TRUE(Click(shown, L"closebtn"));
      }
    });
    EXPECT_EQ(0u, about.ShowModal());
    // An empty result from the pump counts as the program still running; the main window's handle
    // is checked as well.
    EXPECT_FALSE(RunUntilIdle().has_value()) << "the program must run on";
    EXPECT_TRUE(IsWindow(Hwnd()));
  }
}

TEST_F(CAboutWndTest, WithoutItsControlsTheVersionTextIsLeftUnset) {
  // Swaps the skin for one with a single label and none of the other controls. The label alone is
  // not enough for the version text to be set, so it stays empty.
  struct Bare : CAboutWnd {
    CDuiString GetSkinFile() override { return L"<Window size=\"100,60\"><Label name=\"software_ver_label\"/></Window>"; }
  } about;
  ASSERT_NE(nullptr, about.Create(Hwnd(), L"  ", WS_POPUP, WS_EX_TOOLWINDOW));
  about.SetVersionText(L"V1000.02");
  EXPECT_EQ(L"", std::wstring(about.GetPaintManager().FindControl(L"software_ver_label")->GetText().Str()));
  // The window was created without a modal run, so nothing else closes it before the object goes
  // out of scope.
  DestroyWindow(about.GetHWND());
}

}  // namespace
