/*
 * Creates, destroys and describes windows and supplies the default message handling. Each window
 * is an entry in WindowTable, read or changed in short callbacks under the table's lock; messages
 * are sent after a callback has returned. Creation inserts the entry before the first message, so
 * a handler can destroy the window midway and the code looks it up again. Destruction marks the
 * window, drops the thread's active and focus handles, then walks the tree once for WM_DESTROY and
 * once for WM_NCDESTROY, removing each entry after the second message.
 */
#include "platform/os/WindowFunctions.h"

#include "platform/os/Broadcast.h"
#include "platform/os/CaseFold.h"
#include "platform/os/HandleTable.h"
#include "platform/os/LastError.h"
#include "platform/os/MessageQueue.h"
#include "platform/os/SentMessage.h"
#include "platform/os/WindowClass.h"
#include "platform/os/WindowState.h"
#include "platform/os/WindowTable.h"

#include <algorithm>
#include <cwchar>

namespace corvane::os {
namespace {

constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
// Ends the tree recursion and the parent and owner walks even if the links formed a loop.
constexpr int kMaxTreeDepth = 64;

// Writes *destroying whenever the window exists, even if the result is false. For an unknown
// handle it stays as it was, so callers initialise it.
bool OwnedByCurrentThread(HWND hwnd, bool* destroying) {
  auto state = WindowTable::Read(hwnd, [](const Window& w) { return std::make_pair(w.queue.get(), w.destroying); });
  if (!state) return false;
  *destroying = state->second;
  return state->first != nullptr && state->first->IsCurrentThread();
}

// Only announces the destruction; the entries stay in the table until NcDestroyTree, so a parent's
// handler can still use its children. Children are listed after that handler has run, which takes
// in changes it made to them.
void SendDestroyTree(HWND hwnd, int depth) {
  SendMessageW(hwnd, WM_DESTROY, 0, 0);
  if (depth >= kMaxTreeDepth) return;
  for (HWND child : WindowTable::Children(hwnd)) {
    // Marked before its own WM_DESTROY, so a DestroyWindow call on the child from a handler
    // returns FALSE instead of starting a second teardown.
    WindowTable::With(child, [](Window& w) { w.destroying = true; });
    SendDestroyTree(child, depth + 1);
  }
}

void Finalize(HWND hwnd) {
  // The queue is copied out first because the handle no longer leads to it once the entry is
  // removed. The result is an optional around a shared_ptr, hence the double test below.
  auto queue = WindowTable::Read(hwnd, [](const Window& w) { return w.queue; });
  WindowTable::Remove(hwnd);
  if (queue && *queue) (*queue)->PurgeWindow(hwnd);
  ForgetForeground(hwnd);
}

// Children go first, so a window receives WM_NCDESTROY when the children visited here are already
// out of the table. Finalize comes after the message because the handler still needs a handle that
// resolves.
void NcDestroyTree(HWND hwnd, int depth) {
  if (depth < kMaxTreeDepth) {
    for (HWND child : WindowTable::Children(hwnd)) NcDestroyTree(child, depth + 1);
  }
  SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
  Finalize(hwnd);
}

// Null or a resource number gives empty text. The string is built before the callback, which keeps
// the copying of the caller's text outside the table's lock.
void SetText(HWND hwnd, LPCWSTR text) {
  std::wstring value = (text != nullptr && !IS_INTRESOURCE(text)) ? std::wstring(text) : std::wstring();
  WindowTable::With(hwnd, [&](Window& w) { w.text = std::move(value); });
}

// Capacity includes the terminator: capacity 5 copies at most 4 characters and returns 4. The text
// is copied out of the table first, so the caller's buffer is written without the lock. A result
// of 0 can mean an unknown window, no room or simply empty text.
LRESULT CopyText(HWND hwnd, WPARAM capacity, LPWSTR buffer) {
  auto text = WindowTable::Read(hwnd, [](const Window& w) { return w.text; });
  if (!text || buffer == nullptr || capacity == 0) return 0;
  const std::size_t n = std::min(text->size(), static_cast<std::size_t>(capacity - 1));
  std::wmemcpy(buffer, text->data(), n);
  buffer[n] = L'\0';
  return static_cast<LRESULT>(n);
}

// Climbs parent links until it meets a window that is not a child. A handle that has gone on the
// way gives null; after kMaxTreeDepth steps the window reached so far is returned.
HWND RootOf(HWND hwnd) {
  HWND current = hwnd;
  for (int depth = 0; depth < kMaxTreeDepth; ++depth) {
    auto parent = WindowTable::Read(current, [](const Window& w) { return w.IsChild() ? w.parent : nullptr; });
    if (!parent) return nullptr;
    if (*parent == nullptr) return current;
    current = *parent;
  }
  return current;
}

}  // namespace
}  // namespace corvane::os

