/*
 * Adds Return as a line break to the edit field, when returns are wanted and several lines are
 * allowed. DoEvent handles just that key and hands everything else to CEditUI.
 */
#include "platform/ui/CRichEditUI.h"

#include "platform/ui/AttributeTable.h"

#include <cwchar>

namespace {
const corvane::ui::AttributeTable<CRichEditUI>& Attributes() {
  static const auto table = [] {
    corvane::ui::AttributeTable<CRichEditUI> t(L"RichEdit");
    t.Bool(L"wantreturn", &CRichEditUI::SetWantReturn).Bool(L"multiline", &CRichEditUI::SetMultiLine);
    return t;
  }();
  return table;
}
}  // namespace

CRichEditUI::CRichEditUI() { m_uMaxChar = 30000; }

LPCTSTR CRichEditUI::GetClass() const { return L"RichEdit"; }

LPVOID CRichEditUI::GetInterface(LPCTSTR name) {
  if (name && std::wcscmp(name, L"RichEdit") == 0) return this;
  return CEditUI::GetInterface(name);
}

// The flag follows m_bWantReturn alone, so it is set even when the field is single-line or
// read-only.
UINT CRichEditUI::GetControlFlags() const { return CEditUI::GetControlFlags() | (m_bWantReturn ? UIFLAG_WANTRETURN : 0); }

void CRichEditUI::DoEvent(TEventUI& event) {
  // The break counts as one character: at 29999 of 30000 it still fits, at 30000 the key goes to
  // CEditUI.
  if (event.Type == UIEVENT_CHAR && event.chKey == VK_RETURN && m_bWantReturn && m_bMultiLine && !m_bReadOnly &&
      static_cast<UINT>(m_sText.GetLength()) < m_uMaxChar) {
    CDuiString text = m_sText;
    text += L'\n';
    CControlUI::SetText(text);
    return;
  }
  CEditUI::DoEvent(event);
}

void CRichEditUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  if (Attributes().Apply(*this, name, value)) return;
  CEditUI::SetAttribute(name, value);
}
