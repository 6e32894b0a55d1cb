#pragma once
// A value in a range, shown as a bar. SetValue clamps into the range and raises nothing.

#include "platform/ui/CLabelUI.h"

class CProgressUI : public CLabelUI {
public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;

  bool IsHorizontal() const { return m_bHorizontal; }
  void SetHorizontal(bool on) { m_bHorizontal = on; }
  int GetMinValue() const { return m_nMin; }
  void SetMinValue(int min);
  int GetMaxValue() const { return m_nMax; }
  void SetMaxValue(int max);
  int GetValue() const { return m_nValue; }
  void SetValue(int value);
  DWORD GetForeColor() const { return m_dwForeColor; }
  void SetForeColor(DWORD color);
  void PaintStatusImage(HDC hDC) override;
  virtual void PaintForeColor(HDC hDC);
  void PaintForeImage(HDC hDC) override;

protected:
  // The filled part of the control for the current value.
  RECT FilledRect() const;

  bool m_bHorizontal = true;
  int m_nMin = 0;
  int m_nMax = 100;
  int m_nValue = 0;
  DWORD m_dwForeColor = 0;
};
