/*
 * Adds only a class name and interface lookup to the text row it extends.
 */
#include "platform/ui/CListLabelElementUI.h"

#include <cwchar>

LPCTSTR CListLabelElementUI::GetClass() const { return L"ListLabelElement"; }

LPVOID CListLabelElementUI::GetInterface(LPCTSTR name) {
  if (name && std::wcscmp(name, L"ListLabelElement") == 0) return this;
  return CListElementUI::GetInterface(name);
}
