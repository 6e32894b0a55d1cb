#pragma once
// The mouse's filter-driver side: the mouse and keyboard filter handles, the input-simulation
// library, the 16 named events the drivers signal, the three mapping tables with the function
// entries they are built from, the report-rate and speed requests, and the hand-over through
// which the button threads start macros on the playback thread.
// Locks: buttonMapLock, keyMapLock and hidMapLock are leaves, never two at once, never held
// while the input library is called. requesterLock serialises playback requests; requestLock
// guards the hand-over of one request to the playback thread.

#include "device/MacroEvent.h"
#include "driver/MouFiltrControl.h"
#include "platform/os/CriticalSection.h"
#include "platform/os/ModuleRegistry.h"
#include "platform/os/Win32Types.h"
#include "platform/peers/FilterRecords.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

inline constexpr const wchar_t* kMouseFilterDevicePath = L"\\\\.\\MouFiltr_Orv";
inline constexpr const wchar_t* kKeyboardFilterDevicePath = L"\\\\.\\KbFiltr_Orv";
inline constexpr const wchar_t* kFilterEventPrefix = L"MouCustom_Event_";

// What a filtered button or key does instead of itself.
namespace filter_function {
inline constexpr std::uint16_t kKeep = 0;
inline constexpr std::uint16_t kDisable = 1;
inline constexpr std::uint16_t kKeyStroke = 2;
inline constexpr std::uint16_t kMacro = 4;
inline constexpr std::uint16_t kConsumer = 7;
inline constexpr std::uint16_t kShortcut = 8;
inline constexpr std::uint16_t kButton = 9;
inline constexpr std::uint16_t kMacroPasses = 10;
}  // namespace filter_function

struct FiltrButtonFunction {
  std::uint16_t function = 0;
  std::int32_t code1 = 0;  // modifier scan code, repeat mode or pass count
  std::int32_t code2 = 0;  // key scan code, macro index, consumer row, shortcut or filter button
  bool operator==(const FiltrButtonFunction&) const = default;
};

inline constexpr std::size_t kFilterButtons = 5;
inline constexpr std::size_t kButtonMapRows = 10;
inline constexpr std::size_t kFilterKeys = 2;
inline constexpr std::size_t kPlaybackKindMacro = 4;
inline constexpr std::size_t kPlaybackKindPasses = 10;

class CInputFiltrChannel {
public:
  enum class Table { Buttons, Keys, Hid };

  CInputFiltrChannel() = default;
  ~CInputFiltrChannel();
  CInputFiltrChannel(const CInputFiltrChannel&) = delete;
  CInputFiltrChannel& operator=(const CInputFiltrChannel&) = delete;

  // Handles from the mouse's open; an earlier arrival's handle is closed first.
  void SetMouseFilterHandle(HANDLE handle);
  void SetKeyboardFilterHandle(HANDLE handle);
  HANDLE GetMouseFilterHandle() const { return mouseFilterHandle; }
  HANDLE GetKeyboardFilterHandle() const { return keyboardFilterHandle; }
  void CloseHandles();

  // Binds the input library and creates the events; false when the library or an entry point
  // is missing (the events then stay null).
  bool LoadInputLibrary();
  bool HasEvents() const { return eventsReady.load(); }
  HANDLE ButtonEvent(std::size_t i) const { return buttonEvents[i]; }
  HANDLE KeyEvent(std::size_t i) const { return keyEvents[i]; }
  HANDLE HidEvent(std::size_t i) const { return hidEvents[i]; }

  int SetReportRate(unsigned index);
  int SetSpeedScale(double value);
  void RunShortcut(int number);

  // The function entries (under their table's lock).
  void SetButtonFunction(std::size_t button, FiltrButtonFunction f);
  void SetKeyFunction(std::size_t key, FiltrButtonFunction f);
  void SetHidFunction(FiltrButtonFunction f);
  FiltrButtonFunction GetButtonFunction(std::size_t button);
  FiltrButtonFunction GetKeyFunction(std::size_t key);
  FiltrButtonFunction GetHidFunction();

  void BuildButtonTable();
  void BuildKeyTable();
  void BuildHidReportTable();
  std::array<BUTTON_MAP_ENTRY, kButtonMapRows> GetButtonMap();
  std::array<KEY_MAP_ENTRY, kKeyMapEntries> GetKeyMap();
  HID_MAP_ENTRY GetHidMap();
  // The three table requests; true when the driver took the table.
  bool SendButtonMap();
  bool SendKeyMap();
  bool SendHidMap(HANDLE hidFilter);

  // Playback hand-over.
  void SetRequest(int kind, int value, int extra);
  int GetRequestValue() const { return requestValue.load(); }
  int GetRequestKind() const { return requestKind.load(); }
  int GetRequestExtra() const { return requestExtra.load(); }
  void SetStop(int flag);
  void SetPending(int flag) { playPending.store(flag); }
  void SetBusy(int flag) { playBusy.store(flag); }
  int GetStop() const { return playStop.load(); }
  int GetPending() const { return playPending.load(); }
  int GetBusy() const { return playBusy.load(); }
  // Stops a running macro and stores the request whole for the playback thread; waits only while
  // the previous request is not taken yet. False when that or the running macro's end did not
  // come within the hand-over bound (nothing requested).
  bool RequestPlayback(int kind, int value, int extra);
  // Sleeps ceil(ms / 15) steps of 15 ms; ends early once the stop flag is set (when asked to).
  void WaitInSteps(unsigned ms, bool endOnStop = false);

