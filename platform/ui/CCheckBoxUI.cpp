/*
 * Identifies the control as "CheckBox" and leaves other interface names to the option.
 */
#include "platform/ui/CCheckBoxUI.h"

#include <cwchar>

LPCTSTR CCheckBoxUI::GetClass() const { return L"CheckBox"; }

LPVOID CCheckBoxUI::GetInterface(LPCTSTR name) {
  if (name && std::wcscmp(name, L"CheckBox") == 0) return this;
  return COptionUI::GetInterface(name);
}
