/*
 * Supplies the behaviour shared by all controls: properties, sizes, visibility, focus, events,
 * attributes and painting. Setters store a value and ask for either a repaint or, through
 * NeedParentUpdate, a new layout by the parent. Sizes are stored unscaled and scaled by the
 * manager's DPI object when read. Events that a control does not consume climb the parent chain,
 * and attributes that no derived class knows end here in a diagnostic. Without a manager the
 * control still holds its state, but it neither scales, repaints nor notifies.
 */
#include "platform/ui/CControlUI.h"

#include "platform/ui/AttributeTable.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CResourceManager.h"
#include "platform/ui/render/CRenderEngine.h"
#include "platform/ui/render/RenderContext.h"
#include "platform/ui/render/RenderTarget.h"

#include <optional>

#include <cwchar>

namespace {

using corvane::ui::AttributeTable;

constexpr int kMaxStyleDepth = 8;
// Counts the styles being applied on this thread, across controls, and must be back at 0 once the
// outermost style is done.
thread_local int t_styleDepth = 0;

void SetPosAttr(CControlUI& c, RECT rc) { c.SetFloatPos(rc); }

const AttributeTable<CControlUI>& Attributes() {
  // Built on first use and then shared by all controls.
  static const auto table = [] {
    AttributeTable<CControlUI> t(L"Control");
    t.Text(L"name", &CControlUI::SetName)
        .Text(L"text", &CControlUI::SetText)
        .Text(L"tooltip", &CControlUI::SetToolTip)
        .Text(L"userdata", &CControlUI::SetUserData)
        .Text(L"virtualwnd", &CControlUI::SetVirtualWnd)
        .Text(L"bkimage", &CControlUI::SetBkImage)
        .Text(L"foreimage", &CControlUI::SetForeImage)
        .Bool(L"visible", &CControlUI::SetVisible)
        .Bool(L"enabled", &CControlUI::SetEnabled)
        .Bool(L"mouse", &CControlUI::SetMouseEnabled)
        .Bool(L"keyboard", &CControlUI::SetKeyboardEnabled)
        .Bool(L"float", &CControlUI::SetFloat)
        .Bool(L"menu", &CControlUI::SetContextMenuUsed)
        .Bool(L"resourcetext", &CControlUI::SetResourceText)
        .Rect(L"padding", &CControlUI::SetPadding)
        .Int(L"width", &CControlUI::SetFixedWidth)
        .Int(L"height", &CControlUI::SetFixedHeight)
        .Int(L"minwidth", &CControlUI::SetMinWidth)
        .Int(L"maxwidth", &CControlUI::SetMaxWidth)
        .Int(L"minheight", &CControlUI::SetMinHeight)
        .Int(L"maxheight", &CControlUI::SetMaxHeight)
        .Int(L"bordersize", &CControlUI::SetBorderSize)
        .Color(L"bkcolor", &CControlUI::SetBkColor)
        .Color(L"bordercolor", &CControlUI::SetBorderColor)
        .Custom(L"pos", [](CControlUI& c, const std::wstring& v) {
          auto rc = corvane::ui::ParseRect(v);
          if (!rc) return false;
          SetPosAttr(c, *rc);
          return true;
        })
        .Custom(L"style", [](CControlUI& c, const std::wstring& v) {
          CPaintManagerUI* manager = c.GetManager();
          // Styles live in the manager, so a control without one reports even an existing style as
          // unknown.
          LPCTSTR list = manager ? manager->GetStyle(v.c_str()) : nullptr;
          if (!list) {
            corvane::ui::SkinDiagnostics::Report(L"unknown style '" + v + L"' on '" + c.GetName().Str() + L"'");
            return true;
          }
          // A style may name another style; a loop of them must end.
          if (t_styleDepth >= kMaxStyleDepth) {
            corvane::ui::SkinDiagnostics::Report(L"styles nest deeper than " + std::to_wstring(kMaxStyleDepth) +
                                                 L" at '" + v + L"'");
            return true;
          }
          // Applying the list can come back into this handler through SetAttribute. Eight nested
          // levels are applied; a ninth is reported and skipped, which unwinds the loop.
          ++t_styleDepth;
          c.ApplyAttributeList(list);
          --t_styleDepth;
          return true;
        });
    return t;
  }();
  return table;
}

}  // namespace

