#pragma once
// A drop-down list: the rows are its children, the selected row's text is its text. A click
// opens the list; the user's choice of a row sends "itemselect" (wParam new, lParam old).
// SelectItem(i, focus, false) selects without it.

#include "platform/ui/CContainerUI.h"
#include "platform/ui/ListInterfaces.h"

class CComboUI : public CContainerUI, public IListOwnerUI {
public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;
  UINT GetControlFlags() const override { return UIFLAG_TABSTOP; }
  CDuiString GetText() const override;
  bool Activate() override;
  void DoEvent(TEventUI& event) override;

  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control, bool doNotDestroy = false) override;
  bool RemoveAt(int index, bool doNotDestroy = false) override;
  void RemoveAll() override;

  int GetCurSel() const override { return m_iCurSel; }
  bool SelectItem(int index, bool takeFocus = false, bool triggerEvent = true) override;
  bool SelectItem1(int index, bool takeFocus, bool triggerEvent) { return SelectItem(index, takeFocus, triggerEvent); }
  bool IsDropped() const { return m_bDropped; }
  void CloseDrop() { m_bDropped = false; }

  CControlUI* FindControl(FindControlProc proc, LPVOID data, UINT flags) override;

protected:
  // The rows live in the drop-down, not in the combo's own area.
  void LayoutChildren(RECT) override {}

private:
  void Reindex();
  int m_iCurSel = -1;
  bool m_bDropped = false;
};
