#pragma once
// A list with named columns; rows are CListTextElementUI or container rows.

#include "platform/ui/CListUI.h"

#include <vector>

class CListExUI : public CListUI {
public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;

  // Prepares the list for rows: empties it and keeps the columns.
  void InitListCtrl();
  int AddColumn(LPCTSTR title, int width);
  int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
  CDuiString GetColumnTitle(int column) const;

private:
  struct Column {
    CDuiString title;
    int width = 0;
  };
  std::vector<Column> m_columns;
};
