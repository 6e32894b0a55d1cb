/*
 * Edits and paints a single line of text held in m_sText. Character events change that text
 * through CControlUI::SetText and then notify through the manager when there is one, while losing
 * the focus first forces a digits-only text into its range. Painting starts from the same text and
 * picks the hint, the dots or the plain characters, then adds the caret. Attributes go to this
 * class's own table first and to the label after that.
 */
#include "platform/ui/CEditUI.h"

#include "platform/ui/AttributeTable.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/render/CRenderEngine.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

namespace {
// A negative "maxchar" becomes 0, and with a limit of 0 each typed character is refused.
void SetMaxCharAttr(CEditUI& e, int v) { e.SetMaxChar(v < 0 ? 0u : static_cast<UINT>(v)); }

const corvane::ui::AttributeTable<CEditUI>& Attributes() {
  static const auto table = [] {
    corvane::ui::AttributeTable<CEditUI> t(L"Edit");
    t.Custom(L"maxchar",
             [](CEditUI& e, const std::wstring& v) {
               auto n = corvane::ui::ParseInt(v);
               if (!n) return false;
               SetMaxCharAttr(e, *n);
               return true;
             })
        .Bool(L"numberonly", &CEditUI::SetNumberOnly)
        .Int(L"minvalue", &CEditUI::SetMinValue)
        .Int(L"maxvalue", &CEditUI::SetMaxValue)
        .Bool(L"readonly", &CEditUI::SetReadOnly)
        .Bool(L"password", &CEditUI::SetPasswordMode)
        .Text(L"tipvalue", &CEditUI::SetTipValue)
        .Color(L"tipvaluecolor", &CEditUI::SetTipValueColor);
    return t;
  }();
  return table;
}
}  // namespace

LPCTSTR CEditUI::GetClass() const { return L"Edit"; }

LPVOID CEditUI::GetInterface(LPCTSTR name) {
  if (name && std::wcscmp(name, L"Edit") == 0) return this;
  return CLabelUI::GetInterface(name);
}

UINT CEditUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_TABSTOP | UIFLAG_SETCURSOR : 0; }

bool CEditUI::AcceptsChar(wchar_t ch) const {
  if (ch < 0x20) return false;
  if (m_bNumberOnly && (ch < L'0' || ch > L'9')) return false;
  return true;
}

// Reads the digits into a number, limits it and writes it back. The loop stops as soon as the
// value passes the maximum, so a long text cannot overflow: with a range of 10 to 200, "2500"
// stops at 250 and becomes "200". "007" becomes "10", and "050" becomes "50" because the rewritten
// text drops leading zeros. Empty text stays empty.
void CEditUI::ClampToRange() {
  if (!m_bNumberOnly || m_sText.IsEmpty()) return;
  long long value = 0;
  for (int i = 0; i < m_sText.GetLength() && value <= m_iMaxValue; ++i) value = value * 10 + (m_sText[i] - L'0');
  long long clamped = value;
  if (clamped < m_iMinValue) clamped = m_iMinValue;
  if (clamped > m_iMaxValue) clamped = m_iMaxValue;
  CDuiString text;
  text.Format(L"%lld", clamped);
  if (text != m_sText) CControlUI::SetText(text);
}

void CEditUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_SETFOCUS:
      CLabelUI::DoEvent(event);
      if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_SETFOCUS);
      return;
    case UIEVENT_KILLFOCUS:
      // Clamping comes before the notification, so a "killfocus" handler reads the corrected text.
      // The correction itself sends no "textchanged".
      ClampToRange();
      CLabelUI::DoEvent(event);
      if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_KILLFOCUS);
      return;
    case UIEVENT_CHAR: {
      if (m_bReadOnly || !IsEnabled()) return;
      const wchar_t ch = event.chKey;
      if (ch == VK_RETURN) {
        if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_RETURN);
        return;
      }
      // Backspace is handled before AcceptsChar, which would refuse it as a control character
      // below 0x20.
      if (ch == VK_BACK) {
        if (m_sText.IsEmpty()) return;
        CControlUI::SetText(m_sText.Left(m_sText.GetLength() - 1));
      } else {
        // The limit is tested before appending and binds typing only; a longer text from SetText
        // stays and can still be shortened with Backspace.
        if (!AcceptsChar(ch) || static_cast<UINT>(m_sText.GetLength()) >= m_uMaxChar) return;
        CDuiString text = m_sText;
        text += ch;
        CControlUI::SetText(text);
      }
      if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
      return;
    }
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_BUTTONUP:
    case UIEVENT_DBLCLICK:
    case UIEVENT_KEYDOWN:
    case UIEVENT_MOUSEMOVE:
      // The field keeps its own clicks and keys.
      return;
    default:
      CLabelUI::DoEvent(event);
  }
}

void CEditUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  if (Attributes().Apply(*this, name, value)) return;
  CLabelUI::SetAttribute(name, value);
}

void CEditUI::PaintText(HDC hDC) {
  if (!hDC) return;
  CDuiString text = GetText();
  if (text.IsEmpty() && !IsFocused()) {
    DrawLabelText(hDC, m_sTipValue, m_dwTipValueColor);
    return;
  }
  // The dots replace the local copy before anything is measured, so the caret lines up with what
  // is drawn.
  if (m_bPasswordMode) text = CDuiString(std::wstring(static_cast<std::size_t>(text.GetLength()), L'\u2022').c_str());
  const DWORD color = CurrentTextColor();
  DrawLabelText(hDC, text, color);
  if (!IsFocused() || m_bReadOnly) return;
  // The caret stands after the last character: typing appends there.
  const RECT pad = GetTextPadding();
  RECT extent{m_rcItem.left + pad.left, m_rcItem.top + pad.top, m_rcItem.right - pad.right, m_rcItem.bottom - pad.bottom};
  LONG caretX = extent.left;
  if (!text.IsEmpty()) {
    RECT measure = extent;
    CRenderEngine::DrawTextW(hDC, measure, text.GetData(), color, CurrentFont(), DT_CALCRECT | DT_SINGLELINE);
    // A text wider than the field keeps its caret at the right edge instead of outside it.
    caretX = std::min(measure.right, extent.right - 1);
  }
  const LONG height = std::max<LONG>(ScaleValue(14), 1);
  // Centred on the whole control, not the padded area: from 0 to 30 with height 14, the caret runs
  // from 8 to 22.
  const LONG top = (m_rcItem.top + m_rcItem.bottom - height) / 2;
  CRenderEngine::DrawColor(hDC, RECT{caretX, top, caretX + std::max(1, ScaleValue(1)), top + height}, color);
}

void CEditUI::SetSel(long start, long end) {
  const long length = static_cast<long>(GetText().GetLength());
  // The end is settled first because the start is checked against it. With five characters, (0,
  // -1) gives 0 to 5, while (7, 3) and (-1, 3) both collapse to 3 to 3.
  if (end < 0 || end > length) end = length;
  if (start < 0 || start > end) start = end;
  m_selStart = start;
  m_selEnd = end;
}
