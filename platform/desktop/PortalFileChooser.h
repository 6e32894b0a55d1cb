#pragma once
// The desktop portal's file chooser (org.freedesktop.portal.FileChooser): asks the desktop to
// show its own open or save dialog. The owner's thread runs a modal loop, with the owner window
// disabled, while a worker waits for the portal in bounded slices; an owner window that goes
// away closes the request. No bus, no portal, an error or no answer within kAnswerTimeoutMs
// gives Unavailable, so the caller can fall back on a dialog of its own, and so does a portal or
// bus that goes away before the request was taken; after, that gives Cancelled. Only the portal's
// own Response on the request's path counts. Run on the owner's thread (a thread with a message
// queue).

#include "platform/desktop/Forward.h"
#include "platform/os/WinUserTypes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::desktop {

struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;  // globs such as "*.json"
};

struct FileChooserRequest {
  bool save = false;
  std::string title;
  // "x11:<hex window id>" when the owner has a desktop window; empty otherwise.
  std::string parentWindow;
  std::vector<FileFilter> filters;
  // Save only: the name to offer.
  std::string currentName;
};

enum class PortalAnswer { Chosen, Cancelled, Unavailable };

struct PortalResult {
  PortalAnswer answer = PortalAnswer::Unavailable;
  std::string path;  // Chosen: the local file
  std::string why;   // Unavailable or a refused answer: for the debugger output
};

class PortalFileChooser {
public:
  static constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
  static constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
  static constexpr const char* kInterface = "org.freedesktop.portal.FileChooser";
  // How long the portal may take to take the request (not the user to choose), on the layer's clock.
  static constexpr std::uint64_t kAnswerTimeoutMs = 3000;
  static constexpr int kSliceMs = 20;

  static PortalResult Run(std::shared_ptr<SessionBus> bus, const FileChooserRequest& request, HWND owner);

  // The local path of a "file://" URI, percent-decoded; nullopt for any other URI, a relative
  // path, a bad escape or an escaped NUL.
  static std::optional<std::string> LocalPathOfUri(const std::string& uri);
};

}  // namespace corvane::desktop
