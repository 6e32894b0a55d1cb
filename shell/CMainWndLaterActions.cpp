// Actions whose work belongs to other parts of the program; each is reached by the dispatch and
// does nothing until its part lands.

#include "shell/CMainWnd.h"

DUI_BEGIN_MESSAGE_MAP(CMainWnd, WindowImplBase)
DUI_ON_MSGTYPE(L"itemactivate", HandleItemActivate)
DUI_ON_MSGTYPE(L"setfocus", HandleSetFocus)
DUI_END_MESSAGE_MAP()

// A drag over the keyboard's keys selects them and nothing more.
void CMainWnd::ApplyKeyButtonSelection(CControlUI*) {}

// FIXME: the recoil actions come with the recoil editor (issue 25).
void CMainWnd::OnShootReset() {}
void CMainWnd::OnShootImport() {}
void CMainWnd::OnShootExport() {}
void CMainWnd::OnShootBulletPrevNext(int) {}
void CMainWnd::OnShootGunSelected(int) {}
void CMainWnd::OnShootBulletSelected(int) {}
void CMainWnd::OnShootXCheck() {}
void CMainWnd::OnShootYCheck() {}
void CMainWnd::OnShootBulletSave() {}

// FIXME: the headset's audio actions come with the headset audio editors (issue 25).
void CMainWnd::OnEqSave() {}
void CMainWnd::OnEqDelete() {}
void CMainWnd::OnEqEnableSelected() {}
void CMainWnd::OnEqPresetSelected(int) {}
void CMainWnd::OnEqSliderChanged(int) {}
void CMainWnd::OnMagicVoiceSelected(int) {}
void CMainWnd::OnMagicVoiceEnable() {}
void CMainWnd::OnHeadsetMuteCheck() {}
void CMainWnd::OnMicMuteCheck() {}
void CMainWnd::OnHeadsetVolumeChanged() {}
void CMainWnd::OnMicVolumeChanged() {}

