#include "shell/CMainWnd.h"

// Placeholders until this file's owner fills them in.
void CMainWnd::CreateDeviceOptionPages() {}
void CMainWnd::DestroyDeviceOptionPages() {}
int CMainWnd::CreateMouseOptionPage(int, int) { return 0; }
int CMainWnd::CreateKeyboardOptionPage(int, int) { return 0; }
int CMainWnd::CreateMousePadOptionPage(int, int) { return 0; }
int CMainWnd::CreateHeadsetOptionPage(int, int) { return 0; }
void CMainWnd::DestroyMouseOptionPage(int, int) {}
void CMainWnd::DestroyKeyboardOptionPage(int, int) {}
void CMainWnd::DestroyMousePadOptionPage(int, int) {}
void CMainWnd::DestroyHeadsetOptionPage(int, int) {}
int CMainWnd::FindDeviceOptionRow(int, int, int, int) { return -1; }
int CMainWnd::FindSupportedDeviceRow(int, int, int, int) { return -1; }
void CMainWnd::SelectDevice(int, bool, bool) {}
void CMainWnd::OnDeviceSelected() {}
void CMainWnd::SelectPrevDevice() {}
void CMainWnd::SelectNextDevice() {}
void CMainWnd::RemoveDeviceItem(int) {}
void CMainWnd::RemoveOptionItem(int, int) {}
bool CMainWnd::FindFirstConnectedDevice(int* first, int* count) { *first = -1; *count = 0; return false; }
CLumoraUSBDevice* CMainWnd::GetCurrentDevice() { return nullptr; }
void CMainWnd::SetSameModeAvailable(bool) {}
void CMainWnd::AttachEventInterface(int, int) {}
void CMainWnd::DetachEventInterface(int, int) {}
bool CMainWnd::IsPairedInterfacePresent(int) { return false; }
void CMainWnd::SwitchMouseInterface(int, int) {}
void CMainWnd::LockKeySetPanel(int, int) {}
CDeviceOptionUI* CMainWnd::DeviceItem(int) { return nullptr; }
int CMainWnd::DeviceItemCount() { return 0; }
