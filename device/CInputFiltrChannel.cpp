/*
 * Turns the functions assigned to mouse buttons, two keys and a HID report into driver tables, and
 * plays macros through the input library. LoadInputLibrary has to come before the Build methods,
 * which keep the original input where a needed event is missing. A changed function reaches the
 * driver only after the matching Build and Send calls. Macros take another path: RequestPlayback
 * stores a request, RunPlaybackLoop takes it on its own thread and Play carries it out. The stop
 * and busy flags and the two serials keep both sides in step.
 */
#include "device/CInputFiltrChannel.h"

#include "device/DebugOutput.h"
#include "device/FilterScanCodes.h"
#include "platform/os/Clock.h"
#include "platform/os/Event.h"
#include "platform/os/FileObject.h"
#include "platform/os/HandleTable.h"
#include "platform/os/ModuleRegistry.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

namespace ff = filter_function;

// Press and release flags of one button are neighbouring bits: button 2 has 0x0010 and 0x0020.
constexpr std::array<std::uint16_t, kFilterButtons> kPressFlags = {0x0001, 0x0004, 0x0010, 0x0040, 0x0100};
constexpr std::array<std::uint16_t, kFilterButtons> kReleaseFlags = {0x0002, 0x0008, 0x0020, 0x0080, 0x0200};
constexpr std::array<std::uint16_t, kFilterKeys> kFilterKeyCodes = {0x1D, 0x15B};
constexpr double kReportRates[] = {0.125, 0.25, 0.5, 1.0};
constexpr DWORD kWaitStepMs = 15;
// The longest a request waits for a running macro to end; the macro ends at its next step.
constexpr std::uint64_t kHandOverLimitMs = 2000;
constexpr int kHandOverSpins = 1000;
constexpr std::uint8_t kLeftCtrl = 0xA2;
constexpr std::uint8_t kLeftWindows = 0x5B;

// LoadInputLibrary insists on all 36 entry points, although only 14 of them are bound and called.
constexpr const char* kDrvInNames[] = {
    "End", "KeyPress", "KeyDown", "KeyUp", "LeftClick", "RightClick", "MiddleClick", "LeftDoubleClick",
    "LeftDown", "LeftUp", "RightDown", "RightUp", "MiddleDown", "MiddleUp", "Button4Down", "Button4Up",
    "Button5Down", "Button5Up", "MoveTo", "MoveR", "MouseWheel", "RMoveR", "KbdVirtualKeySingle",
    "KbdVirtualKeyAsync", "KbdVirtualKeySync", "KbdAkeysSingle", "KbdAkeysAsync", "KbdAkeysSync",
    "KbdAkeysSeq", "KbdWinMakeCodeSingle", "KbdWinMakeCodeAsync", "KbdWinMakeCodeSync", "KbdSetDelayTime",
    "MouAction", "MouSetDelayTime", "BackInKbClearStatus"};
static_assert(std::size(kDrvInNames) == 36);
// Button() computes its index from this order, press at button * 2 and release one later:
// releasing button 3 gives 7, "Button4Up".
constexpr const char* kButtonProcNames[] = {"LeftDown",    "LeftUp",    "RightDown",   "RightUp",
                                            "MiddleDown",  "MiddleUp",  "Button4Down", "Button4Up",
                                            "Button5Down", "Button5Up"};

// A 32-bit handle value sign-extended, as the drivers read it.
std::uint64_t HandleValue(HANDLE h) {
  // 0x124 stays as it is, while 0x80000004 becomes 0xFFFFFFFF80000004.
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(h))));
}

// True for functions that a thread performs after the driver signals an event. kButton is included
// for the key table; the button table handles it earlier as a replacement inside the driver.
bool NeedsThread(std::uint16_t function) {
  return function == ff::kKeyStroke || function == ff::kMacro || function == ff::kConsumer ||
         function == ff::kShortcut || function == ff::kButton || function == ff::kMacroPasses;
}

