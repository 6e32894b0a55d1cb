/*
 * Stores a row's texts by column, growing the store as columns are written.
 */
#include "platform/ui/CListTextElementUI.h"

#include <cwchar>

LPCTSTR CListTextElementUI::GetClass() const { return L"ListTextElement"; }

LPVOID CListTextElementUI::GetInterface(LPCTSTR name) {
  if (name && std::wcscmp(name, L"ListTextElement") == 0) return this;
  return CListLabelElementUI::GetInterface(name);
}

CDuiString CListTextElementUI::GetText(int column) const {
  if (column < 0 || column >= GetColumnCount()) return {};
  return m_columns[static_cast<std::size_t>(column)];
}

void CListTextElementUI::SetText(int column, LPCTSTR text) {
  if (column < 0 || column >= kMaxColumns) return;
  // Writing column 2 of an empty row makes three columns, with 0 and 1 empty.
  if (column >= GetColumnCount()) m_columns.resize(static_cast<std::size_t>(column) + 1);
  m_columns[static_cast<std::size_t>(column)] = text;
  // Keeps the inherited text field equal to column 0.
  if (column == 0) m_sText = text;
  Invalidate();
}