CControlUI::CControlUI() = default;

CControlUI::~CControlUI() {
  // Tells the manager to drop this control before its memory goes. A control that was handed back
  // to a caller has no manager by then and skips this.
  if (m_pManager) m_pManager->ReapObjects(this);
}

LPCTSTR CControlUI::GetClass() const { return L"Control"; }

LPVOID CControlUI::GetInterface(LPCTSTR name) {
  if (name && std::wcscmp(name, L"Control") == 0) return this;
  // The end of the chain: a name no class recognised gives null.
  return nullptr;
}

// Derived classes call this first and act only if it returns true. A disabled ancestor blocks
// activation too.
bool CControlUI::Activate() { return IsVisible() && IsEnabledInTree(); }

void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  m_pManager = manager;
  m_pParent = parent;
  // A control without a parent is not initialised here, even with init set.
  if (init && m_pParent) Init();
}

CControlUI* CControlUI::FindControl(FindControlProc proc, LPVOID data, UINT flags) {
  if ((flags & UIFIND_VISIBLE) != 0 && !IsVisible()) return nullptr;
  if ((flags & UIFIND_ENABLED) != 0 && !IsEnabled()) return nullptr;
  // For a hit test, data must point to a POINT. A control with the mouse switched off is treated
  // as if the point missed it.
  if ((flags & UIFIND_HITTEST) != 0 &&
      (!m_bMouseEnabled || !RectContains(m_rcItem, *static_cast<const POINT*>(data)))) {
    return nullptr;
  }
  // The callback decides the match; what it returns becomes the search result, with null meaning
  // carry on.
  return proc(this, data);
}

void CControlUI::Init() {
  if (m_bInited) return;
  // Set before DoInit so that a nested call returns at once. It is not reset here, so moving to
  // another manager does not run DoInit again.
  m_bInited = true;
  DoInit();
}

CDuiString CControlUI::GetText() const {
  // In resource mode m_sText holds an id, looked up on each call, so the result follows the
  // resource manager's current texts.
  if (!m_bResourceText) return m_sText;
  LPCTSTR text = CResourceManager::GetInstance()->GetText(m_sText);
  // A missing id shows itself, so a gap in a language file is visible instead of blank.
  return text ? CDuiString(text) : m_sText;
}

void CControlUI::SetText(LPCTSTR text) {
  // Compares the stored text or id, not the looked-up text.
  if (m_sText == text) return;
  m_sText = text;
  Invalidate();
}

void CControlUI::SetResourceText(bool on) {
  if (m_bResourceText == on) return;
  m_bResourceText = on;
  Invalidate();
}

CDuiString CControlUI::GetToolTip() const {
  if (!m_bResourceText || m_sToolTip.IsEmpty()) return m_sToolTip;
  LPCTSTR text = CResourceManager::GetInstance()->GetText(m_sToolTip);
  return text ? CDuiString(text) : m_sToolTip;
}

void CControlUI::SetBkColor(DWORD color) {
  if (m_dwBackColor == color) return;
  m_dwBackColor = color;
  Invalidate();
}

void CControlUI::SetBorderColor(DWORD color) {
  m_dwBorderColor = color;
  Invalidate();
}

int CControlUI::GetBorderSize() const { return ScaleValue(m_nBorderSize); }

void CControlUI::SetBorderSize(int size) {
  m_nBorderSize = size;
  Invalidate();
}

void CControlUI::SetBkImage(LPCTSTR image) {
  // The same string can be an image description or a file path, so the early exit also needs the
  // mode to match.
  if (m_sBkImage == image && !m_bBkImageFile) return;
  m_sBkImage = image;
  m_bBkImageFile = false;
  Invalidate();
}

