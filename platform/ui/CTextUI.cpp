/*
 * Makes a label that wraps its text between words, by setting DT_WORDBREAK at construction.
 */
#include "platform/ui/CTextUI.h"

#include <cwchar>

CTextUI::CTextUI() { m_uTextStyle = DT_WORDBREAK; }

LPCTSTR CTextUI::GetClass() const { return L"Text"; }

LPVOID CTextUI::GetInterface(LPCTSTR name) {
  if (name && std::wcscmp(name, L"Text") == 0) return this;
  return CLabelUI::GetInterface(name);
}
