#pragma once
// A window onto a picture larger than the button: a drag pans the window over the picture,
// never past its edges. Reports the pointer's entry and exit; sends no click. UI thread.

#include "platform/ui/CButtonUI.h"

class CHandImgSelectButtonUI : public CButtonUI {
public:
  static CControlUI* CreateControl();
  LPCTSTR GetClass() const override;  // "HandImgSelectButton"
  LPVOID GetInterface(LPCTSTR name) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  void PaintStatusImage(HDC hDC) override;

  void SetHandImage(LPCTSTR image);
  // Loads the picture (through the window's context) and shows its top-left part.
  void UpdateImageSource();
  // The window moved by a pointer move of (dx, dy): a move left or up pans toward the picture's
  // right or bottom, a move right or down toward its origin; it stops at every edge.
  static RECT PanWindow(RECT window, SIZE picture, int dx, int dy);
  void OnDrag(POINT pt);

  CDuiString GetDescription() const { return m_description; }
  RECT GetSourceWindow() const { return m_source; }
  void SetPictureSize(SIZE size) { m_picture = size; }
  // The cursor named by the "cursor" attribute; empty for none.
  CDuiString GetCursorName() const { return m_cursor; }

private:
  void Describe();

  CDuiString m_handImage;
  CDuiString m_description;
  RECT m_source{0, 0, 0, 0};
  SIZE m_picture{0, 0};
  bool m_dragging = false;
  POINT m_last{0, 0};
  CDuiString m_cursor;
};
