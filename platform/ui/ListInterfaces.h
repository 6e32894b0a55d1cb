#pragma once
// What a list row and the list or combo that owns it know of each other.

#include "platform/ui/UIDefs.h"

#include <string>

class CControlUI;

// The colours rows take from their list; 0 leaves the row's own.
struct ListItemColors {
  DWORD hotBkColor = 0;
  DWORD selectedBkColor = 0;
  DWORD textColor = 0;
  DWORD selectedTextColor = 0;
  // The hot row's image (a row may draw a frame while it is set).
  std::wstring hotImage;
};

// The key state of a mouse event: Ctrl held.
inline constexpr WORD MK_CONTROL = 0x0008;

class IListOwnerUI {
public:
  virtual ~IListOwnerUI() = default;
  virtual const ListItemColors& GetItemColors() const {
    static const ListItemColors none;
    return none;
  }
  virtual int GetCurSel() const = 0;
  virtual bool SelectItem(int index, bool takeFocus = false, bool triggerEvent = true) = 0;
  // Adds a row to the selection, keeping the others; an owner of one selected row selects it.
  virtual bool SelectMultiItem(int index, bool triggerEvent = true) { return SelectItem(index, false, triggerEvent); }
  // Takes a row out of the selection.
  virtual bool UnSelectItem(int) { return false; }
};

class IListItemUI {
public:
  virtual ~IListItemUI() = default;
  virtual int GetIndex() const = 0;
  virtual void SetIndex(int index) = 0;
  virtual IListOwnerUI* GetOwner() const = 0;
  virtual void SetOwner(IListOwnerUI* owner) = 0;
  virtual bool IsSelected() const = 0;
  // Marks the row; with the owner asked, the owner selects it (and notifies when asked to).
  virtual bool Select(bool select = true, bool triggerEvent = true) = 0;
  virtual bool IsHot() const = 0;
};

namespace corvane::ui {
// The row behind a control, or null when the control is no row.
IListItemUI* AsListItem(CControlUI* control);
}  // namespace corvane::ui