void ReplaceHandle(HANDLE& slot, HANDLE h) {
  // The slot owns its handle. Comparing with h keeps a handle that is set a second time from being
  // closed while still in use.
  if (slot != nullptr && slot != INVALID_HANDLE_VALUE && slot != h) CloseHandle(slot);
  slot = h;
}

HANDLE MakeEvent(const wchar_t* format, int number) {
  wchar_t name[64];
  std::swprintf(name, 64, format, kFilterEventPrefix, number);
  // Auto-reset and initially unsignalled, so one signal releases one waiting thread. The name is
  // how the event can be opened elsewhere; key event 1 is "MouCustom_Event_Main_01".
  return CreateEventW(nullptr, FALSE, FALSE, name);
}

template <typename Proc>
Proc Resolve(HMODULE module, const char* name) {
  return reinterpret_cast<Proc>(GetProcAddress(module, name));
}

}  // namespace

CInputFiltrChannel::~CInputFiltrChannel() {
  // CloseHandles covers only the two filter handles, which can be replaced while the object lives;
  // the events last until here, so no thread may still be waiting on them.
  CloseHandles();
  for (HANDLE& e : buttonEvents) ReplaceHandle(e, nullptr);
  for (HANDLE& e : keyEvents) ReplaceHandle(e, nullptr);
  for (HANDLE& e : hidEvents) ReplaceHandle(e, nullptr);
}

void CInputFiltrChannel::SetMouseFilterHandle(HANDLE handle) { ReplaceHandle(mouseFilterHandle, handle); }
void CInputFiltrChannel::SetKeyboardFilterHandle(HANDLE handle) { ReplaceHandle(keyboardFilterHandle, handle); }

void CInputFiltrChannel::CloseHandles() {
  ReplaceHandle(mouseFilterHandle, nullptr);
  ReplaceHandle(keyboardFilterHandle, nullptr);
}

bool CInputFiltrChannel::LoadInputLibrary() {
  if (eventsReady.load()) return true;
  HMODULE module = LoadLibraryW(L"DrvInDll.dll");
  if (module == nullptr) return false;
  // Everything is checked before anything is bound. After a failure the library pointers are still
  // null, and KeyDown, Button and the other wrappers do nothing.
  for (const char* name : kDrvInNames)
    if (GetProcAddress(module, name) == nullptr) return false;
  HMODULE common = LoadLibraryW(L"CommFunc.dll");
  if (common == nullptr || GetProcAddress(common, "UniFunc") == nullptr ||
      GetProcAddress(common, "UniFunc2") == nullptr)
    return false;
  library.module = module;
  library.keyDown = Resolve<Proc2>(module, "KeyDown");
  library.keyUp = Resolve<Proc2>(module, "KeyUp");
  library.makeCodeSingle = Resolve<Proc2>(module, "KbdWinMakeCodeSingle");
  for (std::size_t i = 0; i < library.buttons.size(); ++i)
    library.buttons[i] = Resolve<Proc1>(module, kButtonProcNames[i]);
  library.clearStatus = Resolve<Proc0>(module, "BackInKbClearStatus");
  commonLibrary = common;
  // A null event does not fail the load; the table builders look at each event themselves.
  for (std::size_t i = 0; i < buttonEvents.size(); ++i) buttonEvents[i] = MakeEvent(L"%lsTertiary_%02d", int(i) + 1);
  for (std::size_t i = 0; i < keyEvents.size(); ++i) keyEvents[i] = MakeEvent(L"%lsMain_%02d", int(i) + 1);
  for (std::size_t i = 0; i < hidEvents.size(); ++i) hidEvents[i] = MakeEvent(L"%lsSecond_%02d", int(i) + 1);
  // Set last, so a thread that sees HasEvents() true also sees the bound library and the finished
  // event arrays.
  eventsReady.store(true);
  return true;
}

bool CInputFiltrChannel::SendTable(HANDLE device, DWORD code, const void* data, DWORD size) {
  DWORD returned = 0;
  // The request has no output, but a synchronous DeviceIoControl still needs somewhere to put the
  // byte count. The cast is there because the parameter is not const, although the buffer is
  // input.
  return DeviceIoControl(device, code, const_cast<void*>(data), size, nullptr, 0, &returned, nullptr) != FALSE;
}

