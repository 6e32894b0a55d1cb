/*
 * Simulates a keyboard and mouse input library by turning exported calls into input events that
 * are logged and passed to a sink. The exports are thin functions that choose a button, a
 * direction or a count; the class methods check the arguments and build an event list, and Emit
 * stamps delays, tracks what is held, logs and delivers. The install functions register the
 * exports under two module names, each with its own presence flag. One mutex guards the shared
 * state, but the sink is called without it.
 */
#include "platform/peers/InputSimulationLibrary.h"

#include "platform/os/ModuleRegistry.h"

#include <algorithm>

namespace corvane::peers {
namespace {

constexpr wchar_t kInputModule[] = L"DrvInDll.dll";
constexpr wchar_t kCommonModule[] = L"CommFunc.dll";
constexpr std::int32_t kShiftKey = 0xA0;  // left Shift
// The limit is symmetric, so a wheel delta lies between -32767 and 32767.
constexpr std::int32_t kMaxWheelDelta = 0x7FFF;

using Kind = InputEvent::Kind;

bool ValidCount(std::int32_t count) { return count >= 1 && count <= InputSimulationLibrary::kMaxCount; }
bool ValidRelease(std::int32_t release) { return release == 0 || release == 1; }
// A set-1 make code (1-0x7F), with 0x100 for the E0 prefix.
bool ValidScan(std::int32_t scan) { return (scan & ~0x1FF) == 0 && (scan & 0xFF) >= 1 && (scan & 0xFF) <= 0x7F; }

InputSimulationLibrary& Lib() { return InputSimulationLibrary::Instance(); }

// The exports, one per name of kDrvInExports.
std::int32_t End() { return Lib().End(); }
// The two flags select the down and up halves of each repetition. KeyPress(65, 2) queues down, up,
// down, up, while KeyDown(65, 2) queues two downs and leaves the key held once.
std::int32_t KeyPress(std::int32_t vk, std::int32_t n) { return Lib().Key(vk, n, true, true); }
std::int32_t KeyDown(std::int32_t vk, std::int32_t n) { return Lib().Key(vk, n, true, false); }
std::int32_t KeyUp(std::int32_t vk, std::int32_t n) { return Lib().Key(vk, n, false, true); }
std::int32_t LeftClick(std::int32_t n) { return Lib().Button(0, n, true, true); }
std::int32_t RightClick(std::int32_t n) { return Lib().Button(1, n, true, true); }
std::int32_t MiddleClick(std::int32_t n) { return Lib().Button(2, n, true, true); }
// Each double click is two clicks, so n = 3 asks Button for 6. Checking n against half the limit
// first keeps 2 * n within kMaxCount and free of overflow.
std::int32_t LeftDoubleClick(std::int32_t n) {
  return ValidCount(n) && n <= InputSimulationLibrary::kMaxCount / 2 ? Lib().Button(0, 2 * n, true, true) : 0;
}
std::int32_t LeftDown(std::int32_t n) { return Lib().Button(0, n, true, false); }
std::int32_t LeftUp(std::int32_t n) { return Lib().Button(0, n, false, true); }
std::int32_t RightDown(std::int32_t n) { return Lib().Button(1, n, true, false); }
std::int32_t RightUp(std::int32_t n) { return Lib().Button(1, n, false, true); }
std::int32_t MiddleDown(std::int32_t n) { return Lib().Button(2, n, true, false); }
std::int32_t MiddleUp(std::int32_t n) { return Lib().Button(2, n, false, true); }
std::int32_t Button4Down(std::int32_t n) { return Lib().Button(3, n, true, false); }
std::int32_t Button4Up(std::int32_t n) { return Lib().Button(3, n, false, true); }
std::int32_t Button5Down(std::int32_t n) { return Lib().Button(4, n, true, false); }
std::int32_t Button5Up(std::int32_t n) { return Lib().Button(4, n, false, true); }
std::int32_t MoveTo(std::int32_t x, std::int32_t y) { return Lib().Move(x, y, true); }
std::int32_t MoveR(std::int32_t dx, std::int32_t dy) { return Lib().Move(dx, dy, false); }
std::int32_t MouseWheel(std::int32_t delta) { return Lib().Wheel(delta); }
std::int32_t RMoveR(std::int32_t dx, std::int32_t dy) { return Lib().Move(dx, dy, false); }
// Here release 0 means press and 1 means release; any other value is refused with 0.
std::int32_t KbdVirtualKeySingle(std::int32_t vk, std::int32_t release) {
  return ValidRelease(release) ? Lib().Key(vk, 1, release == 0, release == 1) : 0;
}
std::int32_t KbdVirtualKeyStroke(std::int32_t vk) { return Lib().Key(vk, 1, true, true); }
std::int32_t KbdAkeysSingle(std::int32_t c, std::int32_t release) {
  return ValidRelease(release) ? Lib().Character(c, 1, release == 0, release == 1) : 0;
}
std::int32_t KbdAkeysStroke(std::int32_t c) { return Lib().Character(c, 1, true, true); }
std::int32_t KbdAkeysSeq(std::int32_t c, std::int32_t n) { return Lib().Character(c, n, true, true); }
std::int32_t KbdWinMakeCodeSingle(std::int32_t scan, std::int32_t release) {
  return ValidRelease(release) ? Lib().Scan(scan, release == 0, release == 1) : 0;
}
std::int32_t KbdWinMakeCodeStroke(std::int32_t scan) { return Lib().Scan(scan, true, true); }
std::int32_t KbdSetDelayTime(std::int32_t ms) { return Lib().SetKeyDelay(ms); }
std::int32_t MouAction(std::int32_t flags, std::int32_t data) { return Lib().MouseAction(flags, data); }
std::int32_t MouSetDelayTime(std::int32_t ms) { return Lib().SetMouseDelay(ms); }
std::int32_t BackInKbClearStatus() { return Lib().ClearKeyboard(); }
// The first argument records which of the two exports was called, since both share one log.
std::int32_t UniFunc(std::int32_t a, std::int32_t b) { return Lib().Common(1, a, b); }
std::int32_t UniFunc2(std::int32_t a, std::int32_t b) { return Lib().Common(2, a, b); }

using os::ModuleExport;
using os::ModuleRegistry;

// The Async and Sync names share one function, because Emit hands the events to the sink before it
// returns in either case. The strings are the names callers look up, so they need not match the
// function names.
std::vector<ModuleExport> InputExports() {
  return {
      {"End", ModuleRegistry::Export(&End)},
      {"KeyPress", ModuleRegistry::Export(&KeyPress)},
      {"KeyDown", ModuleRegistry::Export(&KeyDown)},
      {"KeyUp", ModuleRegistry::Export(&KeyUp)},
      {"LeftClick", ModuleRegistry::Export(&LeftClick)},
      {"RightClick", ModuleRegistry::Export(&RightClick)},
      {"MiddleClick", ModuleRegistry::Export(&MiddleClick)},
      {"LeftDoubleClick", ModuleRegistry::Export(&LeftDoubleClick)},
      {"LeftDown", ModuleRegistry::Export(&LeftDown)},
      {"LeftUp", ModuleRegistry::Export(&LeftUp)},
      {"RightDown", ModuleRegistry::Export(&RightDown)},
      {"RightUp", ModuleRegistry::Export(&RightUp)},
      {"MiddleDown", ModuleRegistry::Export(&MiddleDown)},
      {"MiddleUp", ModuleRegistry::Export(&MiddleUp)},
      {"Button4Down", ModuleRegistry::Export(&Button4Down)},
      {"Button4Up", ModuleRegistry::Export(&Button4Up)},
      {"Button5Down", ModuleRegistry::Export(&Button5Down)},
      {"Button5Up", ModuleRegistry::Export(&Button5Up)},
      {"MoveTo", ModuleRegistry::Export(&MoveTo)},
      {"MoveR", ModuleRegistry::Export(&MoveR)},
      {"MouseWheel", ModuleRegistry::Export(&MouseWheel)},
      {"RMoveR", ModuleRegistry::Export(&RMoveR)},
      {"KbdVirtualKeySingle", ModuleRegistry::Export(&KbdVirtualKeySingle)},
      {"KbdVirtualKeyAsync", ModuleRegistry::Export(&KbdVirtualKeyStroke)},
      {"KbdVirtualKeySync", ModuleRegistry::Export(&KbdVirtualKeyStroke)},
      {"KbdAkeysSingle", ModuleRegistry::Export(&KbdAkeysSingle)},
      {"KbdAkeysAsync", ModuleRegistry::Export(&KbdAkeysStroke)},
      {"KbdAkeysSync", ModuleRegistry::Export(&KbdAkeysStroke)},
      {"KbdAkeysSeq", ModuleRegistry::Export(&KbdAkeysSeq)},
      {"KbdWinMakeCodeSingle", ModuleRegistry::Export(&KbdWinMakeCodeSingle)},
      {"KbdWinMakeCodeAsync", ModuleRegistry::Export(&KbdWinMakeCodeStroke)},
      {"KbdWinMakeCodeSync", ModuleRegistry::Export(&KbdWinMakeCodeStroke)},
      {"KbdSetDelayTime", ModuleRegistry::Export(&KbdSetDelayTime)},
      {"MouAction", ModuleRegistry::Export(&MouAction)},
      {"MouSetDelayTime", ModuleRegistry::Export(&MouSetDelayTime)},
      {"BackInKbClearStatus", ModuleRegistry::Export(&BackInKbClearStatus)},
  };
}

// Removes the named exports from the table, so a module can be registered with some of its
// functions absent. Names that match nothing are ignored.
std::vector<ModuleExport> Without(std::vector<ModuleExport> exports, const std::vector<std::string>& omitted) {
  std::erase_if(exports, [&](const ModuleExport& e) {
    return std::find(omitted.begin(), omitted.end(), e.name) != omitted.end();
  });
  return exports;
}

// The virtual key of a printable character, and whether Shift goes with it.
bool CharacterKey(std::int32_t c, std::int32_t* vk, bool* shift) {
  *shift = false;
  // Letter keys use the upper-case character code as their virtual key: 'a' (97) becomes 65
  // without Shift, and 'A' is 65 with Shift. Digits and space are their own codes. Any other
  // character returns false and leaves *vk unset.
  if (c >= 'a' && c <= 'z') {
    *vk = c - 'a' + 'A';
  } else if (c >= 'A' && c <= 'Z') {
    *vk = c;
    *shift = true;
  } else if ((c >= '0' && c <= '9') || c == ' ') {
    *vk = c;
  } else {
    return false;
  }
  return true;
}

}  // namespace

InputSimulationLibrary& InputSimulationLibrary::Instance() {
  static auto* library = new InputSimulationLibrary();  // never destroyed: exports may be called late
  return *library;
}

// Emit takes its own copy of the sink, so a call already delivering finishes with the old one.
// With an empty sink, events are still logged.
void InputSimulationLibrary::SetSink(Sink sink) {
  std::lock_guard lock(m_mutex);
  m_sink = std::move(sink);
}

std::vector<InputEvent> InputSimulationLibrary::Events() const {
  std::lock_guard lock(m_mutex);
  return {m_events.begin(), m_events.end()};
}

std::uint64_t InputSimulationLibrary::DroppedEvents() const {
  std::lock_guard lock(m_mutex);
  return m_dropped;
}

// Only the log and its drop count are reset; keys, scans and buttons that are down remain held.
void InputSimulationLibrary::ClearEvents() {
  std::lock_guard lock(m_mutex);
  m_events.clear();
  m_dropped = 0;
}

std::set<std::int32_t> InputSimulationLibrary::HeldKeys() const {
  std::lock_guard lock(m_mutex);
  return m_keys;
}

std::set<std::int32_t> InputSimulationLibrary::HeldScans() const {
  std::lock_guard lock(m_mutex);
  return m_scans;
}

std::set<std::int32_t> InputSimulationLibrary::HeldButtons() const {
  std::lock_guard lock(m_mutex);
  return m_buttons;
}

std::vector<InputSimulationLibrary::CommonCall> InputSimulationLibrary::CommonCalls() const {
  std::lock_guard lock(m_mutex);
  return m_commonCalls;
}

std::int32_t InputSimulationLibrary::Key(std::int32_t vk, std::int32_t count, bool down, bool up) {
  // Arguments are checked before any event is built, so a refused call injects nothing, not even a
  // part of its repetitions.
  if (vk < 1 || vk > 254 || !ValidCount(count)) return 0;
  std::vector<InputEvent> events;
  for (std::int32_t i = 0; i < count; ++i) {
    if (down) events.push_back({Kind::KeyDown, vk, 0, 0, 0});
    if (up) events.push_back({Kind::KeyUp, vk, 0, 0, 0});
  }
  return Emit(events);
}

std::int32_t InputSimulationLibrary::Scan(std::int32_t scan, bool down, bool up) {
  // The prefix bit is allowed beside the make code: 0x11D passes, being 0x100 with 0x1D, but 0x80
  // fails because its low byte is above 0x7F.
  if (!ValidScan(scan)) return 0;
  std::vector<InputEvent> events;
  if (down) events.push_back({Kind::ScanDown, scan, 0, 0, 0});
  if (up) events.push_back({Kind::ScanUp, scan, 0, 0, 0});
  return Emit(events);
}

std::int32_t InputSimulationLibrary::Character(std::int32_t character, std::int32_t count, bool down, bool up) {
  std::int32_t vk = 0;
  bool shift = false;
  if (!CharacterKey(character, &vk, &shift) || !ValidCount(count)) return 0;
  std::vector<InputEvent> events;
  for (std::int32_t i = 0; i < count; ++i) {
    // Shift must go down before the key and come up after it, in every repetition. A stroke of 'A'
    // gives Shift down, 65 down, 65 up, Shift up. With only the down half, Shift stays held until
    // a matching up half or a release of held keys.
    if (down && shift) events.push_back({Kind::KeyDown, kShiftKey, 0, 0, 0});
    if (down) events.push_back({Kind::KeyDown, vk, 0, 0, 0});
    if (up) events.push_back({Kind::KeyUp, vk, 0, 0, 0});
    if (up && shift) events.push_back({Kind::KeyUp, kShiftKey, 0, 0, 0});
  }
  return Emit(events);
}

std::int32_t InputSimulationLibrary::Button(std::int32_t button, std::int32_t count, bool down, bool up) {
  // Buttons are numbered from 0: left, right, middle, then the fourth and fifth.
  if (button < 0 || button > 4 || !ValidCount(count)) return 0;
  std::vector<InputEvent> events;
  for (std::int32_t i = 0; i < count; ++i) {
    if (down) events.push_back({Kind::ButtonDown, button, 0, 0, 0});
    if (up) events.push_back({Kind::ButtonUp, button, 0, 0, 0});
  }
  return Emit(events);
}

std::int32_t InputSimulationLibrary::Move(std::int32_t x, std::int32_t y, bool absolute) {
  // Coordinates are not range-checked, so negative and zero values pass for both kinds of move.
  return Emit({{absolute ? Kind::MoveTo : Kind::MoveBy, 0, x, y, 0}});
}

std::int32_t InputSimulationLibrary::Wheel(std::int32_t delta) {
  if (delta == 0 || delta < -kMaxWheelDelta || delta > kMaxWheelDelta) return 0;
  // The delta travels in the field that Move uses for x.
  return Emit({{Kind::Wheel, 0, delta, 0, 0}});
}

// Button flags as in a mouse input packet: down and up bits of the five buttons, 0x0400 wheel.
std::int32_t InputSimulationLibrary::MouseAction(std::int32_t buttonFlags, std::int32_t wheelDelta) {
  // The mask admits ten button bits and the wheel bit. Zero, negative values and any higher bit
  // refuse the whole call.
  if (buttonFlags <= 0 || (buttonFlags & ~0x07FF) != 0) return 0;
  const bool wheel = (buttonFlags & 0x0400) != 0;
  // The delta is checked only when the wheel bit is set; otherwise it is ignored.
  if (wheel && (wheelDelta == 0 || wheelDelta < -kMaxWheelDelta || wheelDelta > kMaxWheelDelta)) return 0;
  std::vector<InputEvent> events;
  for (std::int32_t b = 0; b < 5; ++b) {
    // Each button owns two neighbouring bits, down then up. Button 0 has 0x001 and 0x002, button 1
    // has 0x004 and 0x008, and button 4 has 0x100 and 0x200. With both bits set the down comes
    // first, so 0x003 is a full left click.
    if ((buttonFlags & (1 << (2 * b))) != 0) events.push_back({Kind::ButtonDown, b, 0, 0, 0});
    if ((buttonFlags & (2 << (2 * b))) != 0) events.push_back({Kind::ButtonUp, b, 0, 0, 0});
  }
  if (wheel) events.push_back({Kind::Wheel, 0, wheelDelta, 0, 0});
  return Emit(events);
}

std::int32_t InputSimulationLibrary::SetKeyDelay(std::int32_t ms) {
  std::lock_guard lock(m_mutex);
  // A bad value leaves the previous delay in place. Zero is valid and means no delay.
  if (!m_present || ms < 0 || ms > kMaxDelayMs) return 0;
  m_keyDelay = static_cast<std::uint32_t>(ms);
  return 1;
}

std::int32_t InputSimulationLibrary::SetMouseDelay(std::int32_t ms) {
  std::lock_guard lock(m_mutex);
  if (!m_present || ms < 0 || ms > kMaxDelayMs) return 0;
  m_mouseDelay = static_cast<std::uint32_t>(ms);
  return 1;
}

std::int32_t InputSimulationLibrary::ClearKeyboard() {
  std::vector<InputEvent> events;
  {
    std::lock_guard lock(m_mutex);
    if (!m_present) return 0;
    // The releases are only collected under the lock. Emit takes the same mutex, so it has to run
    // after this block ends. The call returns 1 even when nothing was held or releasing is
    // switched off.
    if (m_clearReleasesKeys) ReleaseHeld(events, false);
  }
  Emit(events);
  return 1;
}

std::int32_t InputSimulationLibrary::End() {
  std::vector<InputEvent> events;
  {
    std::lock_guard lock(m_mutex);
    if (!m_present) return 0;
    ReleaseHeld(events, true);
    // The delays are cleared before Emit reads them, so the final releases all carry a delay of 0,
    // unlike those of ClearKeyboard, which keep the key delay between them.
    m_keyDelay = 0;
    m_mouseDelay = 0;
  }
  Emit(events);
  return 1;
}

void InputSimulationLibrary::ReleaseHeld(std::vector<InputEvent>& events, bool buttons) {
  // This reads the held sets without changing them; Emit removes each code as it handles the
  // release. The caller must hold m_mutex. Releases follow ascending code order within each set,
  // not the order of pressing.
  for (std::int32_t vk : m_keys) events.push_back({Kind::KeyUp, vk, 0, 0, 0});
  for (std::int32_t scan : m_scans) events.push_back({Kind::ScanUp, scan, 0, 0, 0});
  if (buttons) {
    for (std::int32_t b : m_buttons) events.push_back({Kind::ButtonUp, b, 0, 0, 0});
  }
}

// Records and delivers the events; a library that is absent injects nothing.
std::int32_t InputSimulationLibrary::Emit(const std::vector<InputEvent>& events) {
  // The sink and the stamped events are copied out so that delivery happens unlocked. A sink can
  // therefore call back into this class, for example to read HeldKeys, without deadlocking.
  Sink sink;
  std::vector<InputEvent> delivered;
  {
    std::lock_guard lock(m_mutex);
    if (!m_present) return 0;
    sink = m_sink;
    // With a key delay of 20 ms, two presses of one key give four events with delays 0, 20, 20 and
    // 20.
    bool first = true;
    for (InputEvent event : events) {
      // This depends on the order of the Kind enumerators: every kind from ButtonDown on takes the
      // mouse delay. A new keyboard kind must be declared before ButtonDown.
      const bool mouse = event.kind >= Kind::ButtonDown;
      // The delays separate the steps of one call, not two calls.
      event.delayMs = first ? 0 : (mouse ? m_mouseDelay : m_keyDelay);
      first = false;
      // The held sets follow the events. A second down of the same code changes nothing, and an up
      // for a code that is not held is still logged and delivered. Moves and wheel turns hold
      // nothing.
      switch (event.kind) {
        case Kind::KeyDown: m_keys.insert(event.code); break;
        case Kind::KeyUp: m_keys.erase(event.code); break;
        case Kind::ScanDown: m_scans.insert(event.code); break;
        case Kind::ScanUp: m_scans.erase(event.code); break;
        case Kind::ButtonDown: m_buttons.insert(event.code); break;
        case Kind::ButtonUp: m_buttons.erase(event.code); break;
        default: break;
      }
      // When the log is full the oldest event makes room and is counted. The separate delivered
      // list is not trimmed, so a call longer than the log still reaches the sink whole.
      if (m_events.size() == kEventLogLength) {
        m_events.pop_front();
        ++m_dropped;
      }
      m_events.push_back(event);
      delivered.push_back(event);
    }
  }
  if (sink) {
    // The delay is only data on the event; nothing here waits for it.
    for (const InputEvent& event : delivered) sink(event);
  }
  return 1;
}

std::int32_t InputSimulationLibrary::Common(int function, std::int32_t a, std::int32_t b) {
  std::lock_guard lock(m_mutex);
  // This tests its own flag, so these functions work whether or not the input module is loaded.
  // The log drops its oldest entry when full, without counting it.
  if (!m_commonPresent) return 0;
  if (m_commonCalls.size() == kEventLogLength) m_commonCalls.erase(m_commonCalls.begin());
  m_commonCalls.push_back({function, a, b});
  return 0;
}

bool InputSimulationLibrary::IsPresent() const {
  std::lock_guard lock(m_mutex);
  return m_present;
}

// A fresh load starts with nothing held and nothing logged; an unload keeps the log readable.
void InputSimulationLibrary::SetPresent(bool present) {
  std::lock_guard lock(m_mutex);
  if (present) {
    m_events.clear();
    m_dropped = 0;
    m_keys.clear();
    m_scans.clear();
    m_buttons.clear();
    m_keyDelay = 0;
    m_mouseDelay = 0;
    // A load also turns releasing by ClearKeyboard back on, so SetClearReleasesKeys(false) has to
    // follow the load to take effect. The sink is kept across loads.
    m_clearReleasesKeys = true;
  }
  m_present = present;
}

void InputSimulationLibrary::SetClearReleasesKeys(bool on) {
  std::lock_guard lock(m_mutex);
  m_clearReleasesKeys = on;
}

void InputSimulationLibrary::SetCommonPresent(bool present) {
  std::lock_guard lock(m_mutex);
  if (present) m_commonCalls.clear();
  m_commonPresent = present;
}

Status InstallInputSimulationLibrary(const std::vector<std::string>& withoutExports) {
  // The old registration goes first, then the library is marked present, and only then are the new
  // exports registered, so a caller that finds them does not meet an absent library. Marking it
  // present also resets its state and log.
  ModuleRegistry::Unregister(kInputModule);
  InputSimulationLibrary::Instance().SetPresent(true);
  return ModuleRegistry::Register(kInputModule, Without(InputExports(), withoutExports));
}

Status InstallCommonFunctionLibrary(const std::vector<std::string>& withoutExports) {
  ModuleRegistry::Unregister(kCommonModule);
  // This empties only the log of common calls; input events and held keys are untouched.
  InputSimulationLibrary::Instance().SetCommonPresent(true);
  return ModuleRegistry::Register(kCommonModule, Without({{"UniFunc", ModuleRegistry::Export(&UniFunc)},
                                                          {"UniFunc2", ModuleRegistry::Export(&UniFunc2)}},
                                                         withoutExports));
}

void UninstallInputSimulationLibrary() {
  // Removing the exports before clearing the flag stops new lookups first. A function pointer
  // obtained earlier can still be called, and its input calls then return 0.
  ModuleRegistry::Unregister(kInputModule);
  InputSimulationLibrary::Instance().SetPresent(false);
}

void UninstallCommonFunctionLibrary() {
  ModuleRegistry::Unregister(kCommonModule);
  // The logged common calls stay readable until the next install.
  InputSimulationLibrary::Instance().SetCommonPresent(false);
}

}  // namespace corvane::peers
