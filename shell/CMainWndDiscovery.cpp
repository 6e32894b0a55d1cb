#include "shell/CMainWnd.h"

// Placeholders until this file's owner fills them in.
unsigned DeviceCaptureThread(void*) { return 0; }
bool CMainWnd::MatchSupportedDevice(const HidInterfaceRecord&) { return false; }
bool CMainWnd::AllSupportedDevicesPresent() { return true; }
bool CMainWnd::ClaimSupportedDevice(HidInterfaceRecord&, int*) { return false; }
void CMainWnd::SetRowPresent(int, const std::wstring&) {}
void CMainWnd::SetRowAbsent(int) {}
void CMainWnd::OnDeviceArrived(WPARAM, LPARAM) {}
void CMainWnd::OnDeviceRemoved(WPARAM, LPARAM) {}
void CMainWnd::AddMouseDevice(int) {}
void CMainWnd::AddKeyboardDevice(int) {}
void CMainWnd::AddMousePadDevice(int) {}
void CMainWnd::AddHeadsetDevice(int) {}
void CMainWnd::RemoveMouseDevice(int) {}
void CMainWnd::RemoveKeyboardDevice(int) {}
void CMainWnd::RemoveMousePadDevice(int) {}
void CMainWnd::RemoveHeadsetDevice(int) {}
