#pragma once
// A list row that draws a frame while the pointer is over it and it is not selected. UI thread.

#include "platform/ui/CListContainerElementUI.h"

class CCloudShareListItemUI : public CListContainerElementUI {
public:
  static constexpr DWORD kFrameFallback = 0xFF3DA5F4u;

  static CControlUI* CreateControl();
  LPCTSTR GetClass() const override;  // "CloudShareListItemUI"
  bool Activate() override;
  void DoEvent(TEventUI& event) override;
  void DrawItemBk(HDC hDC, const RECT& rcItem) override;
  // Whether the hover frame is drawn: hot, not selected, and the list has a hot-row image.
  bool ShowsHoverFrame() const;
};