int CInputFiltrChannel::SetReportRate(unsigned index) {
  // Only a bad index gives -1. The driver's answer is dropped, so 0 does not prove that the rate
  // was taken; index 2 sends 0.5.
  if (index > 3) return -1;
  double rate = kReportRates[index];
  (void)SendTable(mouseFilterHandle, IOCTL_MOUFILTR_SET_RATE, &rate, sizeof rate);
  return 0;
}

int CInputFiltrChannel::SetSpeedScale(double value) {
  (void)SendTable(mouseFilterHandle, IOCTL_MOUFILTR_SET_SPEED, &value, sizeof value);
  return 0;
}

void CInputFiltrChannel::RunShortcut(int number) {
  static constexpr std::uint8_t kShortcutKeys[] = {0x58, 0x43, 0x56, 0x5A, 0x41, 0x46, 0x4E, 0x53, 0x4F};
  std::uint8_t modifier = kLeftCtrl;
  std::uint8_t key = 0;
  // Numbers 0 to 8 pick a key held with the left Ctrl key, and 13 is the one combination with the
  // Windows key. Others, such as 9 to 12, send nothing.
  if (number >= 0 && number < static_cast<int>(std::size(kShortcutKeys))) {
    key = kShortcutKeys[number];
  } else if (number == 13) {
    modifier = kLeftWindows;
    key = 0x44;
  } else {
    return;
  }
  // The modifier goes down first and up last, so that the key's press and release both fall inside
  // it.
  KeyDown(modifier);
  KeyDown(key);
  KeyUp(key);
  KeyUp(modifier);
}

void CInputFiltrChannel::SetButtonFunction(std::size_t button, FiltrButtonFunction f) {
  if (button >= kFilterButtons) return;
  CSingleLock lock(&buttonMapLock, TRUE);
  buttonFunctions[button] = f;
}
void CInputFiltrChannel::SetKeyFunction(std::size_t key, FiltrButtonFunction f) {
  if (key >= kFilterKeys) return;
  CSingleLock lock(&keyMapLock, TRUE);
  keyFunctions[key] = f;
}
void CInputFiltrChannel::SetHidFunction(FiltrButtonFunction f) {
  CSingleLock lock(&hidMapLock, TRUE);
  hidFunction = f;
}
FiltrButtonFunction CInputFiltrChannel::GetButtonFunction(std::size_t button) {
  CSingleLock lock(&buttonMapLock, TRUE);
  // An index out of range gives a default entry, whose function 0 is kKeep.
  return button < kFilterButtons ? buttonFunctions[button] : FiltrButtonFunction{};
}
FiltrButtonFunction CInputFiltrChannel::GetKeyFunction(std::size_t key) {
  CSingleLock lock(&keyMapLock, TRUE);
  return key < kFilterKeys ? keyFunctions[key] : FiltrButtonFunction{};
}
FiltrButtonFunction CInputFiltrChannel::GetHidFunction() {
  CSingleLock lock(&hidMapLock, TRUE);
  return hidFunction;
}

