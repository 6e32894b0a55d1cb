#pragma once
// An image tile of the skins: a button that draws its hand image over its status image and
// reports the pointer's entry and exit ("msenter", "msleave"). UI thread.

#include "platform/ui/CButtonUI.h"

class CHandImgButtonUI : public CButtonUI {
public:
  static CControlUI* CreateControl();
  LPCTSTR GetClass() const override;  // "HandImgButton"
  LPVOID GetInterface(LPCTSTR name) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  void PaintStatusImage(HDC hDC) override;

  void SetHandImage(LPCTSTR image);
  CDuiString GetHandImage() const { return m_handImage; }
  void SetDeleteNormalImage(LPCTSTR image) { m_deleteNormalImage = image; }
  void SetDeleteHotImage(LPCTSTR image) { m_deleteHotImage = image; }

private:
  CDuiString m_handImage;
  CDuiString m_deleteNormalImage;
  CDuiString m_deleteHotImage;
};

// The enter and leave reports both image buttons share; true when the event was one of them.
bool ReportHoverChange(CButtonUI& button, TEventUI& event, UINT& state);
