#pragma once
// Pages stacked in one place; only the selected page is visible.

#include "platform/ui/CContainerUI.h"

class CTabLayoutUI : public CContainerUI {
public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;

  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control, bool doNotDestroy = false) override;
  bool RemoveAt(int index, bool doNotDestroy = false) override;
  void RemoveAll() override;

  int GetCurSel() const { return m_iCurSel; }
  // Shows page index; false when there is no such page. Raises "tabselect" only when asked to.
  virtual bool SelectItem(int index, bool triggerEvent = false);
  bool SelectItem(CControlUI* control, bool triggerEvent = false);

  void DoInit() override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  void SetSelectedIndexAttr(int index) { m_iInitSel = index; }

private:
  void ShowOnly(int index);
  int m_iCurSel = -1;
  int m_iInitSel = 0;
};