using namespace corvane::os;

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  // A copy, so creation can go on even if another thread unregisters the class meanwhile.
  std::optional<WindowClassInfo> cls = WindowClass::Find(className);
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  // Kept because CREATESTRUCTW reports the parent as it was passed, HWND_MESSAGE included, while
  // the checks below work with null in its place.
  const HWND parentArg = parent;
  const bool messageOnly = parent == HWND_MESSAGE;
  if (messageOnly) parent = nullptr;
  const bool child = (style & WS_CHILD) != 0;
  // A WS_CHILD window needs a real parent, so null or HWND_MESSAGE fails with
  // ERROR_INVALID_PARAMETER. A parent that is given but not in the table fails with
  // ERROR_INVALID_WINDOW_HANDLE.
  if ((child && parent == nullptr) || (parent != nullptr && !WindowTable::Contains(parent))) {
    SetLastError(parent == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // The default marker in x decides for y as well, and the one in width decides for height,
  // whatever those hold.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) {
    width = kDefaultWidth;
    height = kDefaultHeight;
  }
  auto window = std::make_shared<Window>();
  window->className = cls->name;
  window->classAtom = cls->atom;
  window->wndProc = cls->wndProc;
  window->instance = instance;
  window->style = style & ~WS_VISIBLE;  // set by the ShowWindow below, as natively
  window->exStyle = exStyle;
  window->messageOnly = messageOnly;
  window->parent = child ? parent : nullptr;
  // Without WS_CHILD the parent argument names an owner, raised to its top-level window: passing a
  // button inside a dialog makes the dialog the owner.
  window->owner = child || parent == nullptr ? nullptr : RootOf(parent);
  // For a child the menu argument carries its id. For other windows the argument is only passed on
  // in CREATESTRUCTW.
  window->id = child ? reinterpret_cast<LONG_PTR>(menu) : 0;
  // A negative size becomes 0: x 10 with width -5 gives left 10 and right 10.
  window->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
  // Ties the window to the creating thread; the ownership checks for destroying, activating,
  // focusing and capturing compare against this queue.
  window->queue = MessageQueue::ForCurrentThread();
  const HWND hwnd = WindowTable::Insert(window);

  // Style, parent and menu are as the caller passed them, so a handler can see WS_VISIBLE here
  // while the window's own style still lacks it. Position and size already have the defaults
  // filled in.
  CREATESTRUCTW cs{param, instance, menu, parentArg, height, width, y, x, static_cast<LONG>(style), windowName,
                   className, exStyle};
  // A refusal here skips WM_DESTROY, as WM_CREATE was not sent yet, and goes straight to
  // WM_NCDESTROY. The handler may have destroyed the window itself, hence the check. The error is
  // set last so that handlers run by the teardown cannot overwrite it.
  if (SendMessageW(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) == 0) {
    if (WindowTable::Contains(hwnd)) NcDestroyTree(hwnd, 0);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    // The window has seen WM_CREATE, so it gets the full teardown. If it is already gone, the
    // error this call sets is replaced by the next line.
    DestroyWindow(hwnd);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!WindowTable::Contains(hwnd)) return nullptr;  // destroyed by its own creation handlers
  // Sent although nothing has changed since insertion, so the window learns its first size and
  // position through its usual handlers.
  SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height)));
  SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
  if ((style & WS_VISIBLE) != 0) ShowWindow(hwnd, SW_SHOW);
  if (!child && !messageOnly) EnsureBroadcastListener();
  // The size, move and show handlers can destroy the window too.
  return WindowTable::Contains(hwnd) ? hwnd : nullptr;
}

