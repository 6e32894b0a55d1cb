#pragma once
// The container of a device picture. Dragging a rectangle over it marks every key button
// directly inside it that the rectangle touches as selected and the others as not, then sends
// "click_select_end". UI thread.

#include "platform/ui/CVerticalLayoutUI.h"

class CSelectPanelUI : public CVerticalLayoutUI {
public:
  CSelectPanelUI();
  ~CSelectPanelUI() override;
  static CControlUI* CreateControl();

  LPCTSTR GetClass() const override;  // "SelectPanel"
  LPVOID GetInterface(LPCTSTR name) override;
  void DoEvent(TEventUI& event) override;

  bool IsDragging() const { return m_dragging; }
  // The rectangle of the last drag, in window coordinates.
  RECT GetSelectRect() const { return m_selectRect; }

private:
  void OnButtonDown(const TEventUI& event);
  void OnMouseMove(const TEventUI& event);
  void OnButtonUp();
  void MarkKeyButtons();

  POINT m_startPoint{0, 0};
  POINT m_currentPoint{0, 0};
  bool m_dragging = false;
  int m_pressed = 0;
  RECT m_selectRect{0, 0, 0, 0};
};
