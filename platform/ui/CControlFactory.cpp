/*
 * Maps class names to creator functions in one shared instance, which registers the toolkit's
 * controls when first requested.
 */
#include "platform/ui/CControlFactory.h"

#include "platform/ui/StandardControls.h"

CControlFactory* CControlFactory::GetInstance() {
  static CControlFactory instance;
  return &instance;
}

CControlFactory::CControlFactory() { corvane::ui::RegisterStandardControls(*this); }

CControlUI* CControlFactory::CreateControl(LPCTSTR tag) const {
  if (!tag || !*tag) return nullptr;
  // The exact tag wins over the wrapped form.
  auto it = m_creators.find(tag);
  if (it == m_creators.end()) it = m_creators.find(L"C" + std::wstring(tag) + L"UI");
  // The new control belongs to the caller.
  return it == m_creators.end() ? nullptr : it->second();
}

void CControlFactory::RegistControl(LPCTSTR className, CreateClass creator) {
  if (!className || !*className || !creator) return;
  // Overwrites an existing entry of the same name.
  m_creators[className] = creator;
}

bool CControlFactory::IsRegistered(LPCTSTR className) const { return className && m_creators.count(className) != 0; }
