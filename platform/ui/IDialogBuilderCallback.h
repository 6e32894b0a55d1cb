#pragma once
// Builds the skin tags the factory does not know; null when it does not know them either.

#include "platform/ui/Forward.h"
#include "platform/ui/UIDefs.h"

class IDialogBuilderCallback {
public:
  virtual ~IDialogBuilderCallback() = default;
  virtual CControlUI* CreateControl(LPCTSTR className) = 0;
};
