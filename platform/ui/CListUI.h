#pragma once
// A scrolling column of rows with one selected row, or several through SelectMultiItem. A row
// the user presses becomes selected and "itemselect" goes out (wParam the new row, lParam the
// old); SelectItem(i, focus, false) selects without it and leaves that row the only one.

#include "platform/ui/CVerticalLayoutUI.h"
#include "platform/ui/ListInterfaces.h"

class CListUI : public CVerticalLayoutUI, public IListOwnerUI {
public:
  CListUI();
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;
  UINT GetControlFlags() const override { return UIFLAG_TABSTOP; }

  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control, bool doNotDestroy = false) override;
  bool RemoveAt(int index, bool doNotDestroy = false) override;
  void RemoveAll() override;

  int GetCurSel() const override { return m_iCurSel; }
  bool SelectItem(int index, bool takeFocus = false, bool triggerEvent = true) override;
  bool SelectItem1(int index, bool takeFocus, bool triggerEvent) { return SelectItem(index, takeFocus, triggerEvent); }
  bool SelectMultiItem(int index, bool triggerEvent = true) override;
  bool UnSelectItem(int index) override;
  bool IsItemSelected(int index) const;
  // Selects with the notification and scrolls the row into view.
  bool SelectItemActivate(int index);
  // Scrolls so the row is in view (after the next layout when none has run yet).
  void EnsureVisible(int index);
  // Scrolls one row height further down (as far as the content goes).
  void LineDown();

  void SetPos(RECT rc, bool needInvalidate = true) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  const ListItemColors& GetItemColors() const override { return m_itemColors; }
  void SetItemHotBkColor(DWORD color) { m_itemColors.hotBkColor = color; }
  void SetItemSelectedBkColor(DWORD color) { m_itemColors.selectedBkColor = color; }
  void SetItemTextColor(DWORD color) { m_itemColors.textColor = color; }
  void SetItemSelectedTextColor(DWORD color) { m_itemColors.selectedTextColor = color; }
  void SetItemHotImage(LPCTSTR image) { m_itemColors.hotImage = image != nullptr ? image : L""; }

protected:
  void Reindex();

private:
  ListItemColors m_itemColors;
  void ScrollTo(int index);
  int m_iCurSel = -1;
  int m_pendingEnsure = -1;
};
