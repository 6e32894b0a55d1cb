// Every device page fits every size the main window takes: at start (800 x 572), fitted to the
// screen (1000 x 640) and fitted on a large screen (1500 x 960 at 144 DPI). No shown control
// reaches outside its parent, the mouse picture's button labels stand clear of each other, and a
// picture of each page at each size stays in the build folder.

#include "tests/integration/ProgramFixture.h"

#include "platform/os/TextConvert.h"
#include "platform/ui/CContainerUI.h"
#include "platform/ui/CLabelUI.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/render/CRenderEngine.h"
#include "platform/ui/render/RenderContext.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using corvane::sim::SimDeviceKind;

// Shown controls whose rectangle leaves their parent's, as "name (class) rect in parent rect".
void CollectOutside(CControlUI* control, std::vector<std::string>& out) {
  // A control without the container interface ends the recursion; its own rectangle was already
  // compared by the call for its parent.
  auto* container = static_cast<CContainerUI*>(control->GetInterface(L"Container"));
  if (container == nullptr) return;
  // A scrolled list shows its rows through itself; they may lie beyond it.
  if (container->GetScrollRange().cy > 0 || container->GetScrollRange().cx > 0) return;
  const RECT& box = control->GetPos();
  for (int i = 0; i < container->GetCount(); ++i) {
    CControlUI* child = container->GetItemAt(i);
    // A hidden child is skipped together with everything below it, so pages that are not shown add
    // no lines.
    if (child == nullptr || !child->IsVisible()) continue;
    const RECT& rc = child->GetPos();
    // A rectangle without width or height draws nothing and is not reported, but its children are
    // still visited below.
    const bool empty = rc.right <= rc.left || rc.bottom <= rc.top;
    // Touching the parent's edge is allowed: with a parent ending at 800, a child ending at 800
    // passes and one ending at 801 is listed.
    if (!empty && (rc.left < box.left || rc.top < box.top || rc.right > box.right || rc.bottom > box.bottom)) {
      std::ostringstream line;
      line << corvane::os::WideToUtf8(child->GetName().Str()) << " (" << corvane::os::WideToUtf8(child->GetClass())
           << ") " << rc.left << "," << rc.top << "-" << rc.right << "," << rc.bottom << " in "
           << corvane::os::WideToUtf8(control->GetName().Str()) << " " << box.left << "," << box.top << "-"
           << box.right << "," << box.bottom;
      out.push_back(line.str());
    }
    // Each level is compared with its direct parent only, so a displaced container whose children
    // moved along with it gives one line, not one for each descendant.
    CollectOutside(child, out);
  }
}

// Where a label's text lands, laid out as the renderer draws it in the control.
RECT LabelRect(CPaintManagerUI& manager, CLabelUI& label) {
  const RECT& pos = label.GetPos();
  const RECT pad = label.GetTextPadding();
  const RECT box{pos.left + pad.left, pos.top + pad.top, pos.right - pad.right, pos.bottom - pad.bottom};
  // DT_CALCRECT measures without drawing and puts the text's extent in this rectangle, so it
  // starts as the padded box and only its width and height are used afterwards.
  RECT extent = box;
  corvane::render::RenderContext measure;
  const UINT style = label.GetTextStyle();
  CRenderEngine::DrawTextW(measure.Dc(), extent, label.GetText().GetData(), 0, manager.GetFontChoice(label.GetFont()),
                           style | DT_CALCRECT);
  const LONG w = extent.right - extent.left;
  const LONG h = extent.bottom - extent.top;
  LONG left = box.left;
  // In a box from 10 to 110, a text 40 wide starts at 10 + (100 - 40) / 2 = 40. A text 120 wide
  // starts at 0, left of the box, which lets the caller see the overflow.
  if (style & DT_CENTER) left += (box.right - box.left - w) / 2;
  else if (style & DT_RIGHT) left = box.right - w;
  LONG top = box.top;
  if (style & DT_VCENTER) top += (box.bottom - box.top - h) / 2;
  else if (style & DT_BOTTOM) top = box.bottom - h;
  return RECT{left, top, left + w, top + h};
}

