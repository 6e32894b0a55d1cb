#pragma once
// Children one below the other: fixed sizes first, the rest shared by the others.

#include "platform/ui/CContainerUI.h"

class CVerticalLayoutUI : public CContainerUI {
public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;

protected:
  void LayoutChildren(RECT inner) override;
};
