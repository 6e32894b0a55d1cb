/*
 * Runs one window's control tree: layout, painting, focus, events, notifications, and lookup by
 * name, class or point. The manager owns the root and refers to controls elsewhere by raw pointer,
 * so ReapObjects must clear those before a control dies. Events and notifications run inside a
 * DispatchScope, and controls removed meanwhile wait in a list until the outermost scope ends.
 * Changes only mark the layout or a rectangle as stale; Paint later lays out, draws that rectangle
 * and passes it to the present hook. A mutex-guarded list of managers, shared by the process,
 * supports changes to all windows.
 */
#include "platform/ui/CPaintManagerUI.h"

#include "platform/os/Clock.h"
#include "platform/os/DebugOutputSink.h"
#include "platform/os/MessagePump.h"
#include "platform/os/ProgramPath.h"
#include "platform/os/TextConvert.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "platform/os/WindowTimers.h"
#include "platform/ui/AttributeParsers.h"
#include "platform/ui/CComboUI.h"
#include "platform/ui/CControlUI.h"
#include "platform/ui/CMenuWnd.h"
#include "platform/ui/SkinDiagnostics.h"
#include "platform/ui/render/CRenderEngine.h"

#include <algorithm>
#include <cwchar>
#include <mutex>

namespace {

struct Statics {
  std::mutex mutex;  // guards managers; the rest is set at start-up on the UI thread
  std::vector<CPaintManagerUI*> managers;
  HINSTANCE instance = nullptr;
  CDuiString resourcePath;
  int resourceType = UILIB_FILE;
  std::atomic<CPaintManagerUI::PresentHook> present{nullptr};
};

Statics& Shared() {
  static Statics s;
  return s;
}

CControlUI* FindByName(CControlUI* control, LPVOID data) {
  return std::wcscmp(control->NameRef().GetData(), static_cast<LPCTSTR>(data)) == 0 ? control : nullptr;
}

// Accepts the first control offered; the flags given to the tree walk do the filtering and set the
// order.
CControlUI* FindByPoint(CControlUI* control, LPVOID) { return control; }

struct ClassQuery {
  LPCTSTR className;
  int index;
};

CControlUI* FindByClass(CControlUI* control, LPVOID data) {
  auto* q = static_cast<ClassQuery*>(data);
  if (std::wcscmp(control->GetClass(), q->className) != 0) return nullptr;
  // The index counts down on each match. With index 2 the first two matches lower it to 0 and the
  // third is returned.
  return q->index-- == 0 ? control : nullptr;
}

CControlUI* InitOne(CControlUI* control, LPVOID) {
  control->Init();
  // Returning null keeps the walk going, so the whole subtree is initialised.
  return nullptr;
}

struct TabStops {
  std::vector<CControlUI*> controls;
};

CControlUI* CollectTabStop(CControlUI* control, LPVOID data) {
  if ((control->GetControlFlags() & UIFLAG_TABSTOP) != 0 && control->IsKeyboardEnabled() &&
      control->IsEnabledInTree()) {
    static_cast<TabStops*>(data)->controls.push_back(control);
  }
  return nullptr;
}

}  // namespace

// Counts event and notification dispatches in progress; controls removed meanwhile die when the
// outermost one returns.
class CPaintManagerUI::DispatchScope {
public:
  explicit DispatchScope(CPaintManagerUI& manager) : m_manager(manager) { ++m_manager.m_dispatchDepth; }
  ~DispatchScope() {
    // Nested scopes only lower the count. A handler that sends another notification therefore
    // cannot free controls still in use further up the call stack.
    if (--m_manager.m_dispatchDepth == 0) m_manager.EndDispatch();
  }
  DispatchScope(const DispatchScope&) = delete;
  DispatchScope& operator=(const DispatchScope&) = delete;

private:
  CPaintManagerUI& m_manager;
};

CPaintManagerUI::CPaintManagerUI() : m_ownerThread(std::this_thread::get_id()) {
  m_renderContext.SetFontLookup([this](int index) -> std::optional<corvane::render::FontChoice> {
    // GetFontChoice would answer an unknown id with the default font, so the lookup checks first
    // and reports that there is no such font.
    if (!GetFontInfo(index)) return std::nullopt;
    return GetFontChoice(index);
  });
  auto& s = Shared();
  std::lock_guard lock(s.mutex);
  s.managers.push_back(this);
}

