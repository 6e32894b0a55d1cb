// The main window's own notification map, and the one action that deliberately does nothing.

#include "shell/CMainWnd.h"

DUI_BEGIN_MESSAGE_MAP(CMainWnd, WindowImplBase)
DUI_ON_MSGTYPE(L"itemactivate", HandleItemActivate)
DUI_ON_MSGTYPE(L"setfocus", HandleSetFocus)
DUI_END_MESSAGE_MAP()

// A drag over the keyboard's keys selects them and nothing more.
void CMainWnd::ApplyKeyButtonSelection(CControlUI*) {}