void CInputFiltrChannel::BuildButtonTable() {
  CSingleLock lock(&buttonMapLock, TRUE);
  for (std::size_t r = 0; r < kButtonMapRows; ++r) {
    // Rows 0 to 4 are the presses of buttons 0 to 4 and rows 5 to 9 their releases, so row 7 is
    // the release of button 2. Each row has an event of its own.
    const std::size_t b = r % kFilterButtons;
    const bool press = r < kFilterButtons;
    const FiltrButtonFunction& f = buttonFunctions[b];
    BUTTON_MAP_ENTRY& e = buttonMap[r];
    e.SourceFlags = press ? kPressFlags[b] : kReleaseFlags[b];
    e.KeepData = 0;
    // An entry that needs a button thread but has no event would drop the button for a
    // function nobody performs: it is kept instead.
    const bool performed = buttonEvents[r] != nullptr;
    // kButton is exempt from the event check because the driver swaps the flags itself and no
    // thread is involved.
    if (f.function == ff::kKeep || (NeedsThread(f.function) && f.function != ff::kButton && !performed)) {
      e.HasEvent = 0;
      e.Action = kButtonActionKeep;
      e.Event = 0;
    } else if (f.function == ff::kDisable) {
      e.HasEvent = 0;
      e.Action = kButtonActionDrop;
      e.Event = 0;
    } else if (f.function == ff::kButton) {
      // The remainder keeps the index inside the flag arrays: a code2 of 6 selects button 1. Press
      // rows take the target's press flag and release rows its release flag, so with code2 = 1
      // button 0 sends 0x0004 and then 0x0008.
      const std::size_t target = static_cast<std::size_t>(f.code2) % kFilterButtons;
      e.HasEvent = 0;
      e.Action = kButtonActionReplace;
      e.Event = 0;
      e.TargetFlags = press ? kPressFlags[target] : kReleaseFlags[target];
      e.TargetData = 0;
    } else if (NeedsThread(f.function)) {
      // The original input is dropped and the event signalled instead; the thread waiting on it
      // performs the function.
      e.HasEvent = 1;
      e.Action = kButtonActionDrop;
      e.Event = HandleValue(buttonEvents[r]);
    }
    // Rows are reused from one build to the next, so target flags left by an earlier replacement
    // have to be cleared.
    if (e.Action != kButtonActionReplace) e.TargetFlags = 0;
  }
}

void CInputFiltrChannel::BuildKeyTable() {
  CSingleLock lock(&keyMapLock, TRUE);
  for (std::size_t r = 0; r < kKeyMapEntries; ++r) {
    const std::size_t k = r % kFilterKeys;
    const std::uint16_t code = kFilterKeyCodes[k];
    const FiltrButtonFunction& f = keyFunctions[k];
    KEY_MAP_ENTRY& e = keyMap[r];
    e.MakeCode = KeyMakeCode(code);
    // The first kFilterKeys rows pass 0 and the later ones 1, which gives each key one row per
    // direction.
    e.Flags = KeyFlags(code, r < kFilterKeys ? 0 : 1);
    e.Reserved = 0;
    const bool performed = keyEvents[r] != nullptr;
    // There is no exception for kButton here: this table has no replace action, so a button put on
    // a key also goes through the event.
    if (f.function == ff::kKeep || (NeedsThread(f.function) && !performed)) {
      e.HasEvent = 0;
      e.Action = FILTR_ACTION_KEEP;
      e.Event = 0;
    } else if (f.function == ff::kDisable) {
      e.HasEvent = 0;
      e.Action = FILTR_ACTION_DROP;
      e.Event = 0;
    } else if (NeedsThread(f.function)) {
      e.HasEvent = 1;
      e.Action = FILTR_ACTION_DROP;
      e.Event = HandleValue(keyEvents[r]);
    }
  }
}

void CInputFiltrChannel::BuildHidReportTable() {
  static constexpr std::uint8_t kPatterns[kHidPatterns][8] = {{7, 0, 0, 0, 2, 0x23, 0x02, 0},
                                                              {7, 0, 0, 0, 2, 0, 0, 0},
                                                              {7, 0, 0, 0, 2, 0x01, 0xFF, 0},
                                                              {7, 0, 0, 0, 2, 0, 0, 0}};
  CSingleLock lock(&hidMapLock, TRUE);
  std::memset(hidMap.Reserved, 0, sizeof hidMap.Reserved);
  // Both events are cleared up front, so that only the branch that signals them leaves handles in
  // the record.
  hidMap.Event1 = 0;
  hidMap.Event2 = 0;
  std::memset(hidMap.Pattern, 0, sizeof hidMap.Pattern);
  for (std::size_t p = 0; p < kHidPatterns; ++p) std::memcpy(hidMap.Pattern[p], kPatterns[p], 8);
  const std::uint16_t f = hidFunction.function;
  // One record serves both events, so a single missing one already makes the function count as not
  // performable.
  const bool performed = hidEvents[0] != nullptr && hidEvents[1] != nullptr;
  if (f == ff::kKeep || (f >= 2 && f <= 10 && !performed)) {
    hidMap.HasEvent = 0;
    hidMap.Action = 0;
    hidMap.ReleaseFlag = 0;
  } else if (f == ff::kDisable) {
    hidMap.HasEvent = 0;
    hidMap.Action = FILTR_ACTION_DROP;
    hidMap.ReleaseFlag = 0;
  } else if (f >= 2 && f <= 10) {
    hidMap.HasEvent = 1;
    hidMap.Action = 1;
    hidMap.ReleaseFlag = 1;
    hidMap.Event1 = HandleValue(hidEvents[0]);
    hidMap.Event2 = HandleValue(hidEvents[1]);
  }
}

