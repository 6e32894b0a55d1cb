/*
 * Ties three notice names to handlers, with CNotifyPump's map as base.
 */
#include "shell/CMainPage.h"

DUI_BEGIN_MESSAGE_MAP(CMainPage, CNotifyPump)
DUI_ON_MSGTYPE(L"click", OnClick)
DUI_ON_MSGTYPE(L"selectchanged", OnSelectChanged)
DUI_ON_MSGTYPE(L"itemclick", OnItemClick)
DUI_END_MESSAGE_MAP()