HWND CreateWindowW(LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width, int height,
                   HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  return CreateWindowExW(0, className, windowName, style, x, y, width, height, parent, menu, instance, param);
}

BOOL DestroyWindow(HWND hwnd) {
  bool destroying = false;
  // Tested separately because OwnedByCurrentThread returns false both for an unknown handle and
  // for another thread's window, and the two need different errors.
  if (!WindowTable::Contains(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!OwnedByCurrentThread(hwnd, &destroying)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (destroying) return FALSE;  // already on its way out
  // Owned windows go while their owner is still unmarked and complete. Those of other threads are
  // skipped, since only the creating thread may destroy a window.
  for (HWND owned : WindowTable::OwnedWindows(hwnd)) {
    bool ownedDestroying = false;
    if (OwnedByCurrentThread(owned, &ownedDestroying) && !ownedDestroying) DestroyWindow(owned);
  }
  // Must come before the messages below: the mark is what makes a nested DestroyWindow from a
  // handler return early.
  WindowTable::With(hwnd, [](Window& w) {
    w.destroying = true;
    w.style &= ~WS_VISIBLE;
  });
  std::shared_ptr<MessageQueue> q = MessageQueue::ForCurrentThread();
  if (q->Active() == hwnd) q->SetActiveWindowHandle(nullptr);
  // Done while the tree is intact, because finding a focused descendant needs the parent links.
  // The queue is set directly; SetFocus would send focus messages to a window being destroyed.
  if (HWND focus = q->Focus(); focus != nullptr && (focus == hwnd || WindowTable::IsSelfOrDescendant(hwnd, focus))) {
    q->SetFocusWindow(nullptr);
  }
  SendDestroyTree(hwnd, 0);
  NcDestroyTree(hwnd, 0);
  return TRUE;
}

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      // This is where the title given to CreateWindowExW gets stored. A procedure that answers
      // WM_NCCREATE without calling here has to set the text itself.
      if (cs != nullptr) SetText(hwnd, cs->lpszName);
      return TRUE;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SETTEXT:
      SetText(hwnd, reinterpret_cast<LPCWSTR>(lParam));
      return TRUE;
    case WM_GETTEXT:
      return CopyText(hwnd, wParam, reinterpret_cast<LPWSTR>(lParam));
    case WM_GETTEXTLENGTH:
      return GetWindowTextLengthW(hwnd);
    case WM_SYSCOMMAND:
      // The low four bits are reserved by Win32 and masked off: 0xF063 is handled as SC_CLOSE,
      // 0xF060.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          // Sent through the window procedure rather than calling DestroyWindow, so the window can
          // decline to close.
          SendMessageW(hwnd, WM_CLOSE, 0, 0);
          break;
        case SC_MINIMIZE:
          ShowWindow(hwnd, SW_MINIMIZE);
          break;
        case SC_MAXIMIZE:
          ShowWindow(hwnd, SW_MAXIMIZE);
          break;
        case SC_RESTORE:
          ShowWindow(hwnd, SW_RESTORE);
          break;
        default:
          break;
      }
      return 0;
    case WM_PAINT:
      // Ends the pending paint without drawing; otherwise a window that ignores WM_PAINT would
      // stay invalid.
      ValidateRect(hwnd, nullptr);
      return 0;
    case WM_ACTIVATE:
      // SetActiveWindow stores the new active window before sending this message, so SetFocus
      // finds it active and does not activate it again.
      if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(hwnd)) SetFocus(hwnd);
      return 0;
    case WM_NCACTIVATE:
      return TRUE;
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_MOUSEACTIVATE:
      return MA_ACTIVATE;
    case WM_ERASEBKGND:
      return 1;
    default:
      return 0;
  }
}

