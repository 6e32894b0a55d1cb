/*
 * Declares a list row that is also a container, passing the row interface on to one shared
 * behaviour object.
 */
#pragma once
// A row that holds controls of its own. A double click (or Activate) sends "itemactivate".

#include "platform/ui/CHorizontalLayoutUI.h"
#include "platform/ui/ListRowBehaviour.h"

class CListContainerElementUI : public CHorizontalLayoutUI, public IListItemUI {
public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;
  bool Activate() override;
  void DoEvent(TEventUI& event) override;

  int GetIndex() const override { return m_row.index; }
  void SetIndex(int index) override { m_row.index = index; }
  IListOwnerUI* GetOwner() const override { return m_row.owner; }
  // The row only points at its owner; the list sets this when indexing and clears it when handing
  // a row back undestroyed.
  void SetOwner(IListOwnerUI* owner) override { m_row.owner = owner; }
  bool IsSelected() const override { return m_row.selected; }
  bool Select(bool select = true, bool triggerEvent = true) override { return m_row.Select(*this, select, triggerEvent); }
  bool IsHot() const override { return m_row.hot; }
  virtual void DrawItemBk(HDC hDC, const RECT& rcItem);
  // Replaces the plain background fill with one that follows the row's state.
  void PaintBkColor(HDC hDC) override { DrawItemBk(hDC, m_rcItem); }

protected:
  corvane::ui::ListRowBehaviour m_row;
};
