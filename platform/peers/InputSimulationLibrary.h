#pragma once
// Stand-ins for the input-simulation library "DrvInDll.dll" and its companion "CommFunc.dll".
// Every export takes 32-bit integers and returns 1 when it injected its input, 0 when it refused
// the arguments. Injected input is logged (bounded) and handed to the simulated machine's sink;
// the library remembers which keys and buttons it holds down. Any thread.

#include "platform/os/Result.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::peers {

// The three shapes of the exports; kDrvInExports gives each name its shape.
using DrvInProc0 = std::int32_t (*)();
using DrvInProc1 = std::int32_t (*)(std::int32_t);
using DrvInProc2 = std::int32_t (*)(std::int32_t, std::int32_t);

struct DrvInExport {
  std::string_view name;
  int arguments;
};
// KeyPress, KeyDown, KeyUp (virtual key, count); the clicks and button calls (count);
// MoveTo (x, y); MoveR, RMoveR (dx, dy); MouseWheel (delta); the ...Single calls (code,
// release 0 or 1); the ...Async and ...Sync calls (code: one full stroke); KbdAkeysSeq
// (character, count); the two delay setters (milliseconds); MouAction (button flags, wheel
// delta); End and BackInKbClearStatus without arguments.
inline constexpr std::array<DrvInExport, 36> kDrvInExports{{
    {"End", 0},
    {"KeyPress", 2},
    {"KeyDown", 2},
    {"KeyUp", 2},
    {"LeftClick", 1},
    {"RightClick", 1},
    {"MiddleClick", 1},
    {"LeftDoubleClick", 1},
    {"LeftDown", 1},
    {"LeftUp", 1},
    {"RightDown", 1},
    {"RightUp", 1},
    {"MiddleDown", 1},
    {"MiddleUp", 1},
    {"Button4Down", 1},
    {"Button4Up", 1},
    {"Button5Down", 1},
    {"Button5Up", 1},
    {"MoveTo", 2},
    {"MoveR", 2},
    {"MouseWheel", 1},
    {"RMoveR", 2},
    {"KbdVirtualKeySingle", 2},
    {"KbdVirtualKeyAsync", 1},
    {"KbdVirtualKeySync", 1},
    {"KbdAkeysSingle", 2},
    {"KbdAkeysAsync", 1},
    {"KbdAkeysSync", 1},
    {"KbdAkeysSeq", 2},
    {"KbdWinMakeCodeSingle", 2},
    {"KbdWinMakeCodeAsync", 1},
    {"KbdWinMakeCodeSync", 1},
    {"KbdSetDelayTime", 1},
    {"MouAction", 2},
    {"MouSetDelayTime", 1},
    {"BackInKbClearStatus", 0},
}};
// "CommFunc.dll": UniFunc and UniFunc2, both (function, argument).
inline constexpr std::array<std::string_view, 2> kCommFuncExports{"UniFunc", "UniFunc2"};

struct InputEvent {
  enum class Kind : std::uint8_t { KeyDown, KeyUp, ScanDown, ScanUp, ButtonDown, ButtonUp, MoveBy, MoveTo, Wheel };
  Kind kind = Kind::KeyDown;
  // Virtual key; scan code with 0x100 for the E0 prefix; button 0-4 (left, right, middle, 4, 5).
  std::int32_t code = 0;
  std::int32_t x = 0;  // also the wheel delta
  std::int32_t y = 0;
  std::uint32_t delayMs = 0;  // the library's delay before this step
  bool operator==(const InputEvent&) const = default;
};

class InputSimulationLibrary {
public:
  static InputSimulationLibrary& Instance();

  static constexpr std::int32_t kMaxCount = 16;
  static constexpr std::int32_t kMaxDelayMs = 10000;
  static constexpr std::size_t kEventLogLength = 4096;

  using Sink = std::function<void(const InputEvent&)>;
  void SetSink(Sink sink);

  std::vector<InputEvent> Events() const;
  std::uint64_t DroppedEvents() const;
  void ClearEvents();
  std::set<std::int32_t> HeldKeys() const;     // virtual keys
  std::set<std::int32_t> HeldScans() const;    // scan codes
  std::set<std::int32_t> HeldButtons() const;  // 0-4
  struct CommonCall {
    int function;  // 1 UniFunc, 2 UniFunc2
    std::int32_t a;
    std::int32_t b;
  };
  std::vector<CommonCall> CommonCalls() const;

  // The operations behind the exports (see kDrvInExports); each returns 1 or 0.
  std::int32_t Key(std::int32_t vk, std::int32_t count, bool down, bool up);
  std::int32_t Scan(std::int32_t scan, bool down, bool up);
  std::int32_t Character(std::int32_t character, std::int32_t count, bool down, bool up);
  std::int32_t Button(std::int32_t button, std::int32_t count, bool down, bool up);
  std::int32_t Move(std::int32_t x, std::int32_t y, bool absolute);
  std::int32_t Wheel(std::int32_t delta);
  std::int32_t MouseAction(std::int32_t buttonFlags, std::int32_t wheelDelta);
  std::int32_t SetKeyDelay(std::int32_t ms);
  std::int32_t SetMouseDelay(std::int32_t ms);
  // Releases every key the library holds; End also releases the buttons and the delays.
  std::int32_t ClearKeyboard();
  std::int32_t End();
  std::int32_t Common(int function, std::int32_t a, std::int32_t b);

  bool IsPresent() const;
  void SetPresent(bool present);
  // For tests that check a caller lets go of its own keys: BackInKbClearStatus then releases
  // nothing. A fresh load turns the clean-up on again.
  void SetClearReleasesKeys(bool on);
  void SetCommonPresent(bool present);

private:
  InputSimulationLibrary() = default;
  // Emits the events in order, outside the lock; held-state changes happen under it.
  // Returns 1, or 0 when the library is absent.
  std::int32_t Emit(const std::vector<InputEvent>& events);
  void ReleaseHeld(std::vector<InputEvent>& events, bool buttons);

  mutable std::mutex m_mutex;
  // Everything below is guarded by m_mutex.
  bool m_present = false;
  bool m_commonPresent = false;
  bool m_clearReleasesKeys = true;
  Sink m_sink;
  std::deque<InputEvent> m_events;
  std::uint64_t m_dropped = 0;
  std::set<std::int32_t> m_keys;
  std::set<std::int32_t> m_scans;
  std::set<std::int32_t> m_buttons;
  std::uint32_t m_keyDelay = 0;
  std::uint32_t m_mouseDelay = 0;
  std::vector<CommonCall> m_commonCalls;
};

// Registers "DrvInDll.dll" (and "CommFunc.dll") with their exports, leaving out the names
// given, so a test can make one entry point missing; Uninstall makes both absent.
Status InstallInputSimulationLibrary(const std::vector<std::string>& withoutExports = {});
Status InstallCommonFunctionLibrary(const std::vector<std::string>& withoutExports = {});
void UninstallInputSimulationLibrary();
void UninstallCommonFunctionLibrary();

}  // namespace corvane::peers
