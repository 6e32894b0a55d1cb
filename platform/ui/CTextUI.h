#pragma once
// Text that may wrap over several lines.

#include "platform/ui/CLabelUI.h"

class CTextUI : public CLabelUI {
public:
  CTextUI();
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;
};
