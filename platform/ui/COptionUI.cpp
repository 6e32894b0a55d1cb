/*
 * Adds a lasting selected state to a button and keeps the options of a group exclusive. Group
 * membership lives in the paint manager as raw pointers, so an option joins when it has both a
 * manager and a group name, and leaves when either changes or it is destroyed. State changes go
 * through Selected, which deselects the other members before it announces itself; the paint
 * methods then pick the selected look and fall back to the button's.
 */
#include "platform/ui/COptionUI.h"

#include "platform/ui/AttributeTable.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/DisabledLook.h"
#include "platform/ui/render/CRenderEngine.h"

#include <algorithm>
#include <cwchar>

namespace {
const corvane::ui::AttributeTable<COptionUI>& Attributes() {
  static const auto table = [] {
    corvane::ui::AttributeTable<COptionUI> t(L"Option");
    t.Text(L"group", &COptionUI::SetGroup)
        .Bool(L"selected", &COptionUI::SetSelectedAttr)
        .Text(L"selectedimage", &COptionUI::SetSelectedImage)
        .Text(L"selectedhotimage", &COptionUI::SetSelectedHotImage)
        .Color(L"selectedtextcolor", &COptionUI::SetSelectedTextColor)
        .Color(L"selectedbkcolor", &COptionUI::SetSelectedBkColor);
    return t;
  }();
  return table;
}
}  // namespace

COptionUI::~COptionUI() {
  if (m_pManager && !m_sGroupName.IsEmpty()) m_pManager->RemoveOptionGroup(m_sGroupName, this);
}

LPCTSTR COptionUI::GetClass() const { return L"Option"; }

LPVOID COptionUI::GetInterface(LPCTSTR name) {
  if (name && std::wcscmp(name, L"Option") == 0) return this;
  return CButtonUI::GetInterface(name);
}

void COptionUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  // Has to come before the base call, which replaces the manager: afterwards the old one could no
  // longer be told to drop this pointer.
  if (m_pManager && m_pManager != manager && !m_sGroupName.IsEmpty()) m_pManager->RemoveOptionGroup(m_sGroupName, this);
  CButtonUI::SetManager(manager, parent, init);
  JoinGroup();
}

void COptionUI::JoinGroup() {
  if (!m_pManager || m_sGroupName.IsEmpty()) return;
  // Repeated calls are harmless because the manager refuses a control that is already a member.
  m_pManager->AddOptionGroup(m_sGroupName, this);
  // A skin that selects two options of a group keeps the one read last.
  if (!m_bSelected) return;
  if (const auto* group = m_pManager->GetOptionGroup(m_sGroupName)) {
    for (CControlUI* other : *group) {
      if (other != this) static_cast<COptionUI*>(other)->m_bSelected = false;
    }
  }
}

void COptionUI::SetGroup(LPCTSTR group) {
  const CDuiString name = group ? group : L"";
  if (name == m_sGroupName) return;
  if (m_pManager && !m_sGroupName.IsEmpty()) m_pManager->RemoveOptionGroup(m_sGroupName, this);
  m_sGroupName = name;
  JoinGroup();
  Selected(m_bSelected, false);
}

void COptionUI::Selected(bool selected, bool triggerEvent) {
  // This early return also ends the recursion through the group, and keeps an unchanged option
  // from notifying.
  if (m_bSelected == selected) return;
  m_bSelected = selected;
  if (selected) m_uButtonState |= UISTATE_SELECTED;
  else m_uButtonState &= ~UISTATE_SELECTED;
  if (m_pManager) {
    if (selected && !m_sGroupName.IsEmpty()) {
      // Copy: a handler of the others' notifications may change the group.
      const auto* group = m_pManager->GetOptionGroup(m_sGroupName);
      const std::vector<CControlUI*> members = group ? *group : std::vector<CControlUI*>{};
      for (CControlUI* other : members) {
        if (other == this) continue;
        // The group is looked up again for each member, since a handler may have removed or
        // destroyed it. Only the pointer value is compared until membership is confirmed.
        const auto* stillThere = m_pManager->GetOptionGroup(m_sGroupName);
        if (!stillThere || std::find(stillThere->begin(), stillThere->end(), other) == stillThere->end()) continue;
        static_cast<COptionUI*>(other)->Selected(false, triggerEvent);
      }
    }
    // Sent after the others are off: when B replaces A, the handler hears A's change first, then
    // B's, and finds the group already settled.
    if (triggerEvent) m_pManager->SendNotify(this, DUI_MSGTYPE_SELECTCHANGED);
  }
  Invalidate();
}

bool COptionUI::Activate() {
  if (!CButtonUI::Activate()) return false;
  // Pressing the selected option of a group leaves it selected, so a click cannot empty the group;
  // an option without a group flips.
  if (!m_sGroupName.IsEmpty()) Selected(true);
  else Selected(!m_bSelected);
  return true;
}

void COptionUI::SetSelectedImage(LPCTSTR image) {
  m_sSelectedImage = image;
  Invalidate();
}

void COptionUI::SetSelectedHotImage(LPCTSTR image) {
  m_sSelectedHotImage = image;
  Invalidate();
}

void COptionUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  if (Attributes().Apply(*this, name, value)) return;
  CButtonUI::SetAttribute(name, value);
}

void COptionUI::PaintBkColor(HDC hDC) {
  // Zero stands for a colour that was not set, here and for the text colours below.
  if (m_bSelected && m_dwSelectedBkColor != 0) {
    const DWORD color = IsEnabledInTree() ? m_dwSelectedBkColor : corvane::ui::DimmedColor(m_dwSelectedBkColor);
    CRenderEngine::DrawColor(hDC, m_rcItem, color);
    return;
  }
  CButtonUI::PaintBkColor(hDC);
}

void COptionUI::PaintStatusImage(HDC hDC) {
  if (!IsEnabledInTree()) {
    PaintDisabledImage(hDC);
    return;
  }
  if (m_bSelected) {
    // A selected hot option tries its hot picture, then the plain selected one, then the button's
    // own states. Each DrawImage that draws nothing passes on to the next.
    if ((m_uButtonState & UISTATE_HOT) != 0 && DrawImage(hDC, m_sSelectedHotImage)) return;
    if (DrawImage(hDC, m_sSelectedImage)) return;
  }
  CButtonUI::PaintStatusImage(hDC);
}

void COptionUI::PaintDisabledImage(HDC hDC) {
  if (DrawImage(hDC, m_sDisabledImage)) return;
  // Without a disabled picture the option keeps showing whether it is selected, faded.
  if (m_bSelected && corvane::ui::DrawDimmedImage(hDC, m_rcItem, m_rcPaint, m_sSelectedImage)) return;
  corvane::ui::DrawDimmedImage(hDC, m_rcItem, m_rcPaint, m_sNormalImage);
}

DWORD COptionUI::CurrentTextColor() const {
  if (!IsEnabledInTree()) {
    if (m_dwDisabledTextColor != 0) return m_dwDisabledTextColor;
    // The colour the option would show when enabled is dimmed, so a disabled option still differs
    // by selection.
    return corvane::ui::DimmedTextColor(m_bSelected && m_dwSelectedTextColor != 0 ? m_dwSelectedTextColor
                                                                                   : CButtonUI::CurrentTextColor());
  }
  if (m_bSelected && m_dwSelectedTextColor != 0) return m_dwSelectedTextColor;
  return CButtonUI::CurrentTextColor();
}
