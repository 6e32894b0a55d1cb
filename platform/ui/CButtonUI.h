#pragma once
// A push button: a click (press and release inside, or Space/Return with the focus) sends
// "click" and then selects the bound page of a named tab layout.

#include "platform/ui/CLabelUI.h"

class CButtonUI : public CLabelUI {
public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;
  UINT GetControlFlags() const override;
  bool Activate() override;
  void SetEnabled(bool enable = true) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;

  CDuiString GetNormalImage() const { return m_sNormalImage; }
  void SetNormalImage(LPCTSTR image);
  CDuiString GetHotImage() const { return m_sHotImage; }
  void SetHotImage(LPCTSTR image);
  CDuiString GetPushedImage() const { return m_sPushedImage; }
  void SetPushedImage(LPCTSTR image);
  CDuiString GetFocusedImage() const { return m_sFocusedImage; }
  void SetFocusedImage(LPCTSTR image);
  CDuiString GetDisabledImage() const { return m_sDisabledImage; }
  void SetDisabledImage(LPCTSTR image);
  CDuiString GetHotForeImage() const { return m_sHotForeImage; }
  void SetHotForeImage(LPCTSTR image);
  DWORD GetHotTextColor() const { return m_dwHotTextColor; }
  void SetHotTextColor(DWORD color) { m_dwHotTextColor = color; }
  DWORD GetPushedTextColor() const { return m_dwPushedTextColor; }
  void SetPushedTextColor(DWORD color) { m_dwPushedTextColor = color; }
  DWORD GetHotBkColor() const { return m_dwHotBkColor; }
  void SetHotBkColor(DWORD color) { m_dwHotBkColor = color; }

  // The tab layout a click switches, and the page it selects.
  void BindTabLayoutName(LPCTSTR name) { m_sBindTabLayoutName = name; }
  CDuiString GetBindTabLayoutName() const { return m_sBindTabLayoutName; }
  void BindTabIndex(int index) { m_iBindTabIndex = index; }
  int GetBindTabLayoutIndex() const { return m_iBindTabIndex; }
  void BindTriggerTabSel(int index = -1);
  void RemoveBindTabIndex();

  UINT GetButtonState() const { return m_uButtonState; }

  void PaintBkColor(HDC hDC) override;
  void PaintStatusImage(HDC hDC) override;
  void PaintForeImage(HDC hDC) override;

protected:
  DWORD CurrentTextColor() const override;
  // The image of the first state that has one: disabled, pushed, hot, focused; else normal.
  const CDuiString& StateImage() const;
  UINT m_uButtonState = 0;
  CDuiString m_sNormalImage;
  CDuiString m_sHotImage;
  CDuiString m_sPushedImage;
  CDuiString m_sFocusedImage;
  CDuiString m_sDisabledImage;
  CDuiString m_sHotForeImage;
  DWORD m_dwHotTextColor = 0;
  DWORD m_dwPushedTextColor = 0;
  DWORD m_dwHotBkColor = 0;
  CDuiString m_sBindTabLayoutName;
  int m_iBindTabIndex = -1;
};