void CControlUI::SetBkImageFile(LPCTSTR path) {
  if (m_sBkImage == path && m_bBkImageFile) return;
  m_sBkImage = path;
  m_bBkImageFile = true;
  Invalidate();
}

void CControlUI::SetForeImage(LPCTSTR image) {
  if (m_sForeImage == image) return;
  m_sForeImage = image;
  Invalidate();
}

// Without a manager values come back unscaled, so sizes read before and after attaching can
// differ.
int CControlUI::ScaleValue(int value) const { return m_pManager ? m_pManager->GetDPIObj()->Scale(value) : value; }

void CControlUI::SetPos(RECT rc, bool needInvalidate) {
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  // Both the old and the new rectangle are repainted; without the first call a moved control would
  // leave its old picture behind.
  if (needInvalidate) Invalidate();
  m_rcItem = rc;
  // The layout request is met once the control has its rectangle.
  m_bUpdateNeeded = false;
  if (needInvalidate) Invalidate();
}

RECT CControlUI::GetPadding() const {
  return m_pManager ? m_pManager->GetDPIObj()->Scale(m_rcPadding) : m_rcPadding;
}

void CControlUI::SetPadding(RECT rc) {
  // Padding is applied by the parent's layout, so the parent has to run again, not this control.
  m_rcPadding = rc;
  NeedParentUpdate();
}

SIZE CControlUI::GetFixedXY() const { return m_pManager ? m_pManager->GetDPIObj()->Scale(m_cXY) : m_cXY; }

void CControlUI::SetFixedXY(SIZE xy) {
  m_cXY = xy;
  NeedParentUpdate();
}

// The getters here return scaled values while the setters take unscaled ones. Passing a getter's
// result to a setter would scale it twice.
int CControlUI::GetFixedWidth() const { return ScaleValue(m_cxyFixed.cx); }
void CControlUI::SetFixedWidth(int cx) {
  // Negative sizes are ignored and the old value stays. 0 is allowed and means not fixed to the
  // container's layout.
  if (cx < 0) return;
  m_cxyFixed.cx = cx;
  NeedParentUpdate();
}
int CControlUI::GetFixedHeight() const { return ScaleValue(m_cxyFixed.cy); }
void CControlUI::SetFixedHeight(int cy) {
  if (cy < 0) return;
  m_cxyFixed.cy = cy;
  NeedParentUpdate();
}
int CControlUI::GetMinWidth() const { return ScaleValue(m_cxyMin.cx); }
void CControlUI::SetMinWidth(int cx) {
  if (cx < 0) return;
  m_cxyMin.cx = cx;
  NeedParentUpdate();
}
int CControlUI::GetMaxWidth() const { return ScaleValue(m_cxyMax.cx); }
void CControlUI::SetMaxWidth(int cx) {
  if (cx < 0) return;
  m_cxyMax.cx = cx;
  NeedParentUpdate();
}
int CControlUI::GetMinHeight() const { return ScaleValue(m_cxyMin.cy); }
void CControlUI::SetMinHeight(int cy) {
  if (cy < 0) return;
  m_cxyMin.cy = cy;
  NeedParentUpdate();
}
int CControlUI::GetMaxHeight() const { return ScaleValue(m_cxyMax.cy); }
void CControlUI::SetMaxHeight(int cy) {
  if (cy < 0) return;
  m_cxyMax.cy = cy;
  NeedParentUpdate();
}

// Splits a rectangle into offset and size: 10, 20, 110, 50 becomes offset 10, 20 and size 100 by
// 30. An inverted rectangle gives size 0. The float flag is not touched, so it has to be set
// separately.
void CControlUI::SetFloatPos(RECT rc) {
  m_cXY = SIZE{rc.left, rc.top};
  m_cxyFixed = SIZE{rc.right - rc.left, rc.bottom - rc.top};
  if (m_cxyFixed.cx < 0) m_cxyFixed.cx = 0;
  if (m_cxyFixed.cy < 0) m_cxyFixed.cy = 0;
  NeedParentUpdate();
}

