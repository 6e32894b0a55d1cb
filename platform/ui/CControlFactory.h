#pragma once
// Control classes by name. A skin tag finds its class by the tag itself or by "C" + tag + "UI"
// ("Button" finds "CButtonUI"). Registration is explicit: the toolkit's own classes through
// RegisterStandardControls, the program's at start-up. UI thread.

#include "platform/ui/Forward.h"
#include "platform/ui/UIDefs.h"

#include <map>
#include <string>

using CreateClass = CControlUI* (*)();

class CControlFactory {
public:
  static CControlFactory* GetInstance();

  // A new control of the class the tag names, or null.
  CControlUI* CreateControl(LPCTSTR tag) const;
  // A later registration of the same name replaces the earlier one.
  void RegistControl(LPCTSTR className, CreateClass creator);
  bool IsRegistered(LPCTSTR className) const;
  void Release() { m_creators.clear(); }

private:
  CControlFactory();
  std::map<std::wstring, CreateClass> m_creators;
};

namespace corvane::ui {
// The toolkit's own classes; the factory's instance registers them when it is made.
void RegisterStandardControls(CControlFactory& factory);
}  // namespace corvane::ui
