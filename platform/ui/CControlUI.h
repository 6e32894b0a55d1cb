#pragma once
// The base of every control in a skin tree: identity, text, state, geometry, the virtual hooks
// custom controls override, and the attribute table. UI thread only.

#include "platform/ui/CDuiString.h"
#include "platform/ui/Forward.h"
#include "platform/ui/UIDefs.h"
#include "platform/ui/UIEvents.h"

using FindControlProc = CControlUI* (*)(CControlUI* control, LPVOID data);

class CControlUI {
public:
  CControlUI();
  virtual ~CControlUI();
  CControlUI(const CControlUI&) = delete;
  CControlUI& operator=(const CControlUI&) = delete;

  // Identity.
  virtual CDuiString GetName() const { return m_sName; }
  virtual void SetName(LPCTSTR name) { m_sName = name; }
  // The name without a copy, for look-ups over whole trees.
  const CDuiString& NameRef() const { return m_sName; }
  virtual LPCTSTR GetClass() const;
  // A typed downcast by interface name; each class answers its own name, then asks its base.
  virtual LPVOID GetInterface(LPCTSTR name);
  virtual UINT GetControlFlags() const { return 0; }
  // The user's activation (a click); false when the control cannot be activated now.
  virtual bool Activate();

  // Tree and window.
  virtual CPaintManagerUI* GetManager() const { return m_pManager; }
  virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true);
  virtual CControlUI* GetParent() const { return m_pParent; }
  virtual CControlUI* FindControl(FindControlProc proc, LPVOID data, UINT flags);
  // Runs DoInit once.
  void Init();
  virtual void DoInit() {}
  bool IsInited() const { return m_bInited; }

  // Text. With resource text on, the text is a language text id and GetText returns its
  // translation in the current language.
  virtual CDuiString GetText() const;
  virtual void SetText(LPCTSTR text);
  bool IsResourceText() const { return m_bResourceText; }
  void SetResourceText(bool on);
  CDuiString GetTextId() const { return m_sText; }
  virtual CDuiString GetToolTip() const;
  virtual void SetToolTip(LPCTSTR text) { m_sToolTip = text; }
  CDuiString GetUserToolTitle() const { return m_sUserToolTitle; }
  void SetUserToolTitle(LPCTSTR text) { m_sUserToolTitle = text; }
  CDuiString GetUserToolText() const { return m_sUserToolText; }
  void SetUserToolText(LPCTSTR text) { m_sUserToolText = text; }

  // Data the program keeps on a control.
  virtual CDuiString GetUserData() const { return m_sUserData; }
  virtual void SetUserData(LPCTSTR text) { m_sUserData = text; }
  UINT_PTR GetTag() const { return m_tag; }
  void SetTag(UINT_PTR tag) { m_tag = tag; }

  // Colours and images (image descriptions are kept for the render engine).
  DWORD GetBkColor() const { return m_dwBackColor; }
  void SetBkColor(DWORD color);
  DWORD GetBorderColor() const { return m_dwBorderColor; }
  void SetBorderColor(DWORD color);
  int GetBorderSize() const;
  void SetBorderSize(int size);
  CDuiString GetBkImage() const { return m_sBkImage; }
  void SetBkImage(LPCTSTR image);
  // A picture file drawn whole over the background, named by its own path whatever characters
  // it holds (never read as an image description). SetBkImage replaces it.
  void SetBkImageFile(LPCTSTR path);
  bool IsBkImageFile() const { return m_bBkImageFile; }
  CDuiString GetForeImage() const { return m_sForeImage; }
  void SetForeImage(LPCTSTR image);

  // Geometry. Sizes are kept at 96 DPI and scaled by the window's DPI when read.
  virtual const RECT& GetPos() const { return m_rcItem; }
  virtual void SetPos(RECT rc, bool needInvalidate = true);
  int GetWidth() const { return m_rcItem.right - m_rcItem.left; }
  int GetHeight() const { return m_rcItem.bottom - m_rcItem.top; }
  int GetX() const { return m_rcItem.left; }
  int GetY() const { return m_rcItem.top; }
  RECT GetPadding() const;
  void SetPadding(RECT rc);
  SIZE GetFixedXY() const;
  void SetFixedXY(SIZE xy);
  int GetFixedWidth() const;
  void SetFixedWidth(int cx);
  int GetFixedHeight() const;
  void SetFixedHeight(int cy);
  int GetMinWidth() const;
  void SetMinWidth(int cx);
  int GetMaxWidth() const;
  void SetMaxWidth(int cx);
  int GetMinHeight() const;
  void SetMinHeight(int cy);
  int GetMaxHeight() const;
  void SetMaxHeight(int cy);
  // "pos": for a floating control, the rectangle inside its parent.
  void SetFloatPos(RECT rc);
  bool IsFloat() const { return m_bFloat; }
  void SetFloat(bool on);
  // The size the layout should give; 0 in a dimension means "stretch".
  virtual SIZE EstimateSize(SIZE available);

  // State.
  virtual bool IsVisible() const { return m_bVisible && m_bInternVisible; }
  virtual void SetVisible(bool visible = true);
  virtual void SetInternVisible(bool visible = true);
  virtual bool IsEnabled() const { return m_bEnabled; }
  virtual void SetEnabled(bool enable = true);
  // Enabled itself and in every ancestor: only then does it take input.
  bool IsEnabledInTree() const;
  virtual bool IsMouseEnabled() const { return m_bMouseEnabled; }
  virtual void SetMouseEnabled(bool enable = true) { m_bMouseEnabled = enable; }
  virtual bool IsKeyboardEnabled() const { return m_bKeyboardEnabled; }
  virtual void SetKeyboardEnabled(bool enable = true) { m_bKeyboardEnabled = enable; }
  virtual bool IsFocused() const { return m_bFocused; }
  virtual void SetFocus();
  bool IsContextMenuUsed() const { return m_bMenuUsed; }
  void SetContextMenuUsed(bool used) { m_bMenuUsed = used; }

  // The virtual window whose notify pump gets this control's notifications (inherited).
  void SetVirtualWnd(LPCTSTR name) { m_sVirtualWnd = name; }
  CDuiString GetVirtualWnd() const;

  // Painting and layout requests.
  void Invalidate();
  bool IsUpdateNeeded() const { return m_bUpdateNeeded; }
  void NeedUpdate();
  void NeedParentUpdate();

  // Events: Event filters nothing and hands on to DoEvent; DoEvent bubbles what it does not use.
  virtual void Event(TEventUI& event);
  virtual void DoEvent(TEventUI& event);

  // Skin attributes: own names first, then the base; unknown names are reported.
  virtual void SetAttribute(LPCTSTR name, LPCTSTR value);
  // Applies name="value" pairs, as a named style holds them.
  CControlUI* ApplyAttributeList(LPCTSTR list);

  // Painting: DoPaint clips to the control within rcPaint and runs the hooks in order
  // (background colour, background image, state images, fore image, text, border). Hooks draw
  // in window pixels inside m_rcItem. DoPaint returns false to stop the pass.
  virtual bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* stopControl);
  virtual void PaintBkColor(HDC hDC);
  virtual void PaintBkImage(HDC hDC);
  virtual void PaintStatusImage(HDC) {}
  virtual void PaintForeImage(HDC hDC);
  virtual void PaintText(HDC) {}
  virtual void PaintBorder(HDC hDC);
  // Draws an image description over the control; false when nothing was drawn.
  bool DrawImage(HDC hDC, const CDuiString& image, LPCTSTR modify = nullptr);

