#pragma once
// One window's control tree and everything shared by its controls: look-up by name and point,
// focus, notifications to the window's notifiers, control timers, option groups, named styles,
// DPI and layout. Statics hold the program-wide skin settings. UI thread only, except SetTimer
// and KillTimer, which may come from any thread and are carried over to the window's thread.

#include "platform/ui/CDPI.h"
#include "platform/ui/CDuiString.h"
#include "platform/ui/ControlTimers.h"
#include "platform/ui/Forward.h"
#include "platform/ui/UIDefs.h"
#include "platform/ui/UIEvents.h"
#include "platform/ui/render/RenderContext.h"
#include "platform/ui/render/RenderTarget.h"

#include "platform/os/Result.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Where skin files come from; only plain files exist here.
enum UILIB_RESOURCETYPE {
  UILIB_FILE = 1,
  UILIB_ZIP,
  UILIB_RESOURCE,
  UILIB_ZIPRESOURCE,
};

struct MenuCmd;
class CComboUI;

class CPaintManagerUI {
public:
  // Frees a menu command record once its receiver has read it.
  static void DeletePtr(MenuCmd* record);

  CPaintManagerUI();
  ~CPaintManagerUI();
  CPaintManagerUI(const CPaintManagerUI&) = delete;
  CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

  // Binds the manager to its window; the window's thread becomes the manager's thread.
  void Init(HWND hWnd, LPCTSTR name = nullptr);
  HWND GetPaintWindow() const { return m_hWndPaint; }
  CDuiString GetName() const { return m_sName; }
  bool IsOwnerThread() const { return std::this_thread::get_id() == m_ownerThread; }

  // Program-wide skin settings.
  static void SetInstance(HINSTANCE instance);
  static HINSTANCE GetInstance();
  // The program's folder, with a trailing separator.
  static CDuiString GetInstancePath();
  static void SetResourcePath(LPCTSTR path);
  static const CDuiString& GetResourcePath();
  static void SetResourceType(int type);
  static int GetResourceType();
  static std::vector<CPaintManagerUI*> GetManagers();
  // Sets the DPI of every window.
  static void SetAllDPI(int dpi);

  // Runs until WM_QUIT; returns its exit code.
  static int MessageLoop();
  // Offers a message to the pre-message filters of the managers of its window and ancestors.
  static bool TranslateMessage(const MSG* msg);

  // DPI.
  CDPI* GetDPIObj() { return &m_dpi; }
  const CDPI* GetDPIObj() const { return &m_dpi; }
  void SetDPI(int dpi);
  // Rebuilds what depends on the DPI (fonts, images, layout).
  void ResetDPIAssets();

  // The control tree. AttachDialog adopts the root.
  bool AttachDialog(CControlUI* root);
  CControlUI* GetRoot() const { return m_root.get(); }
  // Gives control and its subtree this manager and runs each one's DoInit once.
  bool InitControls(CControlUI* control, CControlUI* parent = nullptr);
  // Forgets everything that refers to a dying or removed control: focus, hover, capture,
  // timers, queued notifications, option groups.
  void ReapObjects(CControlUI* control);
  // Destroys a removed control after the dispatch in progress returns (now when none is).
  void DestroyLater(std::unique_ptr<CControlUI> control);
  bool IsDispatching() const { return m_dispatchDepth > 0; }

  CControlUI* FindControl(LPCTSTR name) const;
  CControlUI* FindControl(POINT pt) const;
  // Below parent (parent itself included); the first in tree order.
  static CControlUI* FindSubControlByName(CControlUI* parent, LPCTSTR name);
  static CControlUI* FindSubControlByClass(CControlUI* parent, LPCTSTR className, int index = 0);

  // Skin-wide settings from the root's window element.
  void AddStyle(LPCTSTR name, LPCTSTR attributeList);
  LPCTSTR GetStyle(LPCTSTR name) const;
  // Applies one attribute of the skin's window element; false when the name is unknown.
  bool SetWindowAttribute(LPCTSTR name, LPCTSTR value);
  SIZE GetInitSize() const;
  void SetInitSize(int cx, int cy);
  SIZE GetMinInfo() const;
  void SetMinInfo(int cx, int cy);
  SIZE GetMaxInfo() const;
  void SetMaxInfo(int cx, int cy);
  RECT GetCaptionRect() const;
  void SetCaptionRect(RECT rc) { m_rcCaption = rc; }
  RECT GetSizeBox() const { return m_dpi.Scale(m_rcSizeBox); }
  SIZE GetRoundCorner() const { return m_dpi.Scale(m_roundCorner); }
  bool IsLayered() const { return m_layered; }
  DWORD GetDefaultTextColor() const { return m_defaultTextColor; }
  void SetDefaultTextColor(DWORD color) { m_defaultTextColor = color; }

