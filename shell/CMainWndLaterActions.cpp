// Actions whose work belongs to other parts of the program; each is reached by the dispatch and
// does nothing until its part lands.

#include "shell/CMainWnd.h"

DUI_BEGIN_MESSAGE_MAP(CMainWnd, WindowImplBase)
DUI_ON_MSGTYPE(L"itemactivate", HandleItemActivate)
DUI_ON_MSGTYPE(L"setfocus", HandleSetFocus)
DUI_END_MESSAGE_MAP()

// FIXME: the key-assignment actions come with the key-assignment editor (issue 23).
void CMainWnd::OnKeyButtonClick(int) {}
void CMainWnd::OnKeySetSave() {}
void CMainWnd::OnKeySetDefault() {}
void CMainWnd::OnKeySetCancel() {}
void CMainWnd::OnKeySetProfileSave() {}
void CMainWnd::OnKeyFunctionSelected() {}
void CMainWnd::OnMouseKeyFunctionSelected(int) {}
void CMainWnd::OnKeyComboCheck(int) {}

// A drag over the keyboard's keys selects them and nothing more.
void CMainWnd::ApplyKeyButtonSelection(CControlUI*) {}

// FIXME: the profile list actions come with the profile operations (issue 22).
void CMainWnd::OnDefaultButton() {}
void CMainWnd::OnProfileAdd() {}
void CMainWnd::OnProfileDelete() {}
void CMainWnd::OnProfileExport() {}
void CMainWnd::OnProfileImport() {}
void CMainWnd::OnProfileCopy() {}
void CMainWnd::OnProfileReset() {}
void CMainWnd::OnProfileRename() {}

// FIXME: the profile menu button comes with the recoil and headset actions (issue 25).
void CMainWnd::OnProfileMenuToggle() {}

// FIXME: the macro actions come with the macro page (issue 24).
void CMainWnd::OnMacroRecordStart() {}
void CMainWnd::OnMacroRecordStop() {}
void CMainWnd::OnMacroAdd() {}
void CMainWnd::OnMacroDelete() {}
void CMainWnd::OnMacroRename() {}
void CMainWnd::SaveSelectedMacro() {}
void CMainWnd::OnMacroCancel() {}
void CMainWnd::OnMacroExport() {}
void CMainWnd::OnMacroImport() {}
void CMainWnd::OnMacroEventUp() {}
void CMainWnd::OnMacroEventDown() {}
void CMainWnd::OnMacroEventToTop() {}
void CMainWnd::OnMacroEventToBottom() {}
void CMainWnd::OnMacroEventDelete() {}
void CMainWnd::OnMacroEventDeleteAll() {}
void CMainWnd::OnMacroInsertMoveX(int) {}
void CMainWnd::OnMacroInsertMoveY(int) {}
void CMainWnd::OnMacroCycleSelected() {}
void CMainWnd::OnMacroSelected() {}
void CMainWnd::ShowMacroActionMenu() {}

// FIXME: the settings window comes with the update window (issue 26).
void CMainWnd::ShowSetWnd(int) {}
