/*
 * Shows a tray icon as a status notifier item on the session bus and turns its events into
 * messages posted to a window. CreateTrayIcon gathers the state, hands the item two callbacks and
 * keeps it in m_item. The icon counts as created even when no item could be made, so the setters
 * still succeed and DesktopProblem tells why nothing is shown. The place of a context menu click
 * does not fit in the message; it waits in the shared m_menuPoint until TakeMenuPoint collects it.
 */
#include "platform/ui/CTrayIcon.h"

#include "platform/desktop/SessionBus.h"
#include "platform/desktop/StatusNotifierItem.h"
#include "platform/os/DebugOutputSink.h"
#include "platform/os/MessagePump.h"
#include "platform/os/ProgramPath.h"
#include "platform/os/TextConvert.h"
#include "platform/ui/CMenuWnd.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/render/PngLoader.h"

#include <cstring>

namespace {

using corvane::desktop::IconPixmap;
using corvane::desktop::TrayEvent;

// The skin's picture for the icon, as the protocol's straight-alpha ARGB in network order.
IconPixmap LoadIcon(UINT iconId) {
  // Icon 101, for example, is read from icon_101.png in the resource path.
  const std::wstring path = std::wstring(CPaintManagerUI::GetResourcePath().GetData()) + L"icon_" +
                            std::to_wstring(iconId) + L".png";
  auto image = corvane::render::PngLoader::LoadFile(corvane::os::WideToUtf8(path));
  // A picture that cannot be loaded gives an empty pixmap, and the item is still created.
  if (!image.IsOk()) return {};
  cairo_surface_t* surface = image.Value().Surface();
  // Cairo requires a flush before its pixel memory is read directly.
  cairo_surface_flush(surface);
  IconPixmap icon;
  icon.width = cairo_image_surface_get_width(surface);
  icon.height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  icon.argb.reserve(static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4);
  for (int y = 0; y < icon.height; ++y) {
    for (int x = 0; x < icon.width; ++x) {
      std::uint32_t px = 0;
      // Rows are stride bytes apart, which may be more than width * 4. Reading the pixel as one
      // integer makes the shifts below independent of the machine's byte order.
      std::memcpy(&px, data + y * stride + x * 4, 4);
      const std::uint32_t a = px >> 24;
      // Cairo stores colours multiplied by alpha; this undoes it with rounding. Alpha 128 and
      // colour 64 give (64 * 255 + 64) / 128 = 128. Alpha 0 would divide by zero and yields 0.
      auto straight = [a](std::uint32_t c) { return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a); };
      icon.argb.push_back(static_cast<std::uint8_t>(a));
      icon.argb.push_back(static_cast<std::uint8_t>(straight((px >> 16) & 0xFF)));
      icon.argb.push_back(static_cast<std::uint8_t>(straight((px >> 8) & 0xFF)));
      icon.argb.push_back(static_cast<std::uint8_t>(straight(px & 0xFF)));
    }
  }
  return icon;
}

// The file name without its folders, or a fixed name when that is empty.
std::string ProgramId() {
  const std::string file = corvane::os::ProgramPath::File();
  const std::size_t slash = file.find_last_of('/');
  const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  return name.empty() ? std::string("corvane") : name;
}

UINT MouseMessageOf(TrayEvent event) {
  switch (event) {
    case TrayEvent::Activate:
      return WM_LBUTTONUP;
    // A secondary activation reaches the window as a double click of the left button.
    case TrayEvent::SecondaryActivate:
      return WM_LBUTTONDBLCLK;
    case TrayEvent::ContextMenu:
      return WM_RBUTTONUP;
  }
  return WM_LBUTTONUP;
}

std::vector<corvane::desktop::MenuEntry> MenuEntries(const CTrayIcon::MenuItems& items) {
  std::vector<corvane::desktop::MenuEntry> entries;
  for (const auto& [name, text] : items) {
    entries.push_back({corvane::os::WideToUtf8(name), corvane::os::WideToUtf8(text)});
  }
  return entries;
}

}  // namespace

// Shared with the event callback, so the point outlives this object if a late event still writes
// to it.
CTrayIcon::CTrayIcon() : m_menuPoint(std::make_shared<MenuPoint>()) {}

CTrayIcon::~CTrayIcon() { DeleteTrayIcon(); }

