/*
 * Passes changes of keyboard and mouse parameters on to the desktop through gsettings.
 * Installation checks for a session bus and the mouse schema, then registers a writer with
 * SystemParameters. For each change the writer turns the action into desktop keys and values and
 * submits them to one worker with the change's serial.
 */
#include "platform/os/DesktopInputSettings.h"

#include "platform/os/GsettingsWorker.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace corvane::os {
namespace {

constexpr unsigned kSlowestRepeatMs = 400;
constexpr unsigned kFastestRepeatMs = 33;
constexpr unsigned kShortestDelayMs = 250;
constexpr unsigned kDelayStepMs = 250;
constexpr double kSlowestPointer = -0.9;
constexpr double kPointerStep = 0.1;

std::string Decimal(double value) {
  char text[32];
  // to_chars ignores the locale, so the decimal separator is a point whatever the user's language.
  auto [end, error] = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, 2);
  if (error != std::errc()) return "0.00";
  return std::string(text, end);
}

bool HasSessionBus() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != '\0') return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ignored;
  // The error_code overload reports a failed lookup as false instead of throwing.
  return runtime != nullptr && *runtime == '/' && std::filesystem::exists(std::filesystem::path(runtime) / "bus", ignored);
}

}  // namespace

unsigned RepeatIntervalMs(UINT speed) {
  const UINT s = std::min(speed, SystemParameters::kMaxKeyboardSpeed);
  const double span = kSlowestRepeatMs - kFastestRepeatMs;
  // Runs downwards: speed 0 gives 400 ms and the highest speed 400 - 367 = 33 ms. Larger speeds
  // are capped first.
  return static_cast<unsigned>(std::lround(kSlowestRepeatMs - span * s / SystemParameters::kMaxKeyboardSpeed));
}

unsigned RepeatDelayMs(UINT delay) {
  // Delay 0 gives 250 ms and delay 1 gives 500 ms.
  return kShortestDelayMs + kDelayStepMs * std::min(delay, SystemParameters::kMaxKeyboardDelay);
}

double PointerSpeed(int speed) {
  const int s = std::clamp(speed, SystemParameters::kMinMouseSpeed, SystemParameters::kMaxMouseSpeed);
  // Five steps above the minimum give -0.9 + 0.5, which Decimal writes as -0.40.
  return kSlowestPointer + kPointerStep * (s - SystemParameters::kMinMouseSpeed);
}

std::vector<DesktopSetting> MapToDesktop(UINT action, const SystemParameters::Values& values) {
  switch (action) {
    case SPI_SETKEYBOARDSPEED:
      return {{kKeyboardSchema, "repeat-interval", std::to_string(RepeatIntervalMs(values.keyboardSpeed))}};
    case SPI_SETKEYBOARDDELAY:
      return {{kKeyboardSchema, "delay", std::to_string(RepeatDelayMs(values.keyboardDelay))}};
    case SPI_SETDOUBLECLICKTIME:
      return {{kMouseSchema, "double-click", std::to_string(values.doubleClickTime)}};
    case SPI_SETMOUSESPEED:
      return {{kMouseSchema, "speed", Decimal(PointerSpeed(values.mouseSpeed))}};
    case SPI_SETMOUSE:
      // The inner quotes belong to the value, since gsettings reads it as a GVariant string.
      return {{kMouseSchema, "accel-profile", values.mouse[2] == 0 ? "'flat'" : "'adaptive'"}};
    default:
      // Other actions have no desktop counterpart here, so the writer submits nothing for them.
      return {};
  }
}

bool InstallDesktopInputSettingsWriter() {
  if (!HasSessionBus()) return false;
  // A trial run: a non-zero result, as for an unknown schema, leaves no writer installed.
  if (GsettingsWorker::RunCommand({"gsettings", "list-keys", kMouseSchema}, GsettingsWorker::kCommandBound) != 0) {
    return false;
  }
  // Lives for the whole run: the store may hand it changes until the process ends.
  static GsettingsWorker* worker = new GsettingsWorker(&GsettingsWorker::RunCommand);
  SystemParameters::SetDesktopWriter([](UINT action, const SystemParameters::Values& values, std::uint64_t serial) {
    for (DesktopSetting& setting : MapToDesktop(action, values)) worker->Submit(std::move(setting), serial);
  });
  return true;
}

}  // namespace corvane::os
