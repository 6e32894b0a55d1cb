/*
 * Adds a column list to the plain list; columns and rows are stored separately, so emptying the
 * rows leaves the columns alone.
 */
#include "platform/ui/CListExUI.h"

#include <cwchar>

LPCTSTR CListExUI::GetClass() const { return L"ListEx"; }

LPVOID CListExUI::GetInterface(LPCTSTR name) {
  if (name && std::wcscmp(name, L"ListEx") == 0) return this;
  return CListUI::GetInterface(name);
}

void CListExUI::InitListCtrl() { RemoveAll(); }

int CListExUI::AddColumn(LPCTSTR title, int width) {
  m_columns.push_back({title, width});
  // The returned index is the one GetColumnTitle takes.
  return GetColumnCount() - 1;
}

CDuiString CListExUI::GetColumnTitle(int column) const {
  if (column < 0 || column >= GetColumnCount()) return {};
  return m_columns[static_cast<std::size_t>(column)].title;
}