// The comparisons are strict, so rectangles that share an edge do not meet: one ending at 50 and
// one starting at 50 stand clear.
bool Meet(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The labels of the mouse picture's buttons: each wholly inside its button, none meeting another.
void ExpectMouseLabelsStandClear(CPaintManagerUI& manager, CControlUI* panel) {
  // A missing panel becomes a null container, so the assertion below reports it instead of the
  // lookup dereferencing null. That assertion leaves only this function; the caller goes on with
  // its remaining checks.
  auto* buttons = panel != nullptr ? static_cast<CContainerUI*>(panel->GetInterface(L"Container")) : nullptr;
  ASSERT_NE(nullptr, buttons);
  std::vector<std::pair<std::string, RECT>> labels;
  for (int i = 0; i < buttons->GetCount(); ++i) {
    CControlUI* child = buttons->GetItemAt(i);
    if (!child->IsVisible() || std::wstring(child->GetClass()) != L"DeviceKeyButton" || child->GetText().IsEmpty()) continue;
    auto* label = static_cast<CLabelUI*>(child->GetInterface(L"Label"));
    ASSERT_NE(nullptr, label);
    const RECT rc = LabelRect(manager, *label);
    const RECT& pos = child->GetPos();
    const std::string name = corvane::os::WideToUtf8(child->GetName().Str());
    EXPECT_TRUE(rc.left >= pos.left && rc.top >= pos.top && rc.right <= pos.right && rc.bottom <= pos.bottom)
        << name << "'s label " << rc.left << "," << rc.top << "-" << rc.right << "," << rc.bottom << " leaves its button "
        << pos.left << "," << pos.top << "-" << pos.right << "," << pos.bottom;
    // Comparing with the labels already collected covers each pair once; the sixth label is held
    // against the five before it.
    for (const auto& [other, seen] : labels) EXPECT_FALSE(Meet(rc, seen)) << name << " and " << other;
    labels.emplace_back(name, rc);
  }
  // Without this count the loop would pass when no button matched the filter above.
  EXPECT_EQ(6u, labels.size()) << "left, right, wheel, forward, back and DPI";
}

class PageFit : public integration::ProgramTest {
protected:
  const char* MachineKinds() const override { return "1"; }
};

TEST_F(PageFit, EveryPageFitsEveryWindowSize) {
  for (SimDeviceKind kind : {SimDeviceKind::MousePad, SimDeviceKind::Keyboard, SimDeviceKind::Mouse, SimDeviceKind::Headset}) {
    ASSERT_TRUE(Sim(kind).Plug().IsOk());
  }
  ASSERT_TRUE(RunUntil([&] {
    return Shown(integration::kMouseItem) && Shown(integration::kKeyboardItem) && Shown(integration::kMousePadItem) &&
           Shown(integration::kHeadsetItem);
  }, 600));
  RunFor(700);  // every item opens its device

  struct Size {
    const char* name;
    int width, height, dpi;
  };
  const Size sizes[] = {{"800x572", 800, 572, 96}, {"1000x640", 1000, 640, 96}, {"1500x960", 1500, 960, 144}};
  const struct {
    const char* name;
    int item;
  } pages[] = {{"mouse", integration::kMouseItem}, {"keyboard", integration::kKeyboardItem},
               {"mousepad", integration::kMousePadItem}, {"headset", integration::kHeadsetItem}};
  CPaintManagerUI& manager = m_window->GetPaintManager();
  for (const Size& size : sizes) {
    SCOPED_TRACE(size.name);
    // The resize has to happen at 96 DPI, because the size passed below is scaled back to it: 1500
    // x 960 at 144 becomes 1000 x 640. Setting the real DPI afterwards brings the window to the
    // full size, which the client size checks confirm.
    CPaintManagerUI::SetAllDPI(96);
    SetWindowPos(m_window->GetHWND(), nullptr, 0, 0, size.width * 96 / size.dpi, size.height * 96 / size.dpi,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CPaintManagerUI::SetAllDPI(size.dpi);
    for (const auto& page : pages) {
      SCOPED_TRACE(page.name);
      m_window->SelectDevice(page.item, true, true);
      RunFor(50);
      // The positions read below come from the layout, so it is brought up to date after the page
      // change.
      manager.UpdateLayout();
      const SIZE client = manager.GetClientSize();
      EXPECT_EQ(size.width, client.cx);
      EXPECT_EQ(size.height, client.cy);
      std::vector<std::string> outside;
      CollectOutside(manager.GetRoot(), outside);
      // All offenders go into one failure message, so a single run shows everything that is
      // outside on this page.
      std::string all;
      for (const std::string& line : outside) all += "\n  " + line;
      EXPECT_TRUE(outside.empty()) << outside.size() << " control(s) outside their parent:" << all;
      if (page.item == integration::kMouseItem) {
        // The search starts at the mouse item's own device control rather than at the window's
        // root.
        ExpectMouseLabelsStandClear(manager, CPaintManagerUI::FindSubControlByName(m_window->DeviceItem(page.item)->GetDevice(),
                                                                                   L"mouse_device_key_buttons"));
      }
      // For example page-mouse-800x572.png. The checks above do not end the test when they fail,
      // so the picture is still saved for a page that does not fit.
      const std::string picture = std::string(CORVANE_BINARY_DIR) + "/page-" + page.name + "-" + size.name + ".png";
      EXPECT_TRUE(manager.SaveSnapshot(picture).IsOk());
    }
  }
  // The DPI is set through a static call, not on this window, so the last size's 144 is taken back
  // before the test ends.
  CPaintManagerUI::SetAllDPI(96);
}

}  // namespace
