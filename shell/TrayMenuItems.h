#pragma once
// The tray menu's items as the skin's "menu.xml" lists them, for the desktop's tray to show
// itself: each menu element's name and the text it shows in the current language. UI thread.

#include "platform/ui/CTrayIcon.h"

#include <string>

// menuFile: a skin file name such as L"menu.xml". No items when the file cannot be read.
CTrayIcon::MenuItems ReadTrayMenuItems(const std::wstring& menuFile);
