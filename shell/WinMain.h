#pragma once
// The program's entry: start-up in order, the message loop on the calling thread (the UI thread
// of the whole program), then teardown in reverse. Knows nothing of the machine it runs on.

#include "platform/os/WinUserTypes.h"

#include <functional>

#include "shell/Forward.h"

// Registered at start-up; read by the main window.
extern UINT InstanceActivateMsg;
extern UINT UpdaterProgressMsg;
extern UINT LightControlClaimMsg;
extern UINT LightControlStateMsg;

inline constexpr const wchar_t* kInstanceName = L"Q204-1";

// Always returns 0.
int wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand);

// Points the toolkit at "skin/" beside the program and registers the program's control classes.
void LoadSkinResources();

// Names of the program's control classes in registration order.
const wchar_t* const* RegisteredControlClassNames(int* count);

// Called with the created main window just before the message loop starts: the start-up
// snapshot of runs without a display, and tests that inspect start-up or end the loop.
void SetStartupHook(std::function<void(CMainWnd&)> hook);