  // One press or release of a table entry, as the table's button thread performs it: the entry
  // is copied under its lock and acted on after unlocking. What a press carried out is what its
  // release undoes, even when the table changed in between; a release of an entry that is not
  // down does nothing.
  void PerformEntry(Table table, std::size_t entry, bool press);
  // Lets go of what the table's entries hold (keys and buttons down, a macro held or repeating
  // until a second press): every entry, or only those whose function changed since their press.
  // Only while the table's button thread is stopped.
  enum class Release { All, Changed };
  void ReleaseEntries(Table table, Release which);

  // The playback loop of the macro thread until stopEvent is set; whether one runs.
  using MacroLoader = std::function<std::vector<MacroEvent>(int index)>;
  void RunPlaybackLoop(HANDLE stopEvent, const MacroLoader& loader);
  bool IsPlaybackRunning() const { return playbackRunning.load(); }

  // Input library calls (nothing when the library is not bound).
  void KeyDown(int vk);
  void KeyUp(int vk);
  void ScanStroke(int scan, int release);
  void Button(int button, bool down);
  void ClearKeyboardStatus();

private:
  using Proc0 = std::int32_t (*)();
  using Proc2 = std::int32_t (*)(std::int32_t, std::int32_t);
  using Proc1 = std::int32_t (*)(std::int32_t);
  struct InputLibrary {
    HMODULE module = nullptr;
    Proc2 keyDown = nullptr;
    Proc2 keyUp = nullptr;
    Proc2 makeCodeSingle = nullptr;
    std::array<Proc1, 10> buttons{};  // LeftDown, LeftUp, RightDown ... Button5Up
    Proc0 clearStatus = nullptr;
  };
  // What one button or key did with its last press; it belongs to the entry, not to the button
  // thread, so it outlives the restart of the thread at every table write. Touched by the
  // table's button thread, or by the UI thread while that thread is stopped.
  struct EntryState {
    FiltrButtonFunction pressedWith;  // the function its last press carried out
    bool down = false;                // pressed and not yet released
    int lastMode = 0;                 // the repeat mode of its last macro
    int secondPressDone = 1;          // mode 2: the press that ends the macro came
  };
  EntryState* StateOf(Table table, std::size_t entry);
  FiltrButtonFunction FunctionOf(Table table, std::size_t entry);
  void PerformPress(Table table, const FiltrButtonFunction& f, EntryState& state);
  void PerformRelease(Table table, const FiltrButtonFunction& f, EntryState& state);
  struct PlaybackHeld {
    std::set<std::int32_t> scans;
    std::set<std::int32_t> buttons;
  };
  void PlayEvent(const MacroEvent& event, PlaybackHeld& held);
  void ReleasePlaybackHeld(PlaybackHeld& held);
  void Play(int kind, int value, int extra, const MacroLoader& loader, int& passes);
  bool SendTable(HANDLE device, DWORD code, const void* data, DWORD size);
  template <typename Cond>
  bool WaitForHandOver(Cond cond);

  HANDLE mouseFilterHandle = nullptr;
  HANDLE keyboardFilterHandle = nullptr;
  InputLibrary library;  // written once, before any thread that uses it starts
  HMODULE commonLibrary = nullptr;
  std::array<HANDLE, kButtonMapRows> buttonEvents{};
  std::array<HANDLE, kKeyMapEntries> keyEvents{};
  std::array<HANDLE, 2> hidEvents{};
  std::atomic<bool> eventsReady{false};

  CCriticalSection buttonMapLock;
  std::array<BUTTON_MAP_ENTRY, kButtonMapRows> buttonMap{};          // guarded by buttonMapLock
  std::array<FiltrButtonFunction, kFilterButtons> buttonFunctions{};  // guarded by buttonMapLock
  CCriticalSection hidMapLock;
  HID_MAP_ENTRY hidMap{};             // guarded by hidMapLock
  FiltrButtonFunction hidFunction{};  // guarded by hidMapLock
  CCriticalSection keyMapLock;
  std::array<KEY_MAP_ENTRY, kKeyMapEntries> keyMap{};          // guarded by keyMapLock
  std::array<FiltrButtonFunction, kFilterKeys> keyFunctions{};  // guarded by keyMapLock
  std::array<EntryState, kFilterButtons> buttonStates{};
  std::array<EntryState, kFilterKeys> keyStates{};
  EntryState hidState{};

  std::atomic<int> playStop{1};
  std::atomic<int> playPending{0};
  std::atomic<int> playBusy{0};
  // Held by one requester while it waits for the previous request to be taken and stores its own.
  std::mutex requesterLock;
  // Written as a group under requestLock, read as a group under it by the playback thread.
  std::mutex requestLock;
  std::uint64_t requestSerial = 0;  // written under both locks, read under either
  std::atomic<std::uint64_t> takenSerial{0};
  std::atomic<bool> playbackRunning{false};
  std::atomic<int> requestValue{-1};
  std::atomic<int> requestKind{0};
  std::atomic<int> requestExtra{0};
};