CPaintManagerUI::~CPaintManagerUI() {
  RemoveAllTimers();
  // The tree dies while the manager is whole: each control reaps itself here.
  m_root.reset();
  m_delayedDestroy.clear();
  Unregister();
}

void CPaintManagerUI::Unregister() {
  auto& s = Shared();
  std::lock_guard lock(s.mutex);
  std::erase(s.managers, this);
}

void CPaintManagerUI::Init(HWND hWnd, LPCTSTR name) {
  m_hWndPaint = hWnd;
  m_wakeTarget.store(hWnd);
  m_sName = name ? name : L"";
  // Workers read the owner thread without a lock: it changes only while a window is bound.
  if (hWnd) m_ownerThread = std::this_thread::get_id();
  // "windowinit" and anything queued before the loop runs wait for this wake-up.
  PostWake();
}

void CPaintManagerUI::DeletePtr(MenuCmd* record) { delete record; }

void CPaintManagerUI::SetInstance(HINSTANCE instance) { Shared().instance = instance; }
HINSTANCE CPaintManagerUI::GetInstance() { return Shared().instance; }

CDuiString CPaintManagerUI::GetInstancePath() {
  return CDuiString(corvane::os::Utf8ToWide(corvane::os::ProgramPath::Folder()));
}

void CPaintManagerUI::SetResourcePath(LPCTSTR path) {
  std::wstring p = path ? path : L"";
  std::replace(p.begin(), p.end(), L'\\', L'/');
  // With the trailing slash, file names can be appended directly: "skin\main" is stored as
  // "skin/main/". An empty path stays empty and gets no slash.
  if (!p.empty() && p.back() != L'/') p += L'/';
  Shared().resourcePath = p;
}

const CDuiString& CPaintManagerUI::GetResourcePath() { return Shared().resourcePath; }
void CPaintManagerUI::SetResourceType(int type) { Shared().resourceType = type; }
int CPaintManagerUI::GetResourceType() { return Shared().resourceType; }

std::vector<CPaintManagerUI*> CPaintManagerUI::GetManagers() {
  auto& s = Shared();
  std::lock_guard lock(s.mutex);
  // Hands out a copy so that callers do not hold the lock while they work on the managers. The
  // constructor and Unregister take the same mutex, which is not recursive.
  return s.managers;
}

void CPaintManagerUI::SetAllDPI(int dpi) {
  for (CPaintManagerUI* manager : GetManagers()) manager->SetDPI(dpi);
}

