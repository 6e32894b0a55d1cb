/*
 * Keeps a label's text style, colours, font index and padding, and draws its text with them.
 * Setters store a value and ask for a repaint, or for a new parent layout where the width is
 * concerned. Painting resolves the colour, font and scaled padding afresh each time, so the stored
 * values stay unscaled. Subclasses change the look by overriding the colour choice or by calling
 * the shared drawing routine with their own text.
 */
#include "platform/ui/CLabelUI.h"

#include "platform/ui/AttributeTable.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/render/CRenderEngine.h"

#include <cwchar>

namespace {
const corvane::ui::AttributeTable<CLabelUI>& Attributes() {
  // The table is built once, on first use, and shared by all labels; it holds member functions,
  // and the label is passed in with each Apply.
  static const auto table = [] {
    corvane::ui::AttributeTable<CLabelUI> t(L"Label");
    t.Text(L"align", &CLabelUI::SetAlignAttr)
        .Text(L"valign", &CLabelUI::SetValignAttr)
        .Bool(L"endellipsis", &CLabelUI::SetEndEllipsis)
        .Bool(L"wordbreak", &CLabelUI::SetWordBreak)
        .Int(L"font", &CLabelUI::SetFont)
        .Color(L"textcolor", &CLabelUI::SetTextColor)
        .Color(L"disabledtextcolor", &CLabelUI::SetDisabledTextColor)
        .Rect(L"textpadding", &CLabelUI::SetTextPadding)
        .Bool(L"showhtml", &CLabelUI::SetShowHtml)
        .Bool(L"autocalcwidth", &CLabelUI::SetAutoCalcWidth);
    return t;
  }();
  return table;
}
}  // namespace

CLabelUI::CLabelUI() = default;

LPCTSTR CLabelUI::GetClass() const { return L"Label"; }

LPVOID CLabelUI::GetInterface(LPCTSTR name) {
  if (name && std::wcscmp(name, L"Label") == 0) return this;
  return CControlUI::GetInterface(name);
}

void CLabelUI::SetTextStyle(UINT style) {
  m_uTextStyle = style;
  Invalidate();
}
void CLabelUI::SetTextColor(DWORD color) {
  m_dwTextColor = color;
  Invalidate();
}
void CLabelUI::SetDisabledTextColor(DWORD color) {
  m_dwDisabledTextColor = color;
  Invalidate();
}
void CLabelUI::SetFont(int index) {
  m_iFont = index;
  Invalidate();
}
RECT CLabelUI::GetTextPadding() const {
  // Scaled on reading, so a caller must not scale the result again. Without a manager the stored
  // padding is returned as it is.
  return m_pManager ? m_pManager->GetDPIObj()->Scale(m_rcTextPadding) : m_rcTextPadding;
}
void CLabelUI::SetTextPadding(RECT rc) {
  m_rcTextPadding = rc;
  Invalidate();
}
void CLabelUI::SetShowHtml(bool on) {
  m_bShowHtml = on;
  Invalidate();
}
void CLabelUI::SetAutoCalcWidth(bool on) {
  m_bAutoCalcWidth = on;
  // A change here concerns the control's width, so the parent has to lay out again; a repaint
  // would not be enough.
  NeedParentUpdate();
}

void CLabelUI::SetAlignAttr(LPCTSTR value) {
  const std::wstring v = value ? value : L"";
  // Both bits are cleared first so an earlier alignment cannot linger. "left", null or an unknown
  // word sets neither, which means left.
  m_uTextStyle &= ~(DT_CENTER | DT_RIGHT);
  if (v.find(L"center") != std::wstring::npos) m_uTextStyle |= DT_CENTER;
  if (v.find(L"right") != std::wstring::npos) m_uTextStyle |= DT_RIGHT;
  Invalidate();
}

void CLabelUI::SetValignAttr(LPCTSTR value) {
  const std::wstring v = value ? value : L"";
  m_uTextStyle &= ~(DT_VCENTER | DT_BOTTOM);
  if (v.find(L"vcenter") != std::wstring::npos || v.find(L"center") != std::wstring::npos) m_uTextStyle |= DT_VCENTER;
  if (v.find(L"bottom") != std::wstring::npos) m_uTextStyle |= DT_BOTTOM;
  Invalidate();
}

void CLabelUI::SetEndEllipsis(bool on) {
  if (on) m_uTextStyle |= DT_END_ELLIPSIS;
  else m_uTextStyle &= ~DT_END_ELLIPSIS;
  Invalidate();
}

void CLabelUI::SetWordBreak(bool on) {
  if (on) {
    m_uTextStyle |= DT_WORDBREAK;
    // Word break and single line exclude each other, so each branch sets one flag and clears the
    // other.
    m_uTextStyle &= ~DT_SINGLELINE;
  } else {
    m_uTextStyle &= ~DT_WORDBREAK;
    m_uTextStyle |= DT_SINGLELINE;
  }
  Invalidate();
}

void CLabelUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  if (Attributes().Apply(*this, name, value)) return;
  CControlUI::SetAttribute(name, value);
}

// A colour of 0 means "not set" and falls through to the next choice: the disabled colour, the
// label's own, the manager's default, then 0xFF000000 without a manager. A disabled label with no
// disabled colour therefore looks like an enabled one.
DWORD CLabelUI::CurrentTextColor() const {
  if (!IsEnabledInTree() && m_dwDisabledTextColor != 0) return m_dwDisabledTextColor;
  if (m_dwTextColor != 0) return m_dwTextColor;
  return m_pManager ? m_pManager->GetDefaultTextColor() : 0xFF000000u;
}

corvane::render::FontChoice CLabelUI::CurrentFont() const {
  return m_pManager ? m_pManager->GetFontChoice(m_iFont) : corvane::render::FontChoice{};
}

void CLabelUI::DrawLabelText(HDC hDC, const CDuiString& text, DWORD color) {
  if (text.IsEmpty() || !hDC) return;
  const RECT pad = GetTextPadding();
  RECT rc{m_rcItem.left + pad.left, m_rcItem.top + pad.top, m_rcItem.right - pad.right, m_rcItem.bottom - pad.bottom};
  // Padding can use up the whole control, and then nothing is drawn.
  if (RectIsEmpty(rc)) return;
  const auto font = CurrentFont();
  if (m_bShowHtml) CRenderEngine::DrawHtmlText(hDC, rc, text.GetData(), color, font, m_uTextStyle);
  else CRenderEngine::DrawTextW(hDC, rc, text.GetData(), color, font, m_uTextStyle);
}

void CLabelUI::PaintText(HDC hDC) { DrawLabelText(hDC, GetText(), CurrentTextColor()); }
