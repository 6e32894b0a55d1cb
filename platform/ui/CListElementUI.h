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
  virtual void DrawItemBk(HDC, const RECT&) {}
  virtual void DrawItemText(HDC, const RECT&) {}

protected:
  corvane::ui::ListRowBehaviour m_row;
};
