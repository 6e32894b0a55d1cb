#pragma once
// Builds a control tree from skin XML. The file's root may be a <Window> element (its attributes
// go to the window, its <Font> and <Style> children to the paint manager, its first control
// child is the tree's root) or a control. Tags find their class through the factory, then the
// callback; <Include source="file"/> builds another skin file in place. UI thread; builds may
// nest (a callback may build another file).

#include "platform/ui/CDuiString.h"
#include "platform/ui/Forward.h"
#include "platform/ui/IDialogBuilderCallback.h"
#include "platform/ui/UIDefs.h"

class CDialogBuilder {
public:
  // Limits on one build.
  static constexpr int kMaxDepth = 64;
  static constexpr int kMaxControls = 20000;

  // xml is XML text (starting with '<'), a resource name of "res.xml" or a file below the skin
  // folder. The root, adopted by parent when one is given; null when nothing could be built.
  CControlUI* Create(LPCTSTR xml, LPCTSTR type = nullptr, IDialogBuilderCallback* callback = nullptr,
                     CPaintManagerUI* manager = nullptr, CControlUI* parent = nullptr);

  // Why the last Create returned null.
  const CDuiString& GetLastErrorMessage() const { return m_lastError; }

private:
  CDuiString m_lastError;
};