BOOL IsWindow(HWND hwnd) { return WindowTable::Contains(hwnd) ? TRUE : FALSE; }

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  LONG_PTR value = 0;
  bool known = true;
  // The callback runs under the table's lock and only records an unknown index; the error is set
  // after it returns.
  if (!WindowTable::With(hwnd, [&](Window& w) {
        switch (index) {
          case GWLP_USERDATA: value = w.userData; break;
          case GWLP_WNDPROC: value = reinterpret_cast<LONG_PTR>(w.wndProc); break;
          case GWL_STYLE: value = static_cast<LONG_PTR>(w.style); break;
          case GWL_EXSTYLE: value = static_cast<LONG_PTR>(w.exStyle); break;
          case GWLP_ID: value = w.id; break;
          case GWLP_HINSTANCE: value = reinterpret_cast<LONG_PTR>(w.instance); break;
          case GWLP_HWNDPARENT: value = reinterpret_cast<LONG_PTR>(w.IsChild() ? w.parent : w.owner); break;
          default: known = false; break;
        }
      })) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (!known) SetLastError(ERROR_INVALID_INDEX);
  return value;
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  LONG_PTR previous = 0;
  bool known = true;
  SetLastError(ERROR_SUCCESS);  // lets callers tell a previous value of 0 from a failure
  if (!WindowTable::With(hwnd, [&](Window& w) {
        switch (index) {
          case GWLP_USERDATA:
            previous = std::exchange(w.userData, value);
            break;
          case GWLP_WNDPROC:
            previous = reinterpret_cast<LONG_PTR>(w.wndProc);
            // Null is refused and the old procedure stays in place.
            if (value != 0) w.wndProc = reinterpret_cast<WNDPROC>(value);
            else known = false;
            break;
          // Only the stored bits change. Unlike ShowWindow or EnableWindow, this sends no message
          // and invalidates nothing.
          case GWL_STYLE:
            previous = static_cast<LONG_PTR>(std::exchange(w.style, static_cast<DWORD>(value)));
            break;
          case GWL_EXSTYLE:
            previous = static_cast<LONG_PTR>(std::exchange(w.exStyle, static_cast<DWORD>(value)));
            break;
          case GWLP_ID:
            previous = std::exchange(w.id, value);
            break;
          default:
            known = false;
            break;
        }
      })) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (!known) {
    // GWLP_WNDPROC is a known index, so arriving here with it means the value was null.
    SetLastError(index == GWLP_WNDPROC ? ERROR_INVALID_PARAMETER : ERROR_INVALID_INDEX);
    return 0;
  }
  return previous;
}

LONG GetWindowLongW(HWND hwnd, int index) { return static_cast<LONG>(GetWindowLongPtrW(hwnd, index)); }

LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
  if (index == GWLP_WNDPROC) {
    SetLastError(ERROR_INVALID_INDEX);  // a procedure does not fit in 32 bits here
    return 0;
  }
  if (index == GWL_STYLE || index == GWL_EXSTYLE) {
    // Cast through DWORD so the top bit is not sign-extended: WS_POPUP, 0x80000000, is passed on
    // as a positive 64-bit value.
    return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, static_cast<LONG_PTR>(static_cast<DWORD>(value))));
  }
  return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
}

HWND GetParent(HWND hwnd) {
  auto parent = WindowTable::Read(hwnd, [](const Window& w) -> HWND {
    if (w.IsChild()) return w.parent;
    return (w.style & WS_POPUP) != 0 ? w.owner : nullptr;
  });
  if (!parent) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return *parent;
}

