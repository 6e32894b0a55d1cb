#include "platform/ui/CTrayIcon.h"

#include "platform/os/MessagePump.h"

CTrayIcon::~CTrayIcon() { DeleteTrayIcon(); }

void CTrayIcon::CreateTrayIcon(HWND hWnd, UINT iconId, LPCTSTR toolTip, UINT message) {
  if (!hWnd) return;
  m_hWnd = hWnd;
  m_iconId = iconId;
  m_message = message == 0 ? UIMSG_TRAYICON : message;
  m_toolTip = toolTip ? toolTip : L"";
  m_created = true;
  m_visible = true;
}

void CTrayIcon::DeleteTrayIcon() {
  m_created = false;
  m_visible = false;
  m_hWnd = nullptr;
}

bool CTrayIcon::SetTooltipText(LPCTSTR toolTip) {
  if (!m_created) return false;
  m_toolTip = toolTip ? toolTip : L"";
  return true;
}

bool CTrayIcon::SetIcon(UINT iconId) {
  if (!m_created) return false;
  m_iconId = iconId;
  return true;
}

bool CTrayIcon::SetShowIcon() {
  if (!m_created) return false;
  m_visible = true;
  return true;
}

bool CTrayIcon::SetHideIcon() {
  if (!m_created) return false;
  m_visible = false;
  return true;
}

bool CTrayIcon::PostMouseEvent(UINT mouseMessage) const {
  if (!IsVisible()) return false;
  return PostMessageW(m_hWnd, m_message, m_iconId, static_cast<LPARAM>(mouseMessage)) != FALSE;
}
