/*
 * Fills the string, menu, accelerator and dialog tables in memory and installs them as one set.
 * Ids need to be unique only within a table: 103 is both the title string and the About dialog.
 */
#include "installer/KestrunResources.h"

#include "platform/os/DialogBox.h"
#include "platform/os/ProgramResources.h"

using corvane::os::DialogItemKind;

void InstallKestrunResources() {
  corvane::os::ProgramResources resources;
  resources.strings = {
      {IDS_APP_TITLE, L"Kestrun"},
      {IDS_HELLO, L"Hello World!"},
      {IDC_KESTRUN, L"KESTRUN"},
  };
  resources.menus[IDC_KESTRUN] = {
      {L"&File", 0, {{L"E&xit", IDM_EXIT, {}}}},
      {L"&Help", 0, {{L"&About ...", IDM_ABOUT, {}}}},
  };
  // Both characters open About, so where they share a key Shift does not matter.
  resources.accelerators[IDC_KESTRUN] = {
      {FALT, L'?', IDM_ABOUT},
      {FALT, L'/', IDM_ABOUT},
  };
  resources.dialogs[IDD_ABOUTBOX] = {
      L"About",
      WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
      {22, 17, 252, 92},
      {
          {DialogItemKind::Text, L"Kestrun Version 1.0", IDC_STATIC, {14, 14, 200, 30}},
          {DialogItemKind::DefaultButton, L"OK", static_cast<WORD>(IDOK), {170, 40, 220, 62}},
      },
  };
  // The tables are moved out, so they must be complete by now.
  corvane::os::ResourceTable::Install(std::move(resources));
}
