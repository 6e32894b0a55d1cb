#pragma once
// A row with one text per column; column 0 is also the row's text.

#include "platform/ui/CListLabelElementUI.h"

#include <vector>

class CListTextElementUI : public CListLabelElementUI {
public:
  static constexpr int kMaxColumns = 64;

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;
  CDuiString GetText() const override { return GetText(0); }
  void SetText(LPCTSTR text) override { SetText(0, text); }
  CDuiString GetText(int column) const;
  // Columns past kMaxColumns are ignored.
  void SetText(int column, LPCTSTR text);
  int GetColumnCount() const { return static_cast<int>(m_columns.size()); }

private:
  std::vector<CDuiString> m_columns;
};
