#pragma once
// The desktop's own keyboard and pointer settings, fed from the system parameters store: which
// desktop keys a change of the store stands for, and the start-up step that connects the store
// to the desktop. Safe from any thread.

#include "platform/os/SystemParameters.h"

#include <string>
#include <vector>

namespace corvane::os {

struct DesktopSetting {
  std::string schema;
  std::string key;
  std::string value;  // in the desktop's value syntax
  bool operator==(const DesktopSetting&) const = default;
};

inline constexpr const char* kKeyboardSchema = "org.gnome.desktop.peripherals.keyboard";
inline constexpr const char* kMouseSchema = "org.gnome.desktop.peripherals.mouse";

// The desktop keys one accepted change stands for; empty for a change without a desktop key
// (the wheel lines) or an action the store does not know.
std::vector<DesktopSetting> MapToDesktop(UINT action, const SystemParameters::Values& values);

// Milliseconds between repeats for a keyboard speed (0 slowest to 31 fastest): 400 to 33.
unsigned RepeatIntervalMs(UINT speed);
// Milliseconds before the first repeat for a keyboard delay (0 to 3): 250 to 1000.
unsigned RepeatDelayMs(UINT delay);
// The desktop's pointer speed (-1 to 1) for a pointer speed of 1 to 20: -0.9 to 1.
double PointerSpeed(int speed);

// On a desktop that has the settings (a session bus, and the mouse schema answers), hands every
// later change of the store to one worker that writes it there. False, and nothing installed,
// elsewhere. Only the program's start-up on a real machine calls it.
bool InstallDesktopInputSettingsWriter();

}  // namespace corvane::os
