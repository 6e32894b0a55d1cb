#pragma once
// A drop-down list: the rows are its children, the selected row's text is its text. A click
// opens the list; the user's choice of a row sends "itemselect" (wParam new, lParam old).
// SelectItem(i, focus, false) selects without it; a negative index clears the selection.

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
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  const ListItemColors& GetItemColors() const override { return m_itemColors; }
  void SetItemHotBkColor(DWORD color) { m_itemColors.hotBkColor = color; }
  void SetItemSelectedBkColor(DWORD color) { m_itemColors.selectedBkColor = color; }
  void SetItemTextColor(DWORD color) { m_itemColors.textColor = color; }
  void SetItemSelectedTextColor(DWORD color) { m_itemColors.selectedTextColor = color; }

  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control, bool doNotDestroy = false) override;
  bool RemoveAt(int index, bool doNotDestroy = false) override;
  void RemoveAll() override;

  int GetCurSel() const override { return m_iCurSel; }
  bool SelectItem(int index, bool takeFocus = false, bool triggerEvent = true) override;
  bool SelectItem1(int index, bool takeFocus, bool triggerEvent) { return SelectItem(index, takeFocus, triggerEvent); }
  bool IsDropped() const { return m_bDropped; }
  void CloseDrop() { SetDropped(false); }
  // Where the open list shows: below the combo, one row after another (24 each by default).
  RECT GetDropRect() const;
  // The row of the open list under pt, or null.
  CControlUI* FindDropRow(POINT pt) const;
  // Draws the open list over the window; the paint manager calls it after the tree.
  void PaintDrop(HDC hDC, const RECT& rcPaint);
  ~CComboUI() override;

  CControlUI* FindControl(FindControlProc proc, LPVOID data, UINT flags) override;
  // The closed combo shows the chosen row's text; the rows draw only in the drop-down.
  bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* stopControl) override;
  void PaintText(HDC hDC) override;

protected:
  // The rows live in the drop-down, not in the combo's own area.
  void LayoutChildren(RECT) override {}

private:
  void SetDropped(bool dropped);
  ListItemColors m_itemColors;
  void Reindex();
  int m_iCurSel = -1;
  bool m_bDropped = false;
};
