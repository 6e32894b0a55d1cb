/*
 * Runs modal dialogs on top of the ordinary window calls. The running call keeps its DialogState
 * on its own stack, and the window procedure files a pointer to it under the window handle while
 * the window is being created. EndDialog finds the state through that map and sets its flag, which
 * the nested loop polls. The entry goes away with the window, so the window has to be destroyed
 * before the call returns. Items are plain child windows that report clicks to their parent as
 * WM_COMMAND.
 */
#include "platform/os/DialogBox.h"

#include "platform/os/LastError.h"
#include "platform/os/MessagePump.h"
#include "platform/os/ModalLoop.h"
#include "platform/os/SentMessage.h"
#include "platform/os/WindowClass.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "platform/os/WindowTable.h"

#include <atomic>
#include <map>
#include <mutex>

namespace corvane::os {
namespace {

constexpr wchar_t kDialogClass[] = L"Corvane.Dialog";
constexpr wchar_t kItemClass[] = L"Corvane.DialogItem";

struct DialogState {
  DLGPROC proc = nullptr;
  std::atomic<bool> ended{false};
  std::atomic<INT_PTR> result{0};
};

// Running modal dialogs by window; EndDialog may come from any thread.
struct RunningDialogs {
  std::mutex mutex;
  std::map<HWND, DialogState*> dialogs;  // guarded by mutex
};

RunningDialogs& TheDialogs() {
  static auto* dialogs = new RunningDialogs();  // never destroyed: dialogs of detached threads
  return *dialogs;
}

// Null before WM_NCCREATE, after WM_NCDESTROY and for windows that are not running dialogs, so
// callers have to test it.
DialogState* StateOf(HWND hwnd) {
  RunningDialogs& running = TheDialogs();
  std::lock_guard lock(running.mutex);
  auto found = running.dialogs.find(hwnd);
  return found == running.dialogs.end() ? nullptr : found->second;
}

LRESULT DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    {
      RunningDialogs& running = TheDialogs();
      std::lock_guard lock(running.mutex);
      running.dialogs[hwnd] = static_cast<DialogState*>(cs->lpCreateParams);
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  if (message == WM_NCDESTROY) {
    RunningDialogs& running = TheDialogs();
    std::lock_guard lock(running.mutex);
    running.dialogs.erase(hwnd);
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  DialogState* state = StateOf(hwnd);
  if (state != nullptr && state->proc != nullptr) {
    const INT_PTR handled = state->proc(hwnd, message, wParam, lParam);
    // A nonzero return is passed back as the message result; zero means not handled and lets the
    // defaults run.
    if (handled != 0) return handled;
  }
  if (message == WM_CLOSE) {
    // Closing only reports IDCANCEL; the loop goes on until the dialog procedure answers it with
    // EndDialog.
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT ItemProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const bool button = GetWindowLongPtrW(hwnd, GWLP_USERDATA) != static_cast<LONG_PTR>(DialogItemKind::Text);
  if (button && (message == WM_LBUTTONUP || message == BM_CLICK)) {
    const auto id = static_cast<WORD>(GetWindowLongPtrW(hwnd, GWLP_ID));
    SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(hwnd));
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RegisterClasses() {
  static const bool registered = [] {
    (void)WindowClass::Register({kDialogClass, 0, 0, &DialogProc, nullptr, nullptr});
    (void)WindowClass::Register({kItemClass, 0, 0, &ItemProc, nullptr, nullptr});
    return true;
  }();
  (void)registered;
}

bool CreateItems(HWND dialog, const DialogResource& resource) {
  for (const DialogItemResource& item : resource.items) {
    const RECT& r = item.rect;
    // For a child window the menu argument carries the item id, which GetDlgItem later reads as
    // GWLP_ID. The rectangle becomes a size: left 10 and right 60 give a width of 50.
    HWND hwnd = CreateWindowExW(0, kItemClass, item.text.c_str(), WS_CHILD | WS_VISIBLE, r.left, r.top,
                                r.right - r.left, r.bottom - r.top, dialog,
                                reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(item.id)), nullptr, nullptr);
    if (hwnd == nullptr) return false;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(item.kind));
  }
  return true;
}

// Picks the window offered for focus in WM_INITDIALOG: the first default button, else the first
// item of the template, else null.
HWND FirstItem(HWND dialog, const DialogResource& resource) {
  for (const DialogItemResource& item : resource.items) {
    if (item.kind == DialogItemKind::DefaultButton) return GetDlgItem(dialog, item.id);
  }
  return resource.items.empty() ? nullptr : GetDlgItem(dialog, resource.items.front().id);
}

}  // namespace
}  // namespace corvane::os

using namespace corvane::os;

INT_PTR DialogBoxW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC dialogProc) {
  return DialogBoxParamW(instance, templateName, owner, dialogProc, 0);
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC dialogProc, LPARAM initParam) {
  std::optional<WORD> id = ResourceTable::IdOf(templateName);
  std::optional<DialogResource> resource = id ? ResourceTable::Dialog(*id) : std::nullopt;
  if (!resource) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  RegisterClasses();
  DialogState state;
  state.proc = dialogProc;
  const RECT& r = resource->rect;
  // Created hidden, whatever the template says, so that the items and WM_INITDIALOG are done
  // before it is seen.
  HWND dialog = CreateWindowExW(0, kDialogClass, resource->title.c_str(), resource->style & ~WS_VISIBLE, r.left,
                                r.top, r.right - r.left, r.bottom - r.top, owner, nullptr, instance, &state);
  if (dialog == nullptr) return -1;
  if (!CreateItems(dialog, *resource)) {
    // WM_NCDESTROY takes the pointer to state out of the map before state goes out of scope.
    DestroyWindow(dialog);
    return -1;
  }
  SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(FirstItem(dialog, *resource)), initParam);
  // EnableWindow returns whether the window was disabled before, so FALSE means it was enabled. An
  // owner that was already disabled stays so afterwards.
  const bool ownerWasEnabled = owner != nullptr && EnableWindow(owner, FALSE) == FALSE;
  // EndDialog may already have been called from WM_INITDIALOG; the dialog is then not shown.
  if (!state.ended.load()) ShowWindow(dialog, SW_SHOW);
  const bool ended = RunModalLoop([&state] { return state.ended.load(); });
  if (ownerWasEnabled) EnableWindow(owner, TRUE);
  DestroyWindow(dialog);
  return ended ? state.result.load() : 0;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  DialogState* state = StateOf(dialog);
  if (state == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The result goes in first, since the waiting call reads it as soon as it sees the flag.
  state->result.store(result);
  state->ended.store(true);
  ShowWindow(dialog, SW_HIDE);
  PostMessageW(dialog, WM_NULL, 0, 0);  // wakes the dialog's loop when called from another thread
  return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
  for (HWND child : WindowTable::Children(dialog)) {
    if (GetWindowLongPtrW(child, GWLP_ID) == id) return child;
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}
