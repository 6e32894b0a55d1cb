// The mouse page's recoil actions: each forwards to the mouse's recoil editor and does nothing
// while another kind of device, or none, is current.

#include "shell/CMainWnd.h"

#include "device/DeviceKind.h"
#include "editors/CShootControlUI.h"
#include "platform/ui/CPaintManagerUI.h"
#include "shell/FileDialogs.h"

#include <string>

namespace {

// The written zero ends the pattern and the literal's own closing zero ends the list, so the
// trailing \0 has to stay.
constexpr wchar_t kShootFilter[] = L"Shoot Files(*.shoot)\0*.shoot;\0";

// Finds the recoil editor by name within the mouse's own page and asks the item for its interface.
// A null mouse, a page without the item and an item without the interface all give null, so
// callers can pass the result of CurrentDeviceOfKind straight in and test once.
CShootControlUI* ShootControlOf(CLumoraUSBDevice* mouse) {
  if (mouse == nullptr) return nullptr;
  CControlUI* found = CPaintManagerUI::FindSubControlByName(mouse, L"ShootControlItem");
  return found ? static_cast<CShootControlUI*>(found->GetInterface(L"ShootControl")) : nullptr;
}

}  // namespace

void CMainWnd::OnShootGunSelected(int index) {
  if (CShootControlUI* shoot = ShootControlOf(CurrentDeviceOfKind(DeviceKind::kMouse))) {
    // The gun is chosen first, so the load runs with the new gun already selected.
    shoot->SelectGun(index);
    shoot->LoadCurrentBullet();
  }
}

void CMainWnd::OnShootBulletSelected(int index) {
  if (CShootControlUI* shoot = ShootControlOf(CurrentDeviceOfKind(DeviceKind::kMouse))) shoot->SelectBullet(index);
}

void CMainWnd::OnShootBulletPrevNext(int next) {
  CShootControlUI* shoot = ShootControlOf(CurrentDeviceOfKind(DeviceKind::kMouse));
  if (shoot == nullptr) return;
  // Zero steps back; every other value steps forward.
  if (next == 0) {
    shoot->SelectPrevBullet();
  } else {
    shoot->SelectNextBullet();
  }
}

void CMainWnd::OnShootBulletSave() {
  if (CShootControlUI* shoot = ShootControlOf(CurrentDeviceOfKind(DeviceKind::kMouse))) shoot->SaveCurrentBullet();
}

void CMainWnd::OnShootReset() {
  if (CShootControlUI* shoot = ShootControlOf(CurrentDeviceOfKind(DeviceKind::kMouse))) shoot->ResetCurrentGun();
}

void CMainWnd::OnShootImport() {
  CLumoraUSBDevice* mouse = CurrentDeviceOfKind(DeviceKind::kMouse);
  if (ShootControlOf(mouse) == nullptr) return;
  std::wstring path;
  const int chosen = ShowOpenFileDialog(kShootFilter, GetHWND(), path);
  // Set before the early return, so a cancelled dialog counts as well.
  m_modalRan = true;
  // An unplug during the dialog can make another device current or end this one.
  if (chosen == 0 || path.empty() || CurrentDeviceOfKind(DeviceKind::kMouse) != mouse) return;
  // The editor is looked up again instead of being kept from before the dialog, since the page may
  // have changed while it was open.
  if (CShootControlUI* shoot = ShootControlOf(mouse)) shoot->ImportShootFile(CDuiString(path));
}

void CMainWnd::OnShootExport() {
  CLumoraUSBDevice* mouse = CurrentDeviceOfKind(DeviceKind::kMouse);
  if (ShootControlOf(mouse) == nullptr) return;
  std::wstring path;
  const int chosen = ShowSaveFileDialog(kShootFilter, GetHWND(), path);
  m_modalRan = true;
  // A cancelled dialog, an empty path or a different current mouse ends the export before a file
  // is touched.
  if (chosen == 0 || path.empty() || CurrentDeviceOfKind(DeviceKind::kMouse) != mouse) return;
  if (CShootControlUI* shoot = ShootControlOf(mouse)) shoot->ExportShootFile(CDuiString(path));
}

void CMainWnd::OnShootXCheck() {
  CShootControlUI* shoot = ShootControlOf(CurrentDeviceOfKind(DeviceKind::kMouse));
  if (shoot == nullptr) return;
  // The direction text is brought up to date before the bullet is saved.
  shoot->UpdateXDirectionText();
  // A toggled direction would otherwise be lost when no edit had the focus.
  shoot->SaveCurrentBullet();
}

void CMainWnd::OnShootYCheck() {
  CShootControlUI* shoot = ShootControlOf(CurrentDeviceOfKind(DeviceKind::kMouse));
  if (shoot == nullptr) return;
  shoot->UpdateYDirectionText();
  shoot->SaveCurrentBullet();
}
