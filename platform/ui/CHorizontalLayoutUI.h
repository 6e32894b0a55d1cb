#pragma once
// Children side by side from left to right: fixed sizes first, the rest shared by the others.

#include "platform/ui/CContainerUI.h"

class CHorizontalLayoutUI : public CContainerUI {
public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;
  // DT_VCENTER centres children shorter than the layout; anything else keeps them at the top.
  void SetChildVAlign(UINT align) { m_childVAlign = align; NeedUpdate(); }
  UINT GetChildVAlign() const { return m_childVAlign; }

protected:
  void LayoutChildren(RECT inner) override;

private:
  UINT m_childVAlign = 0;
};
