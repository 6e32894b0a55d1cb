#pragma once
// A colour field: the user's click picks hue across and saturation down at the current
// brightness and sends "colorchanged". SetSelectColor raises nothing.

#include "platform/ui/CControlUI.h"

class CColorPaletteUI : public CControlUI {
public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;

  // 0xFFRRGGBB.
  DWORD GetSelectColor() const { return m_dwSelectColor; }
  void SetSelectColor(DWORD color);
  // 0 (black) to 255 (full).
  int GetBrightness() const { return m_brightness; }
  void SetBrightness(int value);
  DWORD ColorAt(POINT pt) const;
  // Hue across, saturation down, at the current brightness, with a ring at the chosen colour.
  void PaintStatusImage(HDC hDC) override;

private:
  bool PickAt(POINT pt);
  DWORD m_dwSelectColor = 0xFFFFFFFFu;
  int m_brightness = 255;
  bool m_bCaptured = false;
};