void CPaintManagerUI::SetDPI(int dpi) {
  if (dpi <= 0) return;
  const int old = m_dpi.GetDPI();
  m_dpi.SetScale(static_cast<UINT>(dpi));
  if (m_dpi.GetDPI() == old) return;
  ResetDPIAssets();
  // A top-level window keeps its size in 96-DPI units: it grows and shrinks with the DPI, so
  // what was laid out for it still fits.
  if (!m_hWndPaint || !IsWindow(m_hWndPaint) || IsZoomed(m_hWndPaint) ||
      (static_cast<DWORD>(GetWindowLongW(m_hWndPaint, GWL_STYLE)) & WS_CHILD) != 0) {
    return;
  }
  RECT rc{};
  GetWindowRect(m_hWndPaint, &rc);
  // Multiplied before dividing to keep precision, and in 64 bits to avoid overflow: 800 pixels at
  // 96 DPI become 800 * 144 / 96 = 1200 at 144 DPI.
  const int width = static_cast<int>(static_cast<long long>(rc.right - rc.left) * m_dpi.GetDPI() / old);
  const int height = static_cast<int>(static_cast<long long>(rc.bottom - rc.top) * m_dpi.GetDPI() / old);
  SetWindowPos(m_hWndPaint, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CPaintManagerUI::ResetDPIAssets() {
  // Fonts and images are scaled when the render engine uses them; the layout must be redone.
  if (m_root) m_root->NeedUpdate();
  m_updateNeeded = true;
  Invalidate();
}

bool CPaintManagerUI::AttachDialog(CControlUI* root) {
  if (!root) return false;
  // The old tree is still alive here, so its focused control can receive the kill-focus event
  // before the next line deletes it.
  SetFocus(nullptr);
  m_root.reset(root);
  InitControls(root, nullptr);
  m_updateNeeded = true;
  Invalidate();
  return true;
}

bool CPaintManagerUI::InitControls(CControlUI* control, CControlUI* parent) {
  if (!control) return false;
  // The manager is set before Init runs, so the controls can use it there. With a null parent the
  // control keeps the parent it already has.
  control->SetManager(this, parent != nullptr ? parent : control->GetParent(), false);
  control->FindControl(&InitOne, nullptr, UIFIND_ALL);
  return true;
}

// Drops the references this manager holds to a control that is about to die. Focus is cleared
// without a kill-focus event, because the control must not be called any more.
void CPaintManagerUI::ReapObjects(CControlUI* control) {
  if (!control) return;
  if (m_focus == control) m_focus = nullptr;
  if (m_hover == control) m_hover = nullptr;
  if (m_capture == control) m_capture = nullptr;
  if (m_dropOverlay == control) m_dropOverlay = nullptr;
  if (m_toolTipOwner == control) HideToolTip();
  KillTimer(control);
  m_timers.PurgeRequests(control);
  // A queued notification carries its sender as a raw pointer and would otherwise be delivered
  // after the sender is gone.
  std::erase_if(m_asyncNotify, [&](const TNotifyUI& n) { return n.pSender == control; });
  // A group emptied here keeps its entry, so GetOptionGroup can return an empty list as well as
  // null.
  for (auto& [name, members] : m_optionGroups) std::erase(members, control);
}

// Takes ownership in either case. Outside a dispatch the control is deleted on return, so the
// caller must not touch it afterwards.
void CPaintManagerUI::DestroyLater(std::unique_ptr<CControlUI> control) {
  if (!control) return;
  if (!IsDispatching()) return;  // control dies here
  m_delayedDestroy.push_back(std::move(control));
}

void CPaintManagerUI::EndDispatch() {
  // Destroying may run code that dispatches again; keep going until nothing is left.
  while (!m_delayedDestroy.empty()) {
    // The list is moved out before it is cleared, so a destructor that reaches DestroyLater adds
    // to a fresh vector and not to the one being emptied.
    auto pending = std::exchange(m_delayedDestroy, {});
    pending.clear();
  }
}

CControlUI* CPaintManagerUI::FindControl(LPCTSTR name) const {
  if (!m_root || !name) return nullptr;
  return m_root->FindControl(&FindByName, const_cast<LPTSTR>(name), UIFIND_ALL);
}

// Finds visible controls even when they are disabled. FindInputTarget is the variant for input and
// skips those.
CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
  if (!m_root) return nullptr;
  return m_root->FindControl(&FindByPoint, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

void CPaintManagerUI::SetDropOverlay(CComboUI* combo, bool open) {
  if (open) m_dropOverlay = combo;
  else if (m_dropOverlay == combo) m_dropOverlay = nullptr;
}

CControlUI* CPaintManagerUI::FindInputTarget(POINT pt) const {
  if (!m_root) return nullptr;
  // The open drop-down is painted above the tree, so its rows are asked before the controls
  // underneath them.
  if (m_dropOverlay) {
    if (CControlUI* row = m_dropOverlay->FindDropRow(pt)) return row;
  }
  // A disabled container hides its whole subtree from input.
  return m_root->FindControl(&FindByPoint, &pt, UIFIND_VISIBLE | UIFIND_ENABLED | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* parent, LPCTSTR name) {
  if (!parent || !name) return nullptr;
  return parent->FindControl(&FindByName, const_cast<LPTSTR>(name), UIFIND_ALL);
}

// The index is zero-based and counts only controls of the class, in the order of the tree walk.
CControlUI* CPaintManagerUI::FindSubControlByClass(CControlUI* parent, LPCTSTR className, int index) {
  if (!parent || !className || index < 0) return nullptr;
  ClassQuery query{className, index};
  return parent->FindControl(&FindByClass, &query, UIFIND_ALL);
}

void CPaintManagerUI::AddStyle(LPCTSTR name, LPCTSTR attributeList) {
  if (!name || !*name) return;
  m_styles[name] = attributeList ? attributeList : L"";
}

LPCTSTR CPaintManagerUI::GetStyle(LPCTSTR name) const {
  if (!name) return nullptr;
  auto it = m_styles.find(name);
  return it == m_styles.end() ? nullptr : it->second.c_str();
}

// Sizes are stored as the skin gives them and scaled on each read, so a later DPI change needs no
// conversion of the stored values.
SIZE CPaintManagerUI::GetInitSize() const { return m_dpi.Scale(m_initSize); }
void CPaintManagerUI::SetInitSize(int cx, int cy) {
  m_initSize = SIZE{std::max(0, cx), std::max(0, cy)};
  // The window follows the skin's size only until a root is attached; after that a new value is
  // stored without resizing.
  if (m_hWndPaint && !m_root) {
    SetWindowPos(m_hWndPaint, nullptr, 0, 0, GetInitSize().cx, GetInitSize().cy,
                 SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  }
}
SIZE CPaintManagerUI::GetMinInfo() const { return m_dpi.Scale(m_minInfo); }
void CPaintManagerUI::SetMinInfo(int cx, int cy) { m_minInfo = SIZE{std::max(0, cx), std::max(0, cy)}; }
SIZE CPaintManagerUI::GetMaxInfo() const { return m_dpi.Scale(m_maxInfo); }
void CPaintManagerUI::SetMaxInfo(int cx, int cy) { m_maxInfo = SIZE{std::max(0, cx), std::max(0, cy)}; }
RECT CPaintManagerUI::GetCaptionRect() const { return m_dpi.Scale(m_rcCaption); }

int CPaintManagerUI::AddFont(int id, LPCTSTR name, int size, bool bold, bool underline, bool italic, bool shared) {
  FontInfo font{id, name ? name : L"", size, bold, underline, italic, shared};
  m_fonts[id] = font;
  return id;
}

const CPaintManagerUI::FontInfo* CPaintManagerUI::GetFontInfo(int id) const {
  auto it = m_fonts.find(id);
  return it == m_fonts.end() ? nullptr : &it->second;
}

void CPaintManagerUI::SetDefaultFont(LPCTSTR name, int size, bool bold, bool underline, bool italic, bool shared) {
  m_defaultFont = FontInfo{-1, name ? name : L"", size, bold, underline, italic, shared};
  Invalidate();
}

void CPaintManagerUI::RemoveAllFonts(bool shared) {
  std::erase_if(m_fonts, [&](const auto& entry) { return entry.second.shared == shared; });
}

void CPaintManagerUI::SetFocus(CControlUI* control) {
  if (control == m_focus) return;
  if (control && (control->GetManager() != this || !control->IsVisible() || !control->IsEnabledInTree())) return;
  CControlUI* old = m_focus;
  // Cleared before the event goes out, so that a handler which sets the focus itself can be
  // recognised below and its choice kept.
  m_focus = nullptr;
  if (old) {
    TEventUI event;
    event.Type = UIEVENT_KILLFOCUS;
    event.wParam = reinterpret_cast<WPARAM>(control);
    SendEvent(old, event);
  }
  // A kill-focus handler may have moved the focus or removed the control.
  if (m_focus || !control || control->GetManager() != this) return;
  m_focus = control;
  TEventUI event;
  event.Type = UIEVENT_SETFOCUS;
  event.wParam = reinterpret_cast<WPARAM>(old);
  SendEvent(control, event);
}

bool CPaintManagerUI::SetNextTabControl(bool forward) {
  if (!m_root) return false;
  TabStops stops;
  m_root->FindControl(&CollectTabStop, &stops, UIFIND_VISIBLE);
  if (stops.controls.empty()) return false;
  auto it = std::find(stops.controls.begin(), stops.controls.end(), m_focus);
  // When nothing is focused, or the focused control is not a tab stop, both directions start at
  // the first stop.
  std::size_t next = 0;
  if (it != stops.controls.end()) {
    const std::size_t at = static_cast<std::size_t>(it - stops.controls.begin());
    const std::size_t n = stops.controls.size();
    // Adding n before subtracting keeps the unsigned value from wrapping below zero. With three
    // stops, back from 0 gives (0 + 3 - 1) % 3 = 2, and forward from 2 gives 0.
    next = forward ? (at + 1) % n : (at + n - 1) % n;
  }
  SetFocus(stops.controls[next]);
  return true;
}

bool CPaintManagerUI::AddNotifier(INotifyUI* notifier) {
  if (!notifier || std::find(m_notifiers.begin(), m_notifiers.end(), notifier) != m_notifiers.end()) return false;
  m_notifiers.push_back(notifier);
  return true;
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
  const auto before = m_notifiers.size();
  std::erase(m_notifiers, notifier);
  return m_notifiers.size() != before;
}

void CPaintManagerUI::SendNotify(CControlUI* control, LPCTSTR type, WPARAM wParam, LPARAM lParam, bool async) {
  TNotifyUI msg;
  msg.pSender = control;
  msg.sType = type;
  msg.wParam = wParam;
  msg.lParam = lParam;
  SendNotify(msg, async);
}

void CPaintManagerUI::SendNotify(TNotifyUI& msg, bool async) {
  msg.ptMouse = m_lastMouse;
  msg.dwTimestamp = GetTickCount();
  // Copied from the sender here, overwriting what the caller put in; CNotifyPump routes by this
  // name.
  if (msg.pSender) msg.sVirtualWnd = msg.pSender->GetVirtualWnd();
  if (async) {
    // The queue is bounded: once full, the new notification is dropped, counted and logged, while
    // those already waiting are kept.
    if (m_asyncNotify.size() >= kMaxAsyncNotify) {
      ++m_asyncOverflow;
      OutputDebugStringW((L"toolkit: notification queue full, dropped '" + msg.sType.Str() + L"'\n").c_str());
      return;
    }
    m_asyncNotify.push_back(msg);
    PostWake();
    return;
  }
  DispatchScope scope(*this);
  // Notifiers may add or remove notifiers while they run.
  const std::vector<INotifyUI*> notifiers = m_notifiers;
  for (INotifyUI* notifier : notifiers) {
    // A notifier removed by an earlier one in this round may no longer exist, so its pointer is
    // checked against the live list before the call. One added during the round waits for the next
    // notification.
    if (std::find(m_notifiers.begin(), m_notifiers.end(), notifier) == m_notifiers.end()) continue;
    notifier->Notify(msg);
  }
}

void CPaintManagerUI::DispatchAsyncNotify() {
  // Only what was queued before this call; handlers that queue more wait for the next wake-up.
  std::size_t count = m_asyncNotify.size();
  // With three queued and a handler adding a fourth, three are sent. The empty test is needed as
  // well, because a handler that destroys controls also takes their notifications out of the
  // queue.
  while (count-- > 0 && !m_asyncNotify.empty()) {
    TNotifyUI msg = m_asyncNotify.front();
    // Removed before sending, since the handler may change the queue and a reference to its front
    // would not survive that.
    m_asyncNotify.pop_front();
    SendNotify(msg, false);
  }
}

bool CPaintManagerUI::AddOptionGroup(LPCTSTR group, CControlUI* control) {
  if (!group || !*group || !control) return false;
  auto& members = m_optionGroups[group];
  if (std::find(members.begin(), members.end(), control) != members.end()) return false;
  members.push_back(control);
  return true;
}

const std::vector<CControlUI*>* CPaintManagerUI::GetOptionGroup(LPCTSTR group) const {
  if (!group) return nullptr;
  auto it = m_optionGroups.find(group);
  return it == m_optionGroups.end() ? nullptr : &it->second;
}

void CPaintManagerUI::RemoveOptionGroup(LPCTSTR group, CControlUI* control) {
  if (!group) return;
  auto it = m_optionGroups.find(group);
  if (it == m_optionGroups.end()) return;
  std::erase(it->second, control);
  // Erasing the entry invalidates any pointer obtained from GetOptionGroup, so callers that run
  // handlers in between must look the group up again.
  if (it->second.empty()) m_optionGroups.erase(it);
}

bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* filter) {
  if (!filter || std::find(m_preFilters.begin(), m_preFilters.end(), filter) != m_preFilters.end()) return false;
  m_preFilters.push_back(filter);
  return true;
}
bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* filter) {
  const auto before = m_preFilters.size();
  std::erase(m_preFilters, filter);
  return before != m_preFilters.size();
}
bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* filter) {
  if (!filter || std::find(m_filters.begin(), m_filters.end(), filter) != m_filters.end()) return false;
  m_filters.push_back(filter);
  return true;
}
bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* filter) {
  const auto before = m_filters.size();
  std::erase(m_filters, filter);
  return before != m_filters.size();
}

void CPaintManagerUI::Invalidate() {
  const SIZE size = GetClientSize();
  Invalidate(RECT{0, 0, size.cx, size.cy});
}

void CPaintManagerUI::Invalidate(const RECT& rc) {
  if (RectIsEmpty(rc)) return;
  if (!m_paintPending) {
    m_rcInvalid = rc;
  } else {
    // Grows to the box around both areas: {0,0,10,10} joined with {50,20,60,30} gives {0,0,60,30},
    // including the space between them.
    m_rcInvalid.left = std::min(m_rcInvalid.left, rc.left);
    m_rcInvalid.top = std::min(m_rcInvalid.top, rc.top);
    m_rcInvalid.right = std::max(m_rcInvalid.right, rc.right);
    m_rcInvalid.bottom = std::max(m_rcInvalid.bottom, rc.bottom);
  }
  const bool wasPending = m_paintPending;
  m_paintPending = true;
  // One request to the system is enough until Paint clears the pending flag. The exact area is
  // kept in m_rcInvalid, which is why the call passes no rectangle.
  if (m_hWndPaint && !wasPending) InvalidateRect(m_hWndPaint, nullptr, FALSE);
}

SIZE CPaintManagerUI::GetClientSize() const {
  // An explicitly set size wins over the window's real client area, and the skin's initial size
  // serves while there is no window to ask.
  if (m_clientSizeSet) return m_clientSize;
  if (m_hWndPaint) {
    RECT rc{};
    if (GetClientRect(m_hWndPaint, &rc)) return SIZE{rc.right - rc.left, rc.bottom - rc.top};
  }
  return GetInitSize();
}

void CPaintManagerUI::SetClientSize(SIZE size) {
  m_clientSize = size;
  m_clientSizeSet = true;
  m_updateNeeded = true;
}

void CPaintManagerUI::UpdateLayout() {
  if (!m_root) return;
  const SIZE size = GetClientSize();
  const RECT rc{0, 0, size.cx, size.cy};
  // Layout is skipped only when neither the manager nor the root asks for it and the root already
  // fills the client area.
  if (!m_updateNeeded && !m_root->IsUpdateNeeded() && RectEquals(rc, m_root->GetPos())) return;
  // Cleared before the layout runs, so a request raised by a control during SetPos is not lost.
  m_updateNeeded = false;
  m_root->SetPos(rc, false);
  m_firstLayoutDone = true;
  Invalidate(rc);
}

void CPaintManagerUI::SetPresentHook(PresentHook hook) { Shared().present.store(hook); }

corvane::render::FontChoice CPaintManagerUI::GetFontChoice(int id) const {
  const FontInfo* info = GetFontInfo(id);
  if (!info) info = &m_defaultFont;
  corvane::render::FontChoice fontChoice;
  // An empty name or a size of zero or less leaves the default that FontChoice starts with.
  if (!info->name.IsEmpty()) fontChoice.face = info->name.Str();
  if (info->size > 0) fontChoice.size = info->size;
  fontChoice.bold = info->bold;
  fontChoice.underline = info->underline;
  fontChoice.italic = info->italic;
  return fontChoice;
}

bool CPaintManagerUI::PrepareTarget() {
  const SIZE size = GetClientSize();
  if (size.cx <= 0 || size.cy <= 0) return false;
  // The surface is reused while the client size stays the same. After a change the render context
  // has to be pointed at the new one, because the old one is freed by the assignment.
  if (!m_renderTarget || m_renderTarget->Width() != size.cx || m_renderTarget->Height() != size.cy) {
    auto made = corvane::render::RenderTarget::Create(size.cx, size.cy);
    if (!made.IsOk()) return false;
    m_renderTarget = std::move(made).Value();
    m_renderTarget->Clear(0xFF000000u);
    m_renderContext.SetTarget(m_renderTarget.get());
    // A new surface holds nothing yet.
    m_rcInvalid = RECT{0, 0, size.cx, size.cy};
  }
  const CDuiString& folder = GetResourcePath();
  if (m_renderContext.ResourcePath() != folder.Str()) m_renderContext.SetResourcePath(folder.Str());
  // The DPI scale is a percentage here and a factor in the render context, so 150 becomes 1.5.
  const double scale = m_dpi.GetScale() / 100.0;
  if (m_renderContext.DpiScale() != scale) m_renderContext.SetDpiScale(scale);
  return true;
}

void CPaintManagerUI::Paint(HDC hDC) {
  // Comes first because a new layout invalidates the client area, and the rectangle read below
  // must include that.
  UpdateLayout();
  const bool own = hDC == nullptr;
  if (own) {
    const bool ready = PrepareTarget();
    hDC = m_renderContext.Dc();
    if (!ready) m_renderContext.SetTarget(nullptr);
  }
  RECT rc = m_rcInvalid;
  // The area is copied and the flag cleared before drawing, so a control that invalidates itself
  // while painting starts a new request instead of being swallowed by this one.
  m_paintPending = false;
  if (auto* target = corvane::render::RenderContext::TargetOf(hDC)) {
    corvane::render::IntersectRects(rc, rc, target->Bounds());
    corvane::render::ClipGuard clip(*target, rc);
    // Whatever the controls leave uncovered shows as the window's ground, not old pixels.
    CRenderEngine::DrawColor(hDC, rc, 0xFF000000u);
    if (m_root && m_root->IsVisible()) m_root->DoPaint(hDC, rc, nullptr);
    // Painted after the tree so that the open list covers whatever lies beneath it.
    if (m_dropOverlay && m_dropOverlay->IsVisible()) m_dropOverlay->PaintDrop(hDC, rc);
  } else if (m_root && m_root->IsVisible()) {
    m_root->DoPaint(hDC, rc, nullptr);
  }
  // The hook runs only for the manager's own surface; a caller that passed a device context
  // already has the pixels.
  if (own && m_renderTarget && !RectIsEmpty(rc)) {
    if (PresentHook hook = Shared().present.load()) hook(*this, rc);
  }
}

corvane::Status CPaintManagerUI::SaveSnapshot(const std::string& path) {
  m_updateNeeded = true;
  UpdateLayout();
  // Checked before Paint so that a failure is returned as an error and the surface exists when the
  // picture is written.
  if (!PrepareTarget()) return corvane::Error{corvane::ErrorCode::InvalidArgument, "window has no area to draw"};
  const SIZE size = GetClientSize();
  m_rcInvalid = RECT{0, 0, size.cx, size.cy};
  m_paintPending = true;
  // Uses the normal paint path with the whole client area marked stale, so the present hook, if
  // set, runs too.
  Paint(nullptr);
  return corvane::render::WritePng(*m_renderTarget, path);
}

void CPaintManagerUI::SendWindowInitIfDue() {
  if (m_windowInitSent || !m_root) return;
  UpdateLayout();
  // Set before sending, so a handler that leads back here does not cause a second "windowinit".
  // The layout above gives that handler controls with their positions in place.
  m_windowInitSent = true;
  SendNotify(m_root.get(), DUI_MSGTYPE_WINDOWINIT);
}

void CPaintManagerUI::SendEvent(CControlUI* control, TEventUI& event) {
  if (!control) return;
  DispatchScope scope(*this);
  event.pSender = control;
  event.dwTimestamp = GetTickCount();
  // Timer and focus events keep the point their sender put in; the others get the last known mouse
  // position.
  if (event.Type != UIEVENT_TIMER && event.Type != UIEVENT_SETFOCUS && event.Type != UIEVENT_KILLFOCUS) {
    event.ptMouse = m_lastMouse;
  }
  control->Event(event);
}

// Returns false for an unknown name or a value that does not parse, and the setting then keeps its
// old value.
bool CPaintManagerUI::SetWindowAttribute(LPCTSTR name, LPCTSTR value) {
  using namespace corvane::ui;
  if (!name || !value) return false;
  const std::wstring n = name;
  if (n == L"size" || n == L"mininfo" || n == L"maxinfo") {
    auto size = ParseSize(value);
    if (!size) return false;
    if (n == L"size") SetInitSize(size->cx, size->cy);
    else if (n == L"mininfo") SetMinInfo(size->cx, size->cy);
    else SetMaxInfo(size->cx, size->cy);
    return true;
  }
  if (n == L"caption" || n == L"sizebox") {
    auto rc = ParseRect(value);
    if (!rc) return false;
    if (n == L"caption") m_rcCaption = *rc;
    else m_rcSizeBox = *rc;
    return true;
  }
  if (n == L"roundcorner") {
    auto size = ParseSize(value);
    if (!size) return false;
    m_roundCorner = *size;
    return true;
  }
  if (n == L"defaultfontcolor") {
    auto color = ParseColor(value);
    if (!color) return false;
    m_defaultTextColor = *color;
    return true;
  }
  if (n == L"bktrans" || n == L"layered") {
    auto on = ParseBool(value);
    if (!on) return false;
    // Both attribute names set the same flag, so the one read last decides.
    m_layered = *on;
    return true;
  }
  return false;
}
