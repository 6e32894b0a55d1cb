#pragma once
// The macro image the keyboard and the mouse keep in their macro memory: a header, an offset
// table and one block of events per macro of the device's macro list, little endian. Built on
// the UI thread from "macro.config" and the macro files, each file read once.

#include "device/MacroEvent.h"

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::uint16_t kMacroImageMagic = 0x55AA;
inline constexpr std::size_t kMacroImageHeaderSize = 16;
inline constexpr std::size_t kMacroBlockHeadSize = 4;
inline constexpr std::size_t kMacroMemoryUnit = 128;
inline constexpr const wchar_t* kMacroListFileName = L"macro.config";

struct MacroImage {
  enum class Status { Empty, Built, TooLarge };
  Status status = Status::Empty;
  // For TooLarge: how far over the capacity, in 4-byte units plus one.
  int overflow = 0;
  std::vector<std::uint8_t> bytes;
};

// The events of each macro in list order packed into one image of at most capacity bytes.
MacroImage PackMacroImage(const std::vector<std::vector<MacroEvent>>& macros, std::size_t capacity);
// The events of a parsed macro file ("Events"); none for a document that holds none.
std::vector<MacroEvent> MacroFileEvents(const Json::Value& macroFile);
// The macros named by "MacroInfo" of the list in folder (which ends in the separator). A "Guid"
// that is no plain file name, or a file that cannot be read, is a macro without events.
std::vector<std::vector<MacroEvent>> ReadMacroList(const std::wstring& folder, bool* listFound);
