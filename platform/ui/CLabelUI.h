#pragma once
// A line of text. Text style settings are kept for the render engine.

#include "platform/ui/CControlUI.h"
#include "platform/ui/render/RenderTypes.h"


class CLabelUI : public CControlUI {
public:
  CLabelUI();
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;

  void SetTextStyle(UINT style);
  UINT GetTextStyle() const { return m_uTextStyle; }
  void SetTextColor(DWORD color);
  DWORD GetTextColor() const { return m_dwTextColor; }
  void SetDisabledTextColor(DWORD color);
  DWORD GetDisabledTextColor() const { return m_dwDisabledTextColor; }
  void SetFont(int index);
  int GetFont() const { return m_iFont; }
  RECT GetTextPadding() const;
  void SetTextPadding(RECT rc);
  bool IsShowHtml() const { return m_bShowHtml; }
  void SetShowHtml(bool on);
  bool IsAutoCalcWidth() const { return m_bAutoCalcWidth; }
  void SetAutoCalcWidth(bool on);

  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  void PaintText(HDC hDC) override;

  // Alignment words of the skin ("left", "center", "right", "top", "vcenter", "bottom").
  void SetAlignAttr(LPCTSTR value);
  void SetValignAttr(LPCTSTR value);
  void SetEndEllipsis(bool on);
  void SetWordBreak(bool on);

protected:
  // The colour text is drawn in now (disabled or normal); subclasses add their states.
  virtual DWORD CurrentTextColor() const;
  corvane::render::FontChoice CurrentFont() const;
  // Draws text in the control minus the text padding.
  void DrawLabelText(HDC hDC, const CDuiString& text, DWORD color);

  UINT m_uTextStyle = DT_VCENTER | DT_SINGLELINE;
  DWORD m_dwTextColor = 0;
  DWORD m_dwDisabledTextColor = 0;
  int m_iFont = -1;
  RECT m_rcTextPadding{0, 0, 0, 0};
  bool m_bShowHtml = false;
  bool m_bAutoCalcWidth = false;
};
