#include "shell/CMainWnd.h"

// Placeholders until this file's owner fills them in.
CControlUI* CMainWnd::CreateControl(LPCTSTR) { return nullptr; }
LPCTSTR CMainWnd::QueryControlText(LPCTSTR, LPCTSTR) { return nullptr; }
int CMainWnd::LoadLanguageIndex() { return 0; }
void CMainWnd::ApplyLanguage(int index) { m_languageIndex = index; }
void CMainWnd::SaveLanguageId(int) {}
void CMainWnd::ApplyFonts(LPCTSTR) {}