std::array<BUTTON_MAP_ENTRY, kButtonMapRows> CInputFiltrChannel::GetButtonMap() {
  CSingleLock lock(&buttonMapLock, TRUE);
  return buttonMap;
}
std::array<KEY_MAP_ENTRY, kKeyMapEntries> CInputFiltrChannel::GetKeyMap() {
  CSingleLock lock(&keyMapLock, TRUE);
  return keyMap;
}
HID_MAP_ENTRY CInputFiltrChannel::GetHidMap() {
  CSingleLock lock(&hidMapLock, TRUE);
  return hidMap;
}

bool CInputFiltrChannel::SendButtonMap() {
  // Works on a copy, so the map lock is free again before the device call, which may take time.
  const auto table = GetButtonMap();
  return SendTable(mouseFilterHandle, IOCTL_MOUFILTR_SET_BUTTON_MAP, table.data(), sizeof table);
}
bool CInputFiltrChannel::SendKeyMap() {
  const auto table = GetKeyMap();
  return SendTable(keyboardFilterHandle, IOCTL_KBFILTR_SET_KEY_MAP, table.data(), sizeof table);
}
bool CInputFiltrChannel::SendHidMap(HANDLE hidFilter) {
  const HID_MAP_ENTRY entry = GetHidMap();
  return SendTable(hidFilter, IOCTL_HIDFILTR_SET_REPORT_MAP, &entry, sizeof entry);
}

void CInputFiltrChannel::SetRequest(int kind, int value, int extra) {
  // Each store is atomic but the three together are not. They form one request only because
  // RequestPlayback calls this with requestLock held.
  requestKind.store(kind);
  requestValue.store(value);
  requestExtra.store(extra);
}

void CInputFiltrChannel::SetStop(int flag) {
  playStop.store(flag);
  // Stopping also withdraws a pending end. Clearing the stop flag leaves playPending alone, which
  // is why RequestPlayback resets it separately.
  if (flag != 0) playPending.store(0);
}

// Spins a little, then polls in 1 ms sleeps (waits of the layer, so a stop can end the thread)
// until cond holds; false after kHandOverLimitMs.
template <typename Cond>
bool CInputFiltrChannel::WaitForHandOver(Cond cond) {
  const std::uint64_t limit = GetTickCount64() + kHandOverLimitMs;
  for (int spin = 0; !cond(); ++spin) {
    if (spin < kHandOverSpins) {
      std::this_thread::yield();
      continue;
    }
    // The condition is tested again before each look at the clock, so a change during the last
    // sleep still counts as success. The first 1000 rounds only yield, which keeps a quick
    // hand-over free of the 1 ms sleep.
    if (GetTickCount64() >= limit) return false;
    Sleep(1);
  }
  return true;
}

