#pragma once
// A progress bar the user drags: "movevaluechanged" while the value moves under the pointer,
// "valuechanged" when the drag ends or the wheel moves it. SetValue raises nothing. Disabled, it
// draws its bar and thumb faded.

#include "platform/ui/CProgressUI.h"

class CSliderUI : public CProgressUI {
public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;
  UINT GetControlFlags() const override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;

  int GetChangeStep() const { return m_nStep; }
  void SetChangeStep(int step) { m_nStep = step > 0 ? step : 1; }
  CDuiString GetThumbImage() const { return m_sThumbImage; }
  void SetThumbImage(LPCTSTR image) { m_sThumbImage = image; }
  // The value under a point of the control.
  int ValueAt(POINT pt) const;
  // Thumb size in skin units; 0 takes the control's height (width when vertical).
  void SetThumbSize(SIZE size) { m_thumbSize = size; }
  // Where the thumb is drawn for the current value.
  RECT GetThumbRect() const;
  void PaintBkImage(HDC hDC) override;
  void PaintForeColor(HDC hDC) override;
  void PaintForeImage(HDC hDC) override;
  void PaintStatusImage(HDC hDC) override;

private:
  bool MoveTo(int value);
  int m_nStep = 1;
  bool m_bCaptured = false;
  CDuiString m_sThumbImage;
  SIZE m_thumbSize{0, 0};
};
