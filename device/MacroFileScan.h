#pragma once
// The events of a macro file read straight from its text, without building a document tree:
// the fast path for large macros. Pure; any thread.

#include "device/MacroEvent.h"

#include <string_view>
#include <vector>

// How deep arrays and objects may nest in a text the scan takes.
inline constexpr int kMacroScanMaxDepth = 16;

// The events MacroFileEvents gives for the parsed text, read without a parser. The scan takes
// only plain JSON whose reading it is sure of: blanks, objects, arrays, true, false, null,
// strings without escapes or control bytes, integers of at most nine digits without leading
// zeros, nesting within kMacroScanMaxDepth and nothing after the document. Anything else is
// declined: false, out empty, and the caller parses the text in full.
bool ScanMacroFileEvents(std::string_view text, std::vector<MacroEvent>& out);
