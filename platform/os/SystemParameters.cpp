/*
 * Keeps one process-wide set of pointer and keyboard settings and passes accepted changes on to an
 * optional writer. SystemParametersInfoW copies the values, lets Apply check and edit the copy,
 * and stores it back under the same lock. The writer is then called with the lock released.
 * Values, serial and writer share one mutex, so each change gets its serial in the order it was
 * stored.
 */
#include "platform/os/SystemParameters.h"

#include "platform/os/LastError.h"

#include <cstdint>
#include <algorithm>
#include <memory>
#include <mutex>

namespace corvane::os {
namespace {

struct Store {
  std::mutex mutex;
  SystemParameters::Values values;
  std::uint64_t serial = 0;
  // Shared so a change in flight keeps the writer it took while another is installed.
  std::shared_ptr<const SystemParameters::DesktopWriter> writer;
};

Store& TheStore() {
  static auto* store = new Store();  // never destroyed: detached threads may outlive main
  return *store;
}

BOOL Refuse() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

bool IsValidMouse(const int* mouse) { return mouse[0] >= 0 && mouse[1] >= 0 && mouse[2] >= 0 && mouse[2] <= 2; }

// Applies one action to values; false when the argument is out of range.
bool Apply(SystemParameters::Values& values, UINT action, UINT uiParam, PVOID pvParam) {
  switch (action) {
    case SPI_GETMOUSE:
      if (pvParam == nullptr) return false;
      for (int i = 0; i < 3; ++i) static_cast<int*>(pvParam)[i] = values.mouse[i];
      return true;
    case SPI_SETMOUSE:
      if (pvParam == nullptr || !IsValidMouse(static_cast<const int*>(pvParam))) return false;
      for (int i = 0; i < 3; ++i) values.mouse[i] = static_cast<const int*>(pvParam)[i];
      return true;
    case SPI_SETKEYBOARDSPEED:
      if (uiParam > SystemParameters::kMaxKeyboardSpeed) return false;
      values.keyboardSpeed = uiParam;
      return true;
    case SPI_SETKEYBOARDDELAY:
      if (uiParam > SystemParameters::kMaxKeyboardDelay) return false;
      values.keyboardDelay = uiParam;
      return true;
    case SPI_SETDOUBLECLICKTIME:
      // 0 gives 500 and 9000 gives 5000; this action refuses no value.
      values.doubleClickTime = uiParam == 0 ? 500 : std::min(uiParam, SystemParameters::kMaxDoubleClickTime);
      return true;
    case SPI_SETWHEELSCROLLLINES:
      values.wheelScrollLines = uiParam;
      return true;
    case SPI_SETMOUSESPEED: {
      // The pointer's bits are the number itself, so it must not be dereferenced. Null reads as 0
      // and is refused as below the minimum.
      auto speed = reinterpret_cast<std::uintptr_t>(pvParam);
      if (speed < SystemParameters::kMinMouseSpeed || speed > SystemParameters::kMaxMouseSpeed) return false;
      values.mouseSpeed = static_cast<int>(speed);
      return true;
    }
    default: return false;
  }
}

}  // namespace

SystemParameters::Values SystemParameters::Get() {
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  return store.values;
}

// Replaces the values as given: no range check, no new serial and no call to the writer.
void SystemParameters::Set(const Values& values) {
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  store.values = values;
}

void SystemParameters::SetDesktopWriter(DesktopWriter writer) {
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  // An empty function is stored as a null pointer, so a null test is enough before calling it.
  store.writer = writer ? std::make_shared<const DesktopWriter>(std::move(writer)) : nullptr;
}

}  // namespace corvane::os

BOOL SystemParametersInfoW(UINT action, UINT uiParam, PVOID pvParam, UINT winIni) {
  using namespace corvane::os;
  Store& store = TheStore();
  std::shared_ptr<const SystemParameters::DesktopWriter> writer;
  SystemParameters::Values changed;
  std::uint64_t serial = 0;
  {
    std::lock_guard lock(store.mutex);
    changed = store.values;
    // Apply works on the copy, so a refused action leaves the store and its serial as they were.
    if (!Apply(changed, action, uiParam, pvParam)) return Refuse();
    if (action == SPI_GETMOUSE) return TRUE;
    changed.lastFlags = winIni;
    store.values = changed;
    serial = ++store.serial;
    writer = store.writer;
  }
  // Holding the lock here would deadlock a writer that calls Get. Two threads may arrive in either
  // order, so the higher serial marks the later change.
  if (writer) (*writer)(action, changed, serial);
  return TRUE;
}