protected:
  int ScaleValue(int value) const;
  // The part of the window being painted, inside this control; set by DoPaint.
  RECT m_rcPaint{0, 0, 0, 0};

  CPaintManagerUI* m_pManager = nullptr;
  CControlUI* m_pParent = nullptr;
  CDuiString m_sName;
  CDuiString m_sText;
  CDuiString m_sToolTip;
  CDuiString m_sUserToolTitle;
  CDuiString m_sUserToolText;
  CDuiString m_sUserData;
  CDuiString m_sVirtualWnd;
  CDuiString m_sBkImage;
  CDuiString m_sForeImage;
  UINT_PTR m_tag = 0;
  RECT m_rcItem{0, 0, 0, 0};
  RECT m_rcPadding{0, 0, 0, 0};
  SIZE m_cXY{0, 0};
  SIZE m_cxyFixed{0, 0};
  SIZE m_cxyMin{0, 0};
  SIZE m_cxyMax{9999, 9999};
  DWORD m_dwBackColor = 0;
  DWORD m_dwBorderColor = 0;
  int m_nBorderSize = 0;
  bool m_bVisible = true;
  bool m_bInternVisible = true;
  bool m_bEnabled = true;
  bool m_bMouseEnabled = true;
  bool m_bKeyboardEnabled = true;
  bool m_bFocused = false;
  bool m_bFloat = false;
  bool m_bMenuUsed = false;
  bool m_bResourceText = false;
  bool m_bBkImageFile = false;
  bool m_bUpdateNeeded = true;
  bool m_bInited = false;
};