  // Fonts, kept for the render engine.
  struct FontInfo {
    int id = -1;
    CDuiString name;
    int size = 12;
    bool bold = false;
    bool underline = false;
    bool italic = false;
    bool shared = false;
  };
  int AddFont(int id, LPCTSTR name, int size, bool bold, bool underline, bool italic, bool shared = false);
  const FontInfo* GetFontInfo(int id) const;
  void SetDefaultFont(LPCTSTR name, int size, bool bold, bool underline, bool italic, bool shared = false);
  const FontInfo& GetDefaultFontInfo() const { return m_defaultFont; }
  void RemoveAllFonts(bool shared = false);
  // The font a control with font index id draws with: the table's entry, else the default.
  corvane::render::FontChoice GetFontChoice(int id) const;

  // Focus.
  CControlUI* GetFocus() const { return m_focus; }
  void SetFocus(CControlUI* control);
  bool SetNextTabControl(bool forward = true);

  // Notifications. The synchronous form calls every notifier before returning and may re-enter.
  bool AddNotifier(INotifyUI* notifier);
  bool RemoveNotifier(INotifyUI* notifier);
  void SendNotify(TNotifyUI& msg, bool async = false);
  void SendNotify(CControlUI* control, LPCTSTR type, WPARAM wParam = 0, LPARAM lParam = 0, bool async = false);
  // Delivers queued notifications; the window does it on its own thread.
  void DispatchAsyncNotify();
  std::size_t AsyncNotifyCount() const { return m_asyncNotify.size(); }
  // Queued notifications dropped because the queue was full.
  std::size_t AsyncNotifyOverflow() const { return m_asyncOverflow; }
  static constexpr std::size_t kMaxAsyncNotify = 1024;

  // Option groups: options of one group exclude each other.
  bool AddOptionGroup(LPCTSTR group, CControlUI* control);
  const std::vector<CControlUI*>* GetOptionGroup(LPCTSTR group) const;
  void RemoveOptionGroup(LPCTSTR group, CControlUI* control);
  void RemoveAllOptionGroups() { m_optionGroups.clear(); }

  // Message filters: pre-filters see queued messages before dispatch, filters see the
  // window's messages before the toolkit does.
  bool AddPreMessageFilter(IMessageFilterUI* filter);
  bool RemovePreMessageFilter(IMessageFilterUI* filter);
  bool AddMessageFilter(IMessageFilterUI* filter);
  bool RemoveMessageFilter(IMessageFilterUI* filter);
  bool PreMessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
  // The window procedure's toolkit part; true when the message was handled.
  bool MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

  // Control timers: each expiry sends the control a timer event until killed. Arming a timer
  // that is already pending leaves it as it is.
  bool SetTimer(CControlUI* control, UINT timerId, UINT elapse);
  bool KillTimer(CControlUI* control, UINT timerId);
  void KillTimer(CControlUI* control);
  void RemoveAllTimers();
  bool IsTimerPending(CControlUI* control, UINT timerId) const;

  // Painting and layout. Invalidation is coalesced until the next paint.
  void Invalidate();
  void Invalidate(const RECT& rc);
  bool IsPaintPending() const { return m_paintPending; }
  RECT GetInvalidRect() const { return m_rcInvalid; }
  void NeedUpdate() { m_updateNeeded = true; }
  bool IsUpdateNeeded() const { return m_updateNeeded; }
  // Lays the tree out in the client area if anything asked for it.
  void UpdateLayout();
  // The open list of a combo, drawn over the tree and hit first; set while it is open.
  void SetDropOverlay(CComboUI* combo, bool open);
  CComboUI* GetDropOverlay() const { return m_dropOverlay; }

  // Paints the invalid part through the control hooks: into hDC when given, else into the
  // window's own render target, which is then handed to the present hook (the window host).
  void Paint(HDC hDC);
  // The window's drawing context and its target (sized to the client area at the last paint).
  corvane::render::RenderContext& GetRenderContext() { return m_renderContext; }
  HDC GetPaintDC() { return m_renderContext.Dc(); }
  const corvane::render::RenderTarget* GetRenderTarget() const { return m_renderTarget.get(); }
  // Lays out and paints the whole window, then writes it to a PNG file.
  corvane::Status SaveSnapshot(const std::string& path);
  // Called after each paint into the window's own target with the rectangle painted.
  using PresentHook = void (*)(CPaintManagerUI& manager, const RECT& painted);
  static void SetPresentHook(PresentHook hook);
  SIZE GetClientSize() const;
  void SetClientSize(SIZE size);

