#pragma once
// A progress shown as a ring: the full disk in the background colour, the value's share of a
// turn in the foreground colour from six o'clock, and a white centre. UI thread.

#include "platform/ui/CProgressUI.h"

class CCircleProgressUI : public CProgressUI {
public:
  static CControlUI* CreateControl();
  LPCTSTR GetClass() const override;  // "CircleProgress"
  LPVOID GetInterface(LPCTSTR name) override;
  void PaintBkColor(HDC hDC) override;
  void PaintForeColor(HDC hDC) override;
  void PaintForeImage(HDC) override {}
};