// Each of the three waits has its own limit of 2000 ms, so a call can block for about six seconds
// before it gives up.
bool CInputFiltrChannel::RequestPlayback(int kind, int value, int extra) {
  // One requester at a time. A request is stored and left for the playback thread; only one that
  // finds the previous request not yet taken waits for it, so a button thread goes on at once and
  // no request is replaced before it played.
  std::unique_lock<std::mutex> requester(requesterLock, std::defer_lock);
  // try_lock inside the bounded wait takes the place of a plain lock, which could block without
  // limit.
  if (!WaitForHandOver([&] { return requester.try_lock(); })) {
    DebugOutput(L"mouse: another macro request did not finish; the request was not taken");
    return false;
  }
  // requestSerial changes only under requesterLock, which this thread holds.
  const std::uint64_t previous = requestSerial;
  // If request 3 is stored and takenSerial is 2, this waits until the loop has taken 3. Both
  // serials start at 0, so the first request passes at once. With no playback thread running it
  // passes too, and an untaken request is then replaced by this one.
  if (!WaitForHandOver([&] { return takenSerial.load() >= previous || !playbackRunning.load(); })) {
    DebugOutput(L"mouse: the playback thread has not taken the previous request; the request was not taken");
    return false;
  }
  if (GetBusy() != 0) SetStop(1);
  // Play sets the stop flag once more just before it goes idle. Clearing the flag earlier than
  // this could be undone by the old macro, and the new request would never start.
  if (!WaitForHandOver([this] { return GetBusy() == 0; })) {
    DebugOutput(L"mouse: the running macro did not end; the request was not taken");
    return false;
  }
  // The lock covers the values, the serial and the cleared stop flag together, so the playback
  // thread cannot pick up half a request.
  std::lock_guard<std::mutex> guard(requestLock);
  SetRequest(kind, value, extra);
  ++requestSerial;
  // An end asked of an earlier playback is not this one's.
  SetPending(0);
  SetStop(0);
  // Without a playback thread the request waits for the next one to start.
  return true;
}

void CInputFiltrChannel::WaitInSteps(unsigned ms, bool endOnStop) {
  // Rounds up: 30 ms gives 2 steps, 31 ms gives 3 (45 ms) and 0 gives none. The stop flag is read
  // before each step, so a stop is noticed after about one step, however long the delay is.
  const unsigned steps = (ms + 14u) / 15u;
  for (unsigned i = 0; i < steps; ++i) {
    if (endOnStop && GetStop() != 0) return;
    Sleep(kWaitStepMs);
  }
}

void CInputFiltrChannel::KeyDown(int vk) {
  if (library.keyDown) (void)library.keyDown(vk, 1);
}
void CInputFiltrChannel::KeyUp(int vk) {
  if (library.keyUp) (void)library.keyUp(vk, 1);
}
void CInputFiltrChannel::ScanStroke(int scan, int release) {
  if (library.makeCodeSingle) (void)library.makeCodeSingle(scan, release);
}
void CInputFiltrChannel::Button(int button, bool down) {
  if (button < 0 || button >= static_cast<int>(kFilterButtons)) return;
  const Proc1 proc = library.buttons[static_cast<std::size_t>(button) * 2 + (down ? 0 : 1)];
  if (proc) (void)proc(1);
}
void CInputFiltrChannel::ClearKeyboardStatus() {
  if (library.clearStatus) (void)library.clearStatus();
}

void CInputFiltrChannel::PlayEvent(const MacroEvent& event, PlaybackHeld& held) {
  // The mask removes the top bit of typeDown, leaving the type alone.
  const std::uint8_t type = event.typeDown & 0x7F;
  const bool down = event.IsDown();
  const std::uint16_t g = TranslateMacroEvent(type, event.button);
  if (type == 1) {
    // Codes the switch does not know leave -1, and the event is skipped without being recorded as
    // held. Types other than 1, 9 and 10 send nothing either, but Play still waits out their
    // delay.
    int button = -1;
    switch (g) {
      case 0x201: button = 0; break;
      case 0x204: button = 1; break;
      case 0x207: button = 2; break;
      case 8: button = 3; break;
      case 16: button = 4; break;
      default: break;
    }
    if (button < 0) return;
    Button(button, down);
    if (down) {
      // A set, so a button pressed twice without a release in between is let go only once at the
      // end.
      held.buttons.insert(button);
    } else {
      held.buttons.erase(button);
    }
  } else if (type == 9 || type == 10) {
    ScanStroke(g, down ? 0 : 1);
    if (down) {
      held.scans.insert(g);
    } else {
      held.scans.erase(g);
    }
  }
}

