#pragma once
// A control with children. It owns them: Add adopts the pointer it is given, Remove destroys
// (after the dispatch in progress, when one is). Subclasses lay the children out. UI thread.

#include "platform/ui/CControlUI.h"

#include <memory>
#include <vector>

class CContainerUI : public CControlUI {
public:
  CContainerUI();
  ~CContainerUI() override;

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;

  CControlUI* GetItemAt(int index) const;
  int GetItemIndex(CControlUI* control) const;
  bool SetItemIndex(CControlUI* control, int newIndex);
  int GetCount() const { return static_cast<int>(m_items.size()); }
  // Adopts control. False (nothing adopted) for null or an index past the end.
  virtual bool Add(CControlUI* control);
  virtual bool AddAt(CControlUI* control, int index);
  // Destroys the child unless doNotDestroy, which hands it back to the caller instead.
  virtual bool Remove(CControlUI* control, bool doNotDestroy = false);
  virtual bool RemoveAt(int index, bool doNotDestroy = false);
  virtual void RemoveAll();

  RECT GetInset() const;
  void SetInset(RECT rc);
  int GetChildPadding() const;
  void SetChildPadding(int padding);

  // Scrolling of the content (lists); 0 when the content fits.
  SIZE GetScrollPos() const { return m_scroll; }
  SIZE GetScrollRange() const;
  virtual void SetScrollPos(SIZE pos);
  void SetScrollEnabled(bool vertical) { m_bScrollEnabled = vertical; }
  // Off: a click on a child goes to nobody below this container (the container itself still counts).
  void SetMouseChildEnabled(bool enable = true) { m_bMouseChildEnabled = enable; }
  bool IsMouseChildEnabled() const { return m_bMouseChildEnabled; }

  void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
  CControlUI* FindControl(FindControlProc proc, LPVOID data, UINT flags) override;
  void SetVisible(bool visible = true) override;
  void SetInternVisible(bool visible = true) override;
  void SetPos(RECT rc, bool needInvalidate = true) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* stopControl) override;

  CControlUI* FindSubControl(LPCTSTR name);

protected:
  // Places the non-floating children inside inner; the base gives each the whole of it.
  virtual void LayoutChildren(RECT inner);
  void PlaceFloat(CControlUI* child, RECT inner);
  // Child rectangle from a slot, honouring the child's padding and min/max.
  static RECT ClampToLimits(CControlUI* child, RECT rc);
  void SetContentHeight(int height) { m_contentHeight = height; }
  int ContentHeight() const { return m_contentHeight; }
  RECT InnerRect() const;

  std::vector<std::unique_ptr<CControlUI>> m_items;
  bool m_bMouseChildEnabled = true;
  RECT m_rcInset{0, 0, 0, 0};
  int m_iChildPadding = 0;
  bool m_bScrollEnabled = false;
  SIZE m_scroll{0, 0};
  int m_contentHeight = 0;

private:
  std::unique_ptr<CControlUI> Detach(int index);
  void Dispose(std::unique_ptr<CControlUI> control);
};