HWND GetWindow(HWND hwnd, UINT command) {
  if (command == GW_OWNER) {
    auto owner = WindowTable::Read(hwnd, [](const Window& w) { return w.IsChild() ? nullptr : w.owner; });
    return owner ? *owner : nullptr;
  }
  if (command == GW_CHILD) {
    std::vector<HWND> children = WindowTable::Children(hwnd);
    return children.empty() ? nullptr : children.front();
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  if (!WindowTable::Contains(hwnd)) return nullptr;
  switch (flags) {
    case GA_PARENT: {
      auto parent = WindowTable::Read(hwnd, [](const Window& w) { return w.IsChild() ? w.parent : nullptr; });
      return parent ? *parent : nullptr;
    }
    case GA_ROOT:
      return RootOf(hwnd);
    case GA_ROOTOWNER: {
      HWND root = RootOf(hwnd);
      // Alternates between climbing to a root and stepping to its owner. For a button in a popup
      // owned by a main window, the root is the popup and the result is the main window.
      for (int depth = 0; depth < kMaxTreeDepth && root != nullptr; ++depth) {
        auto owner = WindowTable::Read(root, [](const Window& w) { return w.owner; });
        if (!owner || *owner == nullptr) break;
        root = RootOf(*owner);
      }
      return root;
    }
    default:
      return nullptr;
  }
}

BOOL IsChild(HWND parent, HWND hwnd) {
  // A window does not count as its own child, so equal handles are ruled out first.
  return parent != hwnd && WindowTable::Contains(parent) && WindowTable::IsSelfOrDescendant(parent, hwnd) ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
  auto threadId = WindowTable::Read(hwnd, [](const Window& w) { return w.queue->ThreadId(); });
  if (!threadId) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (processId != nullptr) *processId = GetCurrentProcessId();
  return *threadId;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  auto queue = WindowTable::Read(hwnd, [](const Window& w) { return w.queue; });
  if (!queue) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The window's own thread sees WM_SETTEXT; another thread's text is set directly, so no
  // other thread ever holds a pointer into the caller's string.
  if ((*queue)->IsCurrentThread()) return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0;
  SetText(hwnd, text);
  return TRUE;
}

// Reads the stored text directly instead of sending WM_GETTEXT, so a procedure that answers that
// message itself is not consulted. An unknown handle also empties the buffer.
int GetWindowTextW(HWND hwnd, LPWSTR text, int maxCount) {
  if (maxCount <= 0) return 0;
  if (!WindowTable::Contains(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    if (text != nullptr) text[0] = L'\0';
    return 0;
  }
  return static_cast<int>(CopyText(hwnd, static_cast<WPARAM>(maxCount), text));
}

// Does not count the terminator, so a buffer for GetWindowTextW needs one more character.
int GetWindowTextLengthW(HWND hwnd) {
  auto length = WindowTable::Read(hwnd, [](const Window& w) { return w.text.size(); });
  return length ? static_cast<int>(*length) : 0;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  std::optional<WindowClassInfo> cls;
  // Resolved before the loop, so the class list's mutex is not taken inside a table callback. An
  // atom without a registered class leaves cls empty and matches no window, while a search by name
  // still finds windows whose class was unregistered.
  if (className != nullptr && IS_INTRESOURCE(className)) cls = WindowClass::Find(className);
  for (HWND hwnd : WindowTable::TopLevelWindows()) {
    auto match = WindowTable::Read(hwnd, [&](const Window& w) {
      if (className != nullptr) {
        if (IS_INTRESOURCE(className) ? (!cls || cls->atom != w.classAtom) : !EqualsCaseBlind(w.className, className)) {
          return false;
        }
      }
      return windowName == nullptr || EqualsCaseBlind(w.text, windowName);
    });
    // The optional is empty when the window vanished between the listing and this read.
    if (match && *match) return hwnd;
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}
