#pragma once
// The sample window of the drawing and window-host tests and of the paint benchmark: buttons,
// options, a slider, a combo, a list, an edit and a progress ring, on a dark ground. The ring is
// an application control built through the builder callback, as the program's own are.

#include "platform/ui/CComboUI.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CProgressUI.h"
#include "platform/ui/IDialogBuilderCallback.h"
#include "platform/ui/render/ChartDrawing.h"

#include <cairo.h>

#include <cwchar>
#include <filesystem>
#include <string>

namespace corvane::ui::sample {

inline constexpr DWORD kGround = 0xFF1E2128;
inline constexpr DWORD kAccent = 0xFF3D8BFD;
inline constexpr DWORD kSelected = 0xFF2ECC71;
inline constexpr DWORD kMark = 0xFFFF00FF;
inline constexpr DWORD kRingFore = 0xFFFFA500;
inline constexpr SIZE kSize{400, 320};

// The image the "icon" button draws at dest='12,6,28,22' (16x16 of kMark).
inline constexpr int kMarkSide = 16;

inline const wchar_t* SkinXml() {
  return LR"(<Window size="400,320">
  <Font id="0" name="DejaVu Sans" size="13" default="true"/>
  <VerticalLayout name="root" bkcolor="#FF1E2128" inset="8,8,8,8" childpadding="6">
    <HorizontalLayout height="28" childpadding="8">
      <Button name="ok" text="OK" width="100" bkcolor="#FF3D8BFD" hotbkcolor="#FF5A9DFF" textcolor="#FFFFFFFF" align="center"/>
      <Button name="icon" width="40" bkcolor="#FF33373F" normalimage="file='mark.png' dest='12,6,28,22'"/>
      <Button name="off" text="Off" width="80" enabled="false" bkcolor="#FF33373F" textcolor="#FFFFFFFF" disabledtextcolor="#FF6B7078"/>
    </HorizontalLayout>
    <HorizontalLayout height="24" childpadding="8">
      <Option name="opt1" group="mode" selected="true" text="One" width="80" bkcolor="#FF33373F" selectedbkcolor="#FF2ECC71" textcolor="#FFFFFFFF"/>
      <Option name="opt2" group="mode" text="Two" width="80" bkcolor="#FF33373F" selectedbkcolor="#FF2ECC71" textcolor="#FFFFFFFF"/>
    </HorizontalLayout>
    <Slider name="slider" height="16" min="0" max="100" value="50" bkcolor="#FF444850" forecolor="#FF3D8BFD" thumbsize="10,16"/>
    <Combo name="combo" height="24" bkcolor="#FF33373F" itemtextcolor="#FFFFFFFF">
      <ListLabelElement text="Alpha"/>
      <ListLabelElement text="Beta"/>
    </Combo>
    <List name="list" height="60" bkcolor="#FF272A31" itemtextcolor="#FFFFFFFF" itemselectedbkcolor="#FF3D8BFD">
      <ListLabelElement name="row0" text="First row" height="20"/>
      <ListLabelElement name="row1" text="Second row" height="20"/>
      <ListLabelElement name="row2" text="Third row" height="20"/>
    </List>
    <Edit name="edit" height="24" bkcolor="#FFFFFFFF" textcolor="#FF000000" textpadding="4,0,4,0" tipvalue="Name"/>
    <HorizontalLayout height="64">
      <ProgressRing name="ring" width="64" min="0" max="100" value="75"/>
      <Label name="caption" text="Ready" textcolor="#FFFFFFFF" textpadding="8,0,0,0"/>
    </HorizontalLayout>
  </VerticalLayout>
</Window>)";
}

// A circular progress: the ring of its value over a grey disk.
class ProgressRingUI : public CProgressUI {
public:
  LPCTSTR GetClass() const override { return L"ProgressRing"; }
  void PaintStatusImage(HDC hDC) override {
    corvane::render::RingStyle style;
    style.ringWidth = ScaleValue(8);
    style.background = 0xFF444850;
    style.foreground = kRingFore;
    style.inner = kGround;
    corvane::render::DrawProgressRing(hDC, m_rcItem, style, m_nValue, m_nMin, m_nMax);
  }
};

class Callback : public IDialogBuilderCallback {
public:
  CControlUI* CreateControl(LPCTSTR className) override {
    if (className && std::wcscmp(className, L"ProgressRing") == 0) return new ProgressRingUI;
    return nullptr;
  }
};

// What the program would set once the window is up: the combo's first row.
inline void SelectDefaults(CPaintManagerUI& manager) {
  CControlUI* found = manager.FindControl(L"combo");
  if (auto* combo = found ? static_cast<CComboUI*>(found->GetInterface(L"Combo")) : nullptr) {
    combo->SelectItem(0, false, false);
  }
}

// Writes the pictures the skin names into folder.
inline bool WriteImages(const std::filesystem::path& folder) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kMarkSide, kMarkSide);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 0, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  const bool ok = cairo_surface_write_to_png(s, (folder / "mark.png").c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

}  // namespace corvane::ui::sample
