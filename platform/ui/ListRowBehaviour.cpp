/*
 * Carries out row input on state that each row object keeps for itself. HandleEvent turns presses
 * into Select, which passes the choice on to the owner; hover events only switch the hot flag and
 * repaint.
 */
#include "platform/ui/ListRowBehaviour.h"

#include "platform/ui/CControlUI.h"
#include "platform/ui/CPaintManagerUI.h"

namespace corvane::ui {

IListItemUI* AsListItem(CControlUI* control) {
  return control ? static_cast<IListItemUI*>(control->GetInterface(L"ListItem")) : nullptr;
}

bool ListRowBehaviour::Select(CControlUI& row, bool select, bool triggerEvent) {
  // A row already marked still goes on when the owner's current selection is another row, so the
  // two come back into step.
  if (selected == select && (!select || !owner || owner->GetCurSel() == index)) return true;
  selected = select;
  if (select && owner && owner->GetCurSel() != index) owner->SelectItem(index, false, triggerEvent);
  row.Invalidate();
  return true;
}

bool ListRowBehaviour::HandleEvent(CControlUI& row, TEventUI& event) {
  CPaintManagerUI* manager = row.GetManager();
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_RBUTTONDOWN:
      // A disabled row swallows the press: it counts as handled, but neither notifies nor selects.
      if (!row.IsEnabledInTree()) return true;
      if (manager) manager->SendNotify(&row, DUI_MSGTYPE_ITEMCLICK);
      Select(row, true, true);
      return true;
    case UIEVENT_DBLCLICK:
      if (row.IsEnabledInTree()) row.Activate();
      return true;
    case UIEVENT_MOUSEENTER:
      hot = true;
      row.Invalidate();
      return true;
    case UIEVENT_MOUSELEAVE:
      hot = false;
      row.Invalidate();
      return true;
    case UIEVENT_BUTTONUP:
      return true;
    default:
      return false;
  }
}

}  // namespace corvane::ui
