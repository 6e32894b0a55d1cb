#pragma once
// The program's own resources, compiled in: strings, menus, accelerator tables and dialog
// templates by numeric id. The program installs its table once at start-up, before its first
// window; the Load functions read it. Resources belong to the program's module, whatever
// instance handle a caller passes. There are no icon or cursor resources: LoadIconW and
// LoadCursorW give only the system's stock ones. Safe from any thread.

#include "platform/os/WinUserTypes.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

inline LPCWSTR MAKEINTRESOURCEW(WORD id) { return reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(id)); }

inline constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
inline constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

// Stock icon and cursor names (the system's, loaded with a null instance).
inline const LPCWSTR IDI_APPLICATION = MAKEINTRESOURCEW(32512);
inline const LPCWSTR IDC_ARROW = MAKEINTRESOURCEW(32512);

// One accelerator: FVIRTKEY entries name a virtual key, the others a character.
struct ACCEL {
  BYTE fVirt;
  WORD key;
  WORD cmd;
};
inline constexpr BYTE FVIRTKEY = 0x01;
inline constexpr BYTE FNOINVERT = 0x02;
inline constexpr BYTE FSHIFT = 0x04;
inline constexpr BYTE FCONTROL = 0x08;
inline constexpr BYTE FALT = 0x10;

namespace corvane::os {

// A menu entry; a popup when it has items of its own.
struct MenuItemResource {
  std::wstring text;
  WORD command = 0;
  std::vector<MenuItemResource> items;
};

enum class DialogItemKind : std::uint8_t { Text, Button, DefaultButton };

struct DialogItemResource {
  DialogItemKind kind = DialogItemKind::Text;
  std::wstring text;
  WORD id = 0;
  RECT rect{};
};

struct DialogResource {
  std::wstring title;
  DWORD style = 0;
  RECT rect{};
  std::vector<DialogItemResource> items;
};

struct ProgramResources {
  std::map<WORD, std::wstring> strings;
  std::map<WORD, std::vector<MenuItemResource>> menus;
  std::map<WORD, std::vector<ACCEL>> accelerators;
  std::map<WORD, DialogResource> dialogs;
};

class ResourceTable {
public:
  // Replaces the program's resources (an empty table removes them).
  static void Install(ProgramResources resources);
  static std::optional<std::wstring> String(WORD id);
  static std::optional<std::vector<MenuItemResource>> Menu(WORD id);
  static std::optional<std::vector<ACCEL>> Accelerators(WORD id);
  static std::optional<DialogResource> Dialog(WORD id);
  // The id of a MAKEINTRESOURCEW name; nullopt for a null or text name, which nothing here has.
  static std::optional<WORD> IdOf(LPCWSTR name);
};

}  // namespace corvane::os

// Copies the string with its terminator, cut to bufferMax - 1 characters; returns the characters
// copied, 0 with ERROR_RESOURCE_NAME_NOT_FOUND when there is no such string.
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax);
// Null instance: the stock icon or cursor of that name. The program's module has none.
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
