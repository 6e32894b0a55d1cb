#pragma once
// Row state and input shared by the list row classes: a press selects the row through its owner
// and sends "itemclick"; a double click activates ("itemactivate").

#include "platform/ui/ListInterfaces.h"
#include "platform/ui/UIEvents.h"

namespace corvane::ui {

class ListRowBehaviour {
public:
  int index = -1;
  IListOwnerUI* owner = nullptr;
  bool selected = false;
  bool hot = false;

  // Marks the row; asks the owner to select it when select is set.
  bool Select(CControlUI& row, bool select, bool triggerEvent);
  // True when the event was a row event and has been handled.
  bool HandleEvent(CControlUI& row, TEventUI& event);
};

}  // namespace corvane::ui
