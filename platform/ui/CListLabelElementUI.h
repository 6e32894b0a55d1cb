#pragma once
// A row of one text.

#include "platform/ui/CListElementUI.h"

class CListLabelElementUI : public CListElementUI {
public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;
};
