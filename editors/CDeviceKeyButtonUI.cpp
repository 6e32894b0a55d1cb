/*
 * Paints one key as a button with up to two extra images, and keeps the light state it is given.
 * PaintStatusImage layers them: the button's own image, then the light image, then the key-set
 * image on top. The image setters repaint at once, while SetColor and SetSelected only store.
 */
#include "editors/CDeviceKeyButtonUI.h"

#include "platform/os/CaseFold.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/render/CRenderEngine.h"

#include <cwchar>
#include <new>

CDeviceKeyButtonUI::CDeviceKeyButtonUI() = default;
CDeviceKeyButtonUI::~CDeviceKeyButtonUI() = default;

CControlUI* CDeviceKeyButtonUI::CreateControl() { return new (std::nothrow) CDeviceKeyButtonUI(); }

LPCTSTR CDeviceKeyButtonUI::GetClass() const { return L"DeviceKeyButton"; }

LPVOID CDeviceKeyButtonUI::GetInterface(LPCTSTR name) {
  if (name && std::wcscmp(name, L"DeviceKeyButton") == 0) return this;
  return CButtonUI::GetInterface(name);
}

// A key of the picture needs none of the button's own set-up.
void CDeviceKeyButtonUI::DoInit() {}

void CDeviceKeyButtonUI::DoEvent(TEventUI& event) {
  if (event.Type != UIEVENT_DBLCLICK) {
    CButtonUI::DoEvent(event);
    return;
  }
  // A double-click outside the key or on a disabled key is dropped without reaching the base
  // class.
  if (!RectContains(m_rcItem, event.ptMouse) || !IsEnabled()) return;
  // The base class does not see this event, so the pressed and captured bits are set here.
  m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
  if (m_pManager) m_pManager->SendNotify(this, L"dbclick");
  Invalidate();
}

void CDeviceKeyButtonUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  // A null name becomes an empty key, which matches none of the names below.
  const std::wstring_view key = name ? name : L"";
  if (corvane::os::EqualsCaseBlind(key, L"lightimage")) {
    SetLightImage(value);
    return;
  }
  if (corvane::os::EqualsCaseBlind(key, L"keysetimage")) {
    SetKeySetImage(value);
    return;
  }
  // Returning here keeps the attribute from the base class.
  if (corvane::os::EqualsCaseBlind(key, L"gmnametextcolor")) return;
  CButtonUI::SetAttribute(name, value);
}

void CDeviceKeyButtonUI::PaintStatusImage(HDC hDC) {
  CButtonUI::PaintStatusImage(hDC);
  if (!hDC) return;
  // Needs both a non-zero lit flag and an image; the stored colour and level apply to this image
  // only.
  if (m_lit != 0 && !m_lightImage.IsEmpty()) {
    CRenderEngine::DrawImageString(hDC, m_rcItem, m_rcPaint, m_lightImage.GetData(), nullptr, m_colour, m_level, true);
  }
  // The mark starts hidden, so setting its image alone does not show it; HideKeySetImage(0) must
  // be called too.
  if (m_keySetImageHidden == 0 && !m_keySetImage.IsEmpty()) {
    CRenderEngine::DrawImageString(hDC, m_rcItem, m_rcPaint, m_keySetImage.GetData());
  }
}

void CDeviceKeyButtonUI::SetLightImage(LPCTSTR image) {
  m_lightImage = image;
  Invalidate();
}

void CDeviceKeyButtonUI::SetKeySetImage(LPCTSTR image) {
  m_keySetImage = image;
  Invalidate();
}

void CDeviceKeyButtonUI::SetColor(DWORD colour, int level, BYTE lit) {
  m_colour = colour;
  m_level = level;
  m_lit = lit;
}

void CDeviceKeyButtonUI::HideKeySetImage(BOOL hide) {
  // The raw values are compared, so going from 1 to 2 counts as a change and repaints though the
  // mark stays hidden.
  if (hide == m_keySetImageHidden) return;
  m_keySetImageHidden = hide;
  Invalidate();
}

void CDeviceKeyButtonUI::SetSelected(bool selected) { m_selected = selected; }
