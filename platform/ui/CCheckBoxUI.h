#pragma once
// An option on its own: a click toggles it.

#include "platform/ui/COptionUI.h"

class CCheckBoxUI : public COptionUI {
public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;
  void SetCheck(bool check, bool triggerEvent = true) { Selected(check, triggerEvent); }
  bool GetCheck() const { return IsSelected(); }
};
