/*
 * Registers the window class, creates the main window hidden and answers its messages.
 * Registration has to come first, with the same class name. Exit destroys the window, which posts
 * the quit message that ends the message loop; About opens a modal dialog served by AboutDlgProc.
 */
#include "installer/KestrunWindow.h"

#include "installer/KestrunResources.h"
#include "platform/os/MessagePump.h"
#include "platform/os/PaintRecorder.h"
#include "platform/os/WindowClass.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"

namespace {

constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr int COLOR_WINDOW = 5;

// Taking the instance from the window spares the procedures a global.
HINSTANCE InstanceOf(HWND hwnd) { return reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(hwnd, GWLP_HINSTANCE)); }

void PaintHello(HWND hwnd) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd, &paint);
  // Without a device context there is no painting to end, so EndPaint is skipped.
  if (dc == nullptr) return;
  wchar_t hello[kMaxLoadString];
  LoadStringW(InstanceOf(hwnd), IDS_HELLO, hello, kMaxLoadString);
  RECT client{};
  GetClientRect(hwnd, &client);
  // The length -1 means the text runs to its terminating null.
  DrawTextW(dc, hello, -1, &client, DT_CENTER);
  EndPaint(hwnd, &paint);
}

}  // namespace

ATOM RegisterMainWindowClass(HINSTANCE instance, LPCWSTR className) {
  WNDCLASSEXW windowClass{};
  // RegisterClassExW uses the size to recognise the structure and fails without it.
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = &MainWndProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_KESTRUN));
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A system colour is passed as its index plus one, so that 0 can still mean no brush; here 5
  // becomes 6.
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(COLOR_WINDOW + 1));
  windowClass.lpszMenuName = MAKEINTRESOURCEW(IDC_KESTRUN);
  windowClass.lpszClassName = className;
  windowClass.hIconSm = LoadIconW(instance, MAKEINTRESOURCEW(IDI_SMALL));
  return RegisterClassExW(&windowClass);
}

HWND CreateMainWindow(HINSTANCE instance, LPCWSTR title, LPCWSTR className) {
  // With CW_USEDEFAULT as x and width, the system ignores the zeros given for y and height.
  HWND hwnd = CreateWindowW(className, title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, nullptr,
                            nullptr, instance, nullptr);
  if (hwnd == nullptr) return nullptr;
  ShowWindow(hwnd, SW_HIDE);
  UpdateWindow(hwnd);
  return hwnd;
}

LRESULT MainWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // The low word holds the command id for menu items and accelerators alike, so both reach the
      // same cases.
      switch (LOWORD(wParam)) {
        case IDM_ABOUT:
          DialogBoxW(InstanceOf(hwnd), MAKEINTRESOURCEW(IDD_ABOUTBOX), hwnd, &AboutDlgProc);
          return 0;
        case IDM_EXIT:
          DestroyWindow(hwnd);
          return 0;
        default:
          return DefWindowProcW(hwnd, message, wParam, lParam);
      }
    case WM_PAINT:
      PaintHello(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

INT_PTR AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      // TRUE lets the system give the focus to the first control.
      return TRUE;
    case WM_COMMAND:
      // Escape and the close box arrive as IDCANCEL, although the dialog has only an OK button.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
      }
      break;
    default:
      break;
  }
  // FALSE leaves the message to the dialog's default handling.
  return FALSE;
}
