#pragma once
// A one-line text field. The user's typing (characters appended at the end, Backspace removes
// the last) honours the character limit and digits-only; a digits-only field with a range is
// brought into it when the focus leaves. Raises "setfocus", "killfocus", "textchanged" and
// "return"; SetText raises nothing.

#include "platform/ui/CLabelUI.h"

#include <limits>

class CEditUI : public CLabelUI {
public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;
  UINT GetControlFlags() const override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  // The user's own text, never a language text: "resourcetext" translates only the tooltip.
  CDuiString GetText() const override { return m_sText; }

  void SetMaxChar(UINT max) { m_uMaxChar = max; }
  UINT GetMaxChar() const { return m_uMaxChar; }
  void SetNumberOnly(bool on) { m_bNumberOnly = on; }
  bool IsNumberOnly() const { return m_bNumberOnly; }
  void SetMinValue(int value) { m_iMinValue = value; }
  int GetMinValue() const { return m_iMinValue; }
  void SetMaxValue(int value) { m_iMaxValue = value; }
  int GetMaxValue() const { return m_iMaxValue; }
  void SetReadOnly(bool on) { m_bReadOnly = on; }
  bool IsReadOnly() const { return m_bReadOnly; }
  void SetPasswordMode(bool on) { m_bPasswordMode = on; }
  bool IsPasswordMode() const { return m_bPasswordMode; }
  // Grey hint shown while the field is empty.
  void SetTipValue(LPCTSTR tip) { m_sTipValue = tip; }
  CDuiString GetTipValue() const { return m_sTipValue; }
  void SetTipValueColor(DWORD color) { m_dwTipValueColor = color; }

  // The text (dots in password mode), the grey hint while empty and a caret with the focus.
  void PaintText(HDC hDC) override;
  // The selection as character positions, kept within the text; -1 as the end means its end.
  void SetSel(long start, long end);
  long GetSelStart() const { return m_selStart; }
  long GetSelEnd() const { return m_selEnd; }

protected:
  virtual bool AcceptsChar(wchar_t ch) const;
  void ClampToRange();

  UINT m_uMaxChar = 255;
  bool m_bNumberOnly = false;
  bool m_bReadOnly = false;
  bool m_bPasswordMode = false;
  int m_iMinValue = std::numeric_limits<int>::min();
  int m_iMaxValue = std::numeric_limits<int>::max();
  CDuiString m_sTipValue;
  DWORD m_dwTipValueColor = 0xFF8A8F98u;
  long m_selStart = 0;
  long m_selEnd = 0;
};