void CControlUI::SetFloat(bool on) {
  if (m_bFloat == on) return;
  m_bFloat = on;
  NeedParentUpdate();
}

// The base ignores the space on offer and reports its fixed size, with 0 where none is set.
SIZE CControlUI::EstimateSize(SIZE) { return SIZE{GetFixedWidth(), GetFixedHeight()}; }

void CControlUI::SetVisible(bool visible) {
  if (m_bVisible == visible) return;
  // Own flag and effective visibility differ when an ancestor is hidden. In that case the flag is
  // stored, but no layout is requested because nothing on screen changes.
  const bool wasVisible = IsVisible();
  m_bVisible = visible;
  // A control that can no longer be seen must not keep the keyboard focus.
  if (m_bFocused && !IsVisible() && m_pManager) m_pManager->SetFocus(nullptr);
  if (IsVisible() != wasVisible) NeedParentUpdate();
}

// Called by the parent when its own visibility changes. It requests no layout, leaving that to the
// control where the change began.
void CControlUI::SetInternVisible(bool visible) {
  m_bInternVisible = visible;
  if (!visible && m_bFocused && m_pManager) m_pManager->SetFocus(nullptr);
}

void CControlUI::SetEnabled(bool enable) {
  if (m_bEnabled == enable) return;
  m_bEnabled = enable;
  if (!enable && m_bFocused && m_pManager) m_pManager->SetFocus(nullptr);
  Invalidate();
}

bool CControlUI::IsEnabledInTree() const {
  // Starts with this control and stops at the first disabled one on the way to the root.
  for (const CControlUI* c = this; c; c = c->m_pParent) {
    if (!c->m_bEnabled) return false;
  }
  return true;
}

void CControlUI::SetFocus() {
  if (m_pManager) m_pManager->SetFocus(this);
}

// The nearest non-empty name wins, so a control can override the one its ancestors set; empty when
// none has one.
CDuiString CControlUI::GetVirtualWnd() const {
  for (const CControlUI* c = this; c; c = c->m_pParent) {
    if (!c->m_sVirtualWnd.IsEmpty()) return c->m_sVirtualWnd;
  }
  return {};
}

void CControlUI::Invalidate() {
  // Hidden controls ask for no repaint. A setter that hides something must therefore have the
  // parent redraw the area.
  if (!IsVisible() || !m_pManager) return;
  m_pManager->Invalidate(m_rcItem);
}

void CControlUI::NeedUpdate() {
  if (!IsVisible()) return;
  m_bUpdateNeeded = true;
  Invalidate();
  if (m_pManager) m_pManager->NeedUpdate();
}

void CControlUI::NeedParentUpdate() {
  // The request goes to the parent because NeedUpdate returns early on a control that has just
  // been hidden.
  if (m_pParent) {
    m_pParent->NeedUpdate();
    m_pParent->Invalidate();
  } else {
    NeedUpdate();
  }
  // Repeated here so that the manager hears of the change even when the control or parent above
  // was hidden and returned early.
  if (m_pManager) m_pManager->NeedUpdate();
}

void CControlUI::Event(TEventUI& event) { DoEvent(event); }

// A return consumes the event, while a break lets it climb to the parent. Focus and timer events
// therefore stay with the control they were sent to.
void CControlUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_SETCURSOR:
      return;
    case UIEVENT_SETFOCUS:
      m_bFocused = true;
      Invalidate();
      return;
    case UIEVENT_KILLFOCUS:
      m_bFocused = false;
      Invalidate();
      return;
    case UIEVENT_TIMER:
      if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_TIMER, event.wParam, event.lParam);
      return;
    case UIEVENT_CONTEXTMENU:
      // A control without a context menu passes the event up, so the nearest ancestor that has one
      // sends the notification in its own name.
      if (IsContextMenuUsed() && m_pManager) {
        m_pManager->SendNotify(this, DUI_MSGTYPE_MENU, event.wParam, event.lParam);
        return;
      }
      break;
    default:
      break;
  }
  if (m_pParent) m_pParent->DoEvent(event);
}

void CControlUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  if (Attributes().Apply(*this, name, value)) return;
  // An unknown name is reported and otherwise ignored, so one misspelt attribute does not stop the
  // rest of the list.
  corvane::ui::SkinDiagnostics::Report(std::wstring(L"unknown attribute '") + (name ? name : L"") + L"' on " +
                                       GetClass() + L" '" + m_sName.Str() + L"'");
}

CControlUI* CControlUI::ApplyAttributeList(LPCTSTR list) {
  auto pairs = corvane::ui::ParseAttributeList(list ? list : L"");
  if (!pairs) {
    corvane::ui::SkinDiagnostics::Report(std::wstring(L"malformed attribute list on '") + m_sName.Str() + L"': " +
                                         (list ? list : L""));
    // A malformed list applies nothing at all, not even the pairs before the mistake.
    return this;
  }
  // Goes through the virtual SetAttribute, so derived classes get their own attributes. Pairs
  // apply in list order, and a later one can override an earlier one.
  for (const auto& [name, value] : *pairs) SetAttribute(name.c_str(), value.c_str());
  return this;
}

bool CControlUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI*) {
  RECT clip{};
  // Having nothing to draw still returns true, since false would end the paint for the controls
  // that follow.
  if (!corvane::render::IntersectRects(clip, rcPaint, m_rcItem)) return true;
  // Kept for the image painters, which limit their drawing to it.
  m_rcPaint = clip;
  // Declared outside the if so that the clip lasts until all the layers below are drawn.
  std::optional<corvane::render::ClipGuard> guard;
  if (auto* target = corvane::render::RenderContext::TargetOf(hDC)) guard.emplace(*target, clip);
  // Later layers cover earlier ones: the fill lies at the bottom, text goes over the images and
  // the border over everything.
  PaintBkColor(hDC);
  PaintBkImage(hDC);
  PaintStatusImage(hDC);
  PaintForeImage(hDC);
  PaintText(hDC);
  PaintBorder(hDC);
  return true;
}

void CControlUI::PaintBkColor(HDC hDC) {
  // Colour 0 means no fill, which leaves whatever the parent drew visible.
  if (m_dwBackColor != 0) CRenderEngine::DrawColor(hDC, m_rcItem, m_dwBackColor);
}

void CControlUI::PaintBkImage(HDC hDC) {
  if (m_sBkImage.IsEmpty()) return;
  if (!m_bBkImageFile) {
    DrawImage(hDC, m_sBkImage);
    return;
  }
  if (!hDC) return;
  corvane::render::TDrawInfo info;
  // A file path goes in whole as the image name instead of being handed to DrawImageString.
  info.imageName = m_sBkImage.Str();
  CRenderEngine::DrawImageInfo(hDC, m_rcItem, m_rcPaint, info, std::nullopt);
}

void CControlUI::PaintForeImage(HDC hDC) {
  if (!m_sForeImage.IsEmpty()) DrawImage(hDC, m_sForeImage);
}

void CControlUI::PaintBorder(HDC hDC) {
  const int size = GetBorderSize();
  // The border needs both a size and a colour; either one at 0 switches it off.
  if (size > 0 && m_dwBorderColor != 0) CRenderEngine::DrawRect(hDC, m_rcItem, size, m_dwBorderColor);
}

bool CControlUI::DrawImage(HDC hDC, const CDuiString& image, LPCTSTR modify) {
  // False also covers the case of nothing to draw, so it does not by itself mean a broken image.
  if (image.IsEmpty() || !hDC) return false;
  return CRenderEngine::DrawImageString(hDC, m_rcItem, m_rcPaint, image.GetData(), modify);
}
