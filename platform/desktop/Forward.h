#pragma once
// Declarations of the desktop layer's types, for headers that only pass them around.

namespace corvane::desktop {
class SessionBus;
class StatusNotifierItem;
struct FileChooserRequest;
struct TrayItemState;
}  // namespace corvane::desktop