void CTrayIcon::CreateTrayIcon(HWND hWnd, UINT iconId, LPCTSTR toolTip, UINT message) {
  // Tested before DeleteTrayIcon, so a call with a null window leaves the present icon alone.
  if (!hWnd) return;
  DeleteTrayIcon();
  m_hWnd = hWnd;
  m_iconId = iconId;
  m_message = message == 0 ? UIMSG_TRAYICON : message;
  m_toolTip = toolTip ? toolTip : L"";
  m_created = true;
  m_visible = true;
  std::shared_ptr<corvane::desktop::SessionBus> bus = corvane::desktop::SessionBus::Shared();
  if (!bus) {
    m_problem = L"no session bus";
    OutputDebugStringW(L"tray: no session bus; the icon is not shown\n");
    return;
  }
  corvane::desktop::TrayItemState state;
  state.id = ProgramId();
  state.title = state.toolTip = corvane::os::WideToUtf8(m_toolTip.GetData());
  state.icon = LoadIcon(iconId);
  // The bus thread only posts: the window handles the click on its own thread.
  auto sink = [hwnd = m_hWnd, msg = m_message, id = m_iconId, point = m_menuPoint](TrayEvent event, int x, int y) {
    if (event == TrayEvent::ContextMenu) {
      point->x.store(x);
      point->y.store(y);
      // Set after both coordinates and before the message is posted, so a handler that finds the
      // flag also finds the point.
      point->set.store(true);
    }
    PostMessageW(hwnd, msg, id, static_cast<LPARAM>(MouseMessageOf(event)));
  };
  // A choice in the exported menu comes as the toolkit's own menus report one.
  auto menuSink = [hwnd = m_hWnd](const std::string& name) {
    auto* cmd = new MenuCmd();
    cmd->szName = corvane::os::Utf8ToWide(name).c_str();
    // The posted message carries the MenuCmd to the window, which then has to free it; only a
    // failed post leaves it to be deleted here.
    if (!PostMessageW(hwnd, WM_MENUCLICK, reinterpret_cast<WPARAM>(cmd), 0)) delete cmd;
  };
  m_item = corvane::desktop::StatusNotifierItem::Create(std::move(bus), std::move(state), std::move(sink),
                                                        std::move(menuSink));
  m_problem = m_item ? L"" : L"the session bus refused the item's name";
  // Items given before the icon was created are exported now.
  if (m_item && !m_menuItems.empty()) m_item->SetMenu(MenuEntries(m_menuItems));
}

// The menu items are kept, so an icon created again gets the same menu.
void CTrayIcon::DeleteTrayIcon() {
  m_item.reset();
  m_created = false;
  m_visible = false;
  m_hWnd = nullptr;
}

bool CTrayIcon::SetTooltipText(LPCTSTR toolTip) {
  if (!m_created) return false;
  m_toolTip = toolTip ? toolTip : L"";
  // Without an item the text is only remembered, and the call still returns true.
  if (m_item) m_item->SetToolTip(corvane::os::WideToUtf8(m_toolTip.GetData()));
  return true;
}

bool CTrayIcon::SetIcon(UINT iconId) {
  if (!m_created) return false;
  m_iconId = iconId;
  if (m_item) m_item->SetIcon(LoadIcon(iconId));
  return true;
}

bool CTrayIcon::SetShowIcon() {
  if (!m_created) return false;
  m_visible = true;
  if (m_item) m_item->SetVisible(true);
  return true;
}

bool CTrayIcon::SetHideIcon() {
  if (!m_created) return false;
  m_visible = false;
  if (m_item) m_item->SetVisible(false);
  return true;
}

bool CTrayIcon::PostMouseEvent(UINT mouseMessage) const {
  if (!IsVisible()) return false;
  // Takes the same form as the event callback's message, icon id in wParam and mouse message in
  // lParam, but needs no item on the bus.
  return PostMessageW(m_hWnd, m_message, m_iconId, static_cast<LPARAM>(mouseMessage)) != FALSE;
}

bool CTrayIcon::IsShownOnDesktop() const { return IsVisible() && m_item && m_item->IsRegistered(); }

std::wstring CTrayIcon::DesktopProblem() const {
  if (!m_created) return L"the tray icon was not created";
  // While there is no item, the reason is the one CreateTrayIcon recorded; afterwards the item
  // reports its own.
  if (!m_item) return m_problem;
  return corvane::os::Utf8ToWide(m_item->Problem());
}

void CTrayIcon::SetMenuItems(MenuItems items) {
  m_menuItems = std::move(items);
  if (m_item) m_item->SetMenu(MenuEntries(m_menuItems));
}

bool CTrayIcon::TakeMenuPoint(POINT& point) {
  // Reading the flag also clears it, so each stored point is handed out once. On false the
  // caller's point is left unchanged.
  if (!m_menuPoint->set.exchange(false)) return false;
  point.x = m_menuPoint->x.load();
  point.y = m_menuPoint->y.load();
  return true;
}
