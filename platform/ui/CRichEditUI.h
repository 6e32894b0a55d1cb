#pragma once
// A text field that may hold several lines; Return starts a new line when it wants returns.

#include "platform/ui/CEditUI.h"

class CRichEditUI : public CEditUI {
public:
  CRichEditUI();
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;
  UINT GetControlFlags() const override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  void SetWantReturn(bool on) { m_bWantReturn = on; }
  bool IsWantReturn() const { return m_bWantReturn; }
  void SetMultiLine(bool on) { m_bMultiLine = on; }
  bool IsMultiLine() const { return m_bMultiLine; }

private:
  bool m_bWantReturn = false;
  bool m_bMultiLine = true;
};
