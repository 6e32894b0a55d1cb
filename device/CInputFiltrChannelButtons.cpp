// The steps of the button threads: one press or release of a table entry through the input
// library, and letting go of what the entries hold when their thread stops.

#include "device/CInputFiltrChannel.h"

#include "device/DebugOutput.h"
#include "device/FilterScanCodes.h"

namespace {

namespace ff = filter_function;

constexpr int kModeUntilRelease = 1;
constexpr int kModeUntilSecondPress = 2;
constexpr int kModeStopAtRelease = 3;

std::int32_t ConsumerScan(const FiltrButtonFunction& f) {
  return f.code2 >= 0 && static_cast<std::size_t>(f.code2) < ConsumerScanCodes.size()
             ? ConsumerScanCodes[static_cast<std::size_t>(f.code2)]
             : 0;
}

}  // namespace

CInputFiltrChannel::EntryState* CInputFiltrChannel::StateOf(Table table, std::size_t entry) {
  if (table == Table::Buttons) return entry < buttonStates.size() ? &buttonStates[entry] : nullptr;
  if (table == Table::Keys) return entry < keyStates.size() ? &keyStates[entry] : nullptr;
  return entry == 0 ? &hidState : nullptr;
}

FiltrButtonFunction CInputFiltrChannel::FunctionOf(Table table, std::size_t entry) {
  if (table == Table::Buttons) return GetButtonFunction(entry);
  if (table == Table::Keys) return GetKeyFunction(entry);
  return GetHidFunction();
}

void CInputFiltrChannel::PerformEntry(Table table, std::size_t entry, bool press) {
  EntryState* state = StateOf(table, entry);
  if (state == nullptr) return;
  // Copied under the lock, performed after it: a table build never waits for a macro hand-over.
  const FiltrButtonFunction current = FunctionOf(table, entry);
  if (press) {
    state->down = true;
    state->pressedWith = current;
    PerformPress(table, current, *state);
    return;
  }
  // An entry let go already (its function changed while it was held) has nothing to undo.
  if (!state->down) return;
  state->down = false;
  PerformRelease(table, state->pressedWith, *state);
}

void CInputFiltrChannel::PerformPress(Table table, const FiltrButtonFunction& f, EntryState& state) {
  const bool keyTables = table != Table::Buttons;
  switch (f.function) {
    case ff::kKeyStroke:
      if (f.code1 != 0) ScanStroke(f.code1, 0);
      ScanStroke(f.code2, 0);
      if (keyTables) DebugOutput(L"组合键功能设置");
      break;
    case ff::kMacro:
      if (state.lastMode == kModeUntilSecondPress && state.secondPressDone == 0) {
        SetPending(1);
        state.secondPressDone = 1;
      } else {
        state.lastMode = f.code1;
        state.secondPressDone = 0;
        (void)RequestPlayback(static_cast<int>(kPlaybackKindMacro), f.code2, f.code1);
      }
      break;
    case ff::kConsumer:
      if (const std::int32_t scan = ConsumerScan(f)) ScanStroke(scan, 0);
      break;
    case ff::kShortcut: RunShortcut(f.code2); break;
    case ff::kButton:
      if (!keyTables) break;  // the mouse filter replaces a button by itself
      DebugOutput(L"鼠标按键设置");
      Button(f.code2, true);
      break;
    case ff::kMacroPasses: (void)RequestPlayback(static_cast<int>(kPlaybackKindPasses), f.code2, f.code1); break;
    default: break;
  }
}

void CInputFiltrChannel::PerformRelease(Table table, const FiltrButtonFunction& f, EntryState& state) {
  switch (f.function) {
    case ff::kKeyStroke:
      ScanStroke(f.code2, 1);
      if (f.code1 != 0) ScanStroke(f.code1, 1);
      break;
    case ff::kMacro:
      if (state.lastMode == kModeStopAtRelease) SetStop(1);
      if (state.lastMode == kModeUntilRelease) SetPending(1);
      break;
    case ff::kConsumer:
      if (const std::int32_t scan = ConsumerScan(f)) ScanStroke(scan, 1);
      break;
    case ff::kButton:
      if (table != Table::Buttons) Button(f.code2, false);
      break;
    default: break;
  }
}

void CInputFiltrChannel::ReleaseEntries(Table table, Release which) {
  for (std::size_t k = 0;; ++k) {
    EntryState* state = StateOf(table, k);
    if (state == nullptr) break;
    if (which == Release::Changed && state->pressedWith == FunctionOf(table, k)) continue;
    if (state->down) PerformRelease(table, state->pressedWith, *state);
    // A macro repeating until its button's second press would otherwise never end.
    if (state->pressedWith.function == ff::kMacro && state->lastMode == kModeUntilSecondPress &&
        state->secondPressDone == 0) {
      SetPending(1);
    }
    *state = EntryState{};
  }
}
