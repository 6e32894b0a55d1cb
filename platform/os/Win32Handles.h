#pragma once
// Opaque handle and pointer types of the shell, registry and module services, and HRESULT.
// Each handle kind is its own incomplete struct type, so one kind never converts to another by
// accident; the aliases may be repeated elsewhere as long as they name the same types.

#include "platform/os/Win32Types.h"

#include <cstdint>

struct HWND__;
using HWND = HWND__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using HRESULT = LONG;
// void(*)() so that casts to the real entry-point types compile warning-free.
using FARPROC = void (*)();

// HRESULT codes and tests, shared by every layer that returns one.
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
#ifndef SUCCEEDED
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#endif
#ifndef FAILED
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
#endif

#ifndef MAX_PATH
#define MAX_PATH 260
#endif