void CInputFiltrChannel::ReleasePlaybackHeld(PlaybackHeld& held) {
  for (const std::int32_t scan : held.scans) ScanStroke(scan, 1);
  for (const std::int32_t button : held.buttons) Button(button, false);
  // Emptied so that a second call would not send the releases again.
  held.scans.clear();
  held.buttons.clear();
}

void CInputFiltrChannel::Play(int kind, int value, int extra, const MacroLoader& loader, int& passes) {
  DebugOutput(L"开始宏播放");
  const std::vector<MacroEvent> events = loader ? loader(value) : std::vector<MacroEvent>{};
  // For this kind passes stays 1, and repeating comes from not advancing i. The variable belongs
  // to RunPlaybackLoop, so a kind matching neither line would use the count of the request before.
  if (kind == static_cast<int>(kPlaybackKindMacro)) passes = 1;
  if (kind == static_cast<int>(kPlaybackKindPasses)) passes = extra;
  PlaybackHeld held;
  bool stopped = false;
  // The loop header does not advance i; the end of each pass decides that. A count of 0 or less
  // skips the loop but still reaches the clean-up that marks playback idle.
  for (int i = 0; i < passes && !stopped;) {
    for (const MacroEvent& event : events) {
      PlayEvent(event, held);
      WaitInSteps(event.Delay(), true);
      // Needed after the wait because WaitInSteps returns early on a stop without saying so.
      if (GetStop() != 0) {
        stopped = true;
        break;
      }
    }
    if (stopped) break;
    if (kind == static_cast<int>(kPlaybackKindMacro)) {
      // Mode 0 plays once. Modes 1 and 2 repeat until a pending end is seen, which is checked only
      // here, so the current pass is finished first. With another mode only the stop flag ends the
      // macro.
      if (extra == 0) {
        ++i;
      } else if (extra == 1 || extra == 2) {
        if (GetPending() != 0) ++i;
      }
    } else {
      // Counted passes: an extra of 3 plays the events three times and pays no attention to a
      // pending end.
      ++i;
    }
    if (GetStop() != 0) stopped = true;
    // A pass without events would spin: it waits one step instead.
    if (events.empty() && !stopped && i < passes) WaitInSteps(kWaitStepMs, true);
  }
  // Ended or stopped, the macro lets go of what it still holds (a recording may end with a key
  // down); the library's own clean-up follows only a stop part-way.
  ReleasePlaybackHeld(held);
  if (stopped) ClearKeyboardStatus();
  // Stop before idle: a requester that sees the playback idle then clears the stop flag, and
  // nothing here sets it again.
  SetStop(1);
  SetBusy(0);
}

void CInputFiltrChannel::RunPlaybackLoop(HANDLE stopEvent, const MacroLoader& loader) {
  playbackRunning.store(true);
  int passes = 1;
  for (;;) {
    // Any result but a timeout leaves the loop, a failed wait included. The 1 ms timeout also sets
    // the pace of the polling.
    if (WaitForSingleObject(stopEvent, 1) != WAIT_TIMEOUT) break;
    // The stop flag doubles as "nothing to play": it starts as 1 and Play sets it again at the
    // end. While it is set the loop looks only about every 100 ms, so a new request may wait that
    // long.
    if (GetStop() != 0) {
      if (WaitForSingleObject(stopEvent, 100) != WAIT_TIMEOUT) break;
      continue;
    }
    int kind = 0;
    int value = 0;
    int extra = 0;
    {
      std::lock_guard<std::mutex> guard(requestLock);
      // Read again under the lock, because a stop may have come since the first look.
      if (GetStop() != 0) continue;
      // Busy is set before takenSerial. A requester that sees its predecessor taken therefore also
      // sees the macro as running and stops it, instead of storing a new request beside it.
      SetBusy(1);
      value = GetRequestValue();
      kind = GetRequestKind();
      extra = GetRequestExtra();
      takenSerial.store(requestSerial);
    }
    Play(kind, value, extra, loader, passes);
  }
  // Lets a requester waiting for its predecessor go on at once instead of running into the time
  // limit.
  playbackRunning.store(false);
  DebugOutput(L"MS macro 播放线程设定退出");
}
