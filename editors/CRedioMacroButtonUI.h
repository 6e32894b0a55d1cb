#pragma once
// The record button of macro recording: a plain button that also keeps a record image from the
// skin ("redioimage"), which it does not draw. UI thread.

#include "platform/ui/CButtonUI.h"

class CRedioMacroButtonUI : public CButtonUI {
public:
  CRedioMacroButtonUI();
  ~CRedioMacroButtonUI() override;
  static CControlUI* CreateControl();

  LPCTSTR GetClass() const override;  // "RedioMacroButton"
  LPVOID GetInterface(LPCTSTR name) override;
  void DoInit() override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;

  CDuiString GetRedioImage() const { return m_redioImage; }

private:
  CDuiString m_redioImage;
};
