// The DPI stage colour picker of the mouse page: only a mouse opens it, and what was chosen is
// kept only while the mouse it began with is still there.

#include "tests/integration/ProgramFixture.h"

#include "platform/ui/CPaintManagerUI.h"

#include <functional>

namespace integration {
namespace {

using corvane::sim::SimDeviceKind;

// Stands in for the main window so that no real colour dialog opens: the override counts the calls
// and answers at once, while the rest of the picker runs as in the program.
class DialogWnd : public CMainWnd {
public:
  // Runs inside RunColorDialog, while ShowColorPallet is still waiting for its answer; left empty,
  // it is skipped.
  std::function<void()> duringDialog;
  int dialogs = 0;
  ColorDialogResult RunColorDialog(int) override {
    ++dialogs;
    if (duringDialog) duringDialog();
    // The answer is a confirmed one each time, so a colour that does not arrive was held back by
    // the window and not by a cancel.
    return {true, 0xFF00FF00u, 3};
  }
};

class ColorPallet : public ProgramTest {
protected:
  const char* MachineKinds() const override { return "mouse,mousepad"; }
  std::unique_ptr<CMainWnd> MakeWindow() override { return std::make_unique<DialogWnd>(); }
  DialogWnd& Window() { return static_cast<DialogWnd&>(*m_window); }
  // The order matters: the mouse is shown before the pad is plugged in, so it becomes current and
  // stays so, and the picker works on the current device.
  void PlugBoth() {
    ASSERT_TRUE(RunUntil([&] { return IsWindowVisible(m_window->GetHWND()); }, 500));
    ASSERT_TRUE(Sim(SimDeviceKind::Mouse).Plug().IsOk());
    ASSERT_TRUE(RunUntil([&] { return Shown(kMouseItem); }, 400));
    ASSERT_TRUE(Sim(SimDeviceKind::MousePad).Plug().IsOk());
    ASSERT_TRUE(RunUntil([&] { return Shown(kMousePadItem); }, 400));
    ASSERT_TRUE(Current(kMouseItem));
  }
  // Searches below the mouse's own item, so the button can still be read when the mouse is hidden
  // or another device is current. Stage 2 gives btn_color_2.
  CControlUI* StageButton(int stage) {
    return CPaintManagerUI::FindSubControlByName(DeviceOf(kMouseItem), (L"btn_color_" + std::to_wstring(stage)).c_str());
  }
};

TEST_F(ColorPallet, AConfirmedColourReachesTheStageButtonOfTheMouseItBeganWith) {
  PlugBoth();
  m_window->ShowColorPallet(2);
  EXPECT_EQ(1, Window().dialogs);
  EXPECT_EQ(0xFF00FF00u, StageButton(2)->GetBkColor());
}

TEST_F(ColorPallet, AnUnplugDuringTheDialogKeepsEverything) {
  PlugBoth();
  const DWORD before = StageButton(1)->GetBkColor();
  // The removal has to be handled before the dialog returns, so the wait runs here and not after
  // ShowColorPallet.
  Window().duringDialog = [&] {
    Sim(SimDeviceKind::Mouse).Unplug();
    EXPECT_TRUE(RunUntil([&] { return !Shown(kMouseItem); }, 400));
    EXPECT_TRUE(Current(kMousePadItem)) << "the pad became current meanwhile";
  };
  m_window->ShowColorPallet(1);
  EXPECT_EQ(1, Window().dialogs);
  EXPECT_EQ(before, StageButton(1)->GetBkColor());
}

TEST_F(ColorPallet, OnlyAMouseAndOnlyItsFourStagesOpenThePicker) {
  PlugBoth();
  // The stages run from 0 to 3, so 4 and -1 are the nearest values outside at either end.
  m_window->ShowColorPallet(4);
  m_window->ShowColorPallet(-1);
  EXPECT_EQ(0, Window().dialogs);
  m_window->DeviceItem(kMousePadItem)->SelectDevice(true);
  m_window->OnDeviceSelected();
  ASSERT_TRUE(Current(kMousePadItem));
  // Stage 0 is valid for the mouse, so here only the kind of the current device can keep the
  // dialog shut.
  m_window->ShowColorPallet(0);
  EXPECT_EQ(0, Window().dialogs);
}

}  // namespace
}  // namespace integration

namespace integration {
namespace {

TEST_F(ColorPallet, AfterTheModalDialogTheSenderIsNotPassedOn) {
  PlugBoth();
  CControlUI* button = StageButton(0);
  ASSERT_NE(nullptr, button);
  TNotifyUI msg;
  msg.sType = L"click";
  msg.pSender = button;
  m_window->Notify(msg);
  EXPECT_EQ(1, Window().dialogs);
  EXPECT_EQ(nullptr, msg.pSender) << "the dialog's loop may have changed the tree under it";
  // Without a dialog the sender travels on.
  CControlUI* other = CPaintManagerUI::FindSubControlByName(DeviceOf(kMouseItem), L"pointer_precision_check");
  ASSERT_NE(nullptr, other);
  // Both fields are set again because the message is reused and the first Notify cleared its
  // sender.
  msg.sType = L"click";
  msg.pSender = other;
  m_window->Notify(msg);
  EXPECT_EQ(other, msg.pSender);
}

}  // namespace
}  // namespace integration
