#pragma once
// The base of text rows in a list or combo.

#include "platform/ui/CLabelUI.h"
#include "platform/ui/ListRowBehaviour.h"

class CListElementUI : public CLabelUI, public IListItemUI {
public:
  CListElementUI();
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;
  bool Activate() override;
  void DoEvent(TEventUI& event) override;

  int GetIndex() const override { return m_row.index; }
  void SetIndex(int index) override { m_row.index = index; }
  IListOwnerUI* GetOwner() const override { return m_row.owner; }
  void SetOwner(IListOwnerUI* owner) override { m_row.owner = owner; }
  bool IsSelected() const override { return m_row.selected; }
  bool Select(bool select = true, bool triggerEvent = true) override { return m_row.Select(*this, select, triggerEvent); }
  bool IsHot() const override { return m_row.hot; }
  // Rows draw their background and text in the list's item colours for their state.
  virtual void DrawItemBk(HDC hDC, const RECT& rcItem);
  virtual void DrawItemText(HDC hDC, const RECT& rcItem);
  void PaintBkColor(HDC hDC) override { DrawItemBk(hDC, m_rcItem); }
  void PaintText(HDC hDC) override { DrawItemText(hDC, m_rcItem); }

protected:
  DWORD CurrentTextColor() const override;
  corvane::ui::ListRowBehaviour m_row;
};