  // Input, in client coordinates; the window procedure and the test driver call these.
  void HandleMouseMove(POINT pt, WORD keyState);
  // The pointer left the window: the control under it gets its leave event.
  void HandleMouseLeave();
  void HandleButtonDown(POINT pt, WORD keyState);
  void HandleButtonUp(POINT pt, WORD keyState);
  void HandleDoubleClick(POINT pt, WORD keyState);
  void HandleRightButtonDown(POINT pt, WORD keyState);
  void HandleContextMenu(POINT pt);
  void HandleMouseWheel(POINT pt, int delta);
  void HandleKeyDown(WPARAM key, LPARAM lParam);
  void HandleKeyUp(WPARAM key, LPARAM lParam);
  void HandleChar(WPARAM ch, LPARAM lParam);
  // Delivers one control timer's expiry.
  void HandleControlTimer(UINT_PTR localId);
  POINT GetMousePos() const { return m_lastMouse; }

  // The tooltip of the control under the pointer, shown once the pointer rests on it.
  static constexpr UINT kToolTipHoverMs = 400;
  bool IsToolTipShown() const { return m_toolTipOwner != nullptr; }
  CControlUI* GetToolTipOwner() const { return m_toolTipOwner; }
  CDuiString GetToolTipText() const { return m_toolTipText; }
  CDuiString GetToolTipTitle() const { return m_toolTipTitle; }

  // "windowinit" goes out once, from the message loop, after the window is created.
  bool IsWindowInitSent() const { return m_windowInitSent; }
  void SendWindowInitIfDue();

  // The private message that wakes the window for marshalled timer requests and queued
  // notifications.
  static UINT WakeMessage();

private:
  class DispatchScope;
  void EndDispatch();
  void SendEvent(CControlUI* control, TEventUI& event);
  CControlUI* FindInputTarget(POINT pt) const;
  void ApplyTimerRequests();
  void PostWake();
  void HandleWake();
  void ShowToolTip();
  void HideToolTip();
  bool IsLive(CControlUI* control) const;
  // Makes the window's target match the client size and the context match the skin settings.
  bool PrepareTarget();
  void Unregister();

  HWND m_hWndPaint = nullptr;
  CDuiString m_sName;
  std::thread::id m_ownerThread;
  std::unique_ptr<CControlUI> m_root;
  std::vector<std::unique_ptr<CControlUI>> m_delayedDestroy;
  int m_dispatchDepth = 0;

  CDPI m_dpi;
  SIZE m_initSize{0, 0};
  SIZE m_minInfo{0, 0};
  SIZE m_maxInfo{0, 0};
  RECT m_rcCaption{0, 0, 0, 0};
  RECT m_rcSizeBox{0, 0, 0, 0};
  SIZE m_roundCorner{0, 0};
  bool m_layered = false;
  DWORD m_defaultTextColor = 0xFF000000u;
  SIZE m_clientSize{0, 0};
  bool m_clientSizeSet = false;
  std::map<std::wstring, std::wstring> m_styles;
  std::map<int, FontInfo> m_fonts;
  FontInfo m_defaultFont;

  CControlUI* m_focus = nullptr;
  CControlUI* m_hover = nullptr;
  CControlUI* m_capture = nullptr;
  CComboUI* m_dropOverlay = nullptr;
  POINT m_lastMouse{0, 0};
  CControlUI* m_toolTipOwner = nullptr;
  CDuiString m_toolTipText;
  CDuiString m_toolTipTitle;

  std::vector<INotifyUI*> m_notifiers;
  std::deque<TNotifyUI> m_asyncNotify;
  std::size_t m_asyncOverflow = 0;
  std::vector<IMessageFilterUI*> m_preFilters;
  std::vector<IMessageFilterUI*> m_filters;
  std::map<std::wstring, std::vector<CControlUI*>> m_optionGroups;

  corvane::ui::ControlTimers m_timers;
  std::atomic<bool> m_wakePending{false};
  // The window that wake-ups go to; read by other threads, so kept apart from m_hWndPaint.
  std::atomic<HWND> m_wakeTarget{nullptr};

  std::unique_ptr<corvane::render::RenderTarget> m_renderTarget;
  corvane::render::RenderContext m_renderContext;
  bool m_paintPending = false;
  RECT m_rcInvalid{0, 0, 0, 0};
  bool m_updateNeeded = true;
  bool m_windowInitSent = false;
  bool m_firstLayoutDone = false;
};
