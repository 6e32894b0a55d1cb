#pragma once
// Children side by side from left to right: fixed sizes first, the rest shared by the others.

#include "platform/ui/CContainerUI.h"

class CHorizontalLayoutUI : public CContainerUI {
public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;

protected:
  void LayoutChildren(RECT inner) override;
};
