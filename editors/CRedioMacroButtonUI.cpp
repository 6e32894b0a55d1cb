/*
 * Adds one skin attribute to a button: SetAttribute keeps the value of redioimage for
 * GetRedioImage and hands other names to the base class.
 */
#include "editors/CRedioMacroButtonUI.h"

#include "platform/os/CaseFold.h"

#include <cwchar>
#include <new>

CRedioMacroButtonUI::CRedioMacroButtonUI() = default;
CRedioMacroButtonUI::~CRedioMacroButtonUI() = default;

CControlUI* CRedioMacroButtonUI::CreateControl() { return new (std::nothrow) CRedioMacroButtonUI(); }

LPCTSTR CRedioMacroButtonUI::GetClass() const { return L"RedioMacroButton"; }

LPVOID CRedioMacroButtonUI::GetInterface(LPCTSTR name) {
  if (name && std::wcscmp(name, L"RedioMacroButton") == 0) return this;
  return CButtonUI::GetInterface(name);
}

// The button's own set-up is not wanted here.
void CRedioMacroButtonUI::DoInit() {}

void CRedioMacroButtonUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  // The match ignores case, and the return keeps this attribute from reaching the base class.
  if (corvane::os::EqualsCaseBlind(name ? name : L"", L"redioimage")) {
    m_redioImage = value;
    return;
  }
  CButtonUI::SetAttribute(name, value);
}
