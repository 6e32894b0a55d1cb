/*
 * Builds a list row from a layout file and handles its mouse and key events itself. DoEvent turns
 * presses into selection calls on the owning list and reports clicks, Enter, timers and menus
 * through the manager. What it does not handle goes to the parent by way of PassOn, not to the
 * direct base class.
 */
#include "editors/CComboEditContainerElementUI.h"

#include "platform/ui/CDialogBuilder.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/UIDefs.h"

#include <cwchar>
#include <new>

namespace {

// Relies on the mouse event constants being numbered consecutively between these two ends.
bool IsMouseEvent(int type) { return type >= UIEVENT_MOUSEMOVE && type <= UIEVENT_SCROLLWHEEL; }

}  // namespace

CControlUI* CComboEditContainerElementUI::CreateControl() { return new (std::nothrow) CComboEditContainerElementUI(); }

CComboEditContainerElementUI::~CComboEditContainerElementUI() { RemoveAll(); }

LPCTSTR CComboEditContainerElementUI::GetClass() const { return L"ComboEditContainerElement"; }

LPVOID CComboEditContainerElementUI::GetInterface(LPCTSTR name) {
  if (name && std::wcscmp(name, L"ComboEditContainerElement") == 0) return this;
  return CListContainerElementUI::GetInterface(name);
}

void CComboEditContainerElementUI::DoInit() {
  CDialogBuilder builder;
  CControlUI* root = builder.Create(kLayoutFile, nullptr, nullptr, m_pManager, nullptr);
  // Old children go even when the build failed, which leaves the row empty. Removing them before
  // Add keeps a repeated DoInit from stacking a second layout.
  RemoveAll();
  if (root != nullptr) Add(root);
}

void CComboEditContainerElementUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  const CDuiString key(name);
  // These three state images are dropped in any letter case; PaintStatusImage draws nothing for
  // this row either.
  if (key.CompareNoCase(L"normalimage") == 0 || key.CompareNoCase(L"hotimage") == 0 ||
      key.CompareNoCase(L"selectedimage") == 0) {
    return;
  }
  CListContainerElementUI::SetAttribute(name, value);
}

void CComboEditContainerElementUI::PassOn(TEventUI& event) {
  // The owning list (a container) handles what the row does not.
  if (CControlUI* parent = GetParent()) {
    parent->DoEvent(event);
  } else {
    CControlUI::DoEvent(event);
  }
}

void CComboEditContainerElementUI::DoEvent(TEventUI& event) {
  // With the mouse switched off the parent gets the event, so the row neither selects nor turns
  // hot.
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    PassOn(event);
    return;
  }
  const bool enabled = IsEnabled();
  switch (event.Type) {
    case UIEVENT_DBLCLICK:
      // A disabled row swallows the event; it does not reach the parent.
      if (!enabled) return;
      Activate();
      Invalidate();
      return;
    case UIEVENT_KEYDOWN:
      if (!enabled) return;
      if (event.chKey == VK_RETURN) {
        Activate();
        Invalidate();
        if (m_pManager) m_pManager->SendNotify(this, L"return");
        return;
      }
      // Keys other than Enter go on to the parent.
      break;
    case UIEVENT_BUTTONDOWN:
      if (!enabled) return;
      if (m_row.owner == nullptr) return;
      // Without Ctrl the list's single-selection call is used. With Ctrl, a selected row is taken
      // out of the selection and an unselected one is added.
      if ((event.wKeyState & MK_CONTROL) == 0) {
        m_row.owner->SelectItem(m_row.index, true, true);
      } else if (m_row.selected) {
        m_row.owner->UnSelectItem(m_row.index);
      } else {
        m_row.owner->SelectMultiItem(m_row.index, true);
      }
      return;
    case UIEVENT_BUTTONUP:
      if (enabled && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMCLICK);
      return;
    case UIEVENT_MOUSEMOVE: return;
    case UIEVENT_MOUSEENTER:
      if (enabled) {
        m_row.hot = true;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSELEAVE:
      // Tests the flag and not the enabled state, so a row disabled while hot is still reset.
      if (m_row.hot) {
        m_row.hot = false;
        Invalidate();
      }
      return;
    case UIEVENT_TIMER:
      if (m_pManager) m_pManager->SendNotify(this, L"timer", event.wParam, event.lParam);
      return;
    case UIEVENT_CONTEXTMENU:
      if (IsContextMenuUsed()) {
        if (m_pManager) m_pManager->SendNotify(this, L"menu", event.wParam, event.lParam);
        return;
      }
      break;
    default: break;
  }
  PassOn(event);
}
