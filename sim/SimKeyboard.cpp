/*
 * Defines what the keyboard model is at power-up: the vendor commands it accepts, the interfaces
 * it shows and the first contents of its memory. The constructor gives the command set to the base
 * class, registers four layouts and then fills the memory, taking the key table from the default
 * codes listed here. After that the base class handles plugging and requests, and this code adds
 * only the packing of key-position events. The order of the code table matters, because a key's
 * index in it is its position in the device's memory and in those events.
 */
#include "sim/SimKeyboard.h"

#include "sim/ReportDescriptors.h"

namespace corvane::sim {

namespace {

// The three bytes are stored in this order in the device's key table. With type 0x20 an entry uses
// either param1 for a modifier bit or param2 for a key usage: left Shift is 0x20, 0x02, 0x00 and
// the A key is 0x20, 0x00, 0x04.
struct KeyCode {
  std::uint8_t type;
  std::uint8_t param1;
  std::uint8_t param2;
};

// An unused position written as Usage(0x00) still has type 0x20, unlike a position past the end of
// the table, which reads as three zeros.
constexpr KeyCode Usage(std::uint8_t usage) { return {0x20, 0x00, usage}; }

// The keyboard's own key codes, one per key position (the order of its matrix scan).
constexpr KeyCode kKeyCodes[126] = {
    Usage(0x29),                                                                          // Esc
    Usage(0x3A), Usage(0x3B), Usage(0x3C), Usage(0x3D), Usage(0x3E), Usage(0x3F),         // F1-F6
    Usage(0x40), Usage(0x41), Usage(0x42), Usage(0x43), Usage(0x44), Usage(0x45),         // F7-F12
    Usage(0x46), Usage(0x47), Usage(0x48),                                                // PrtSc, ScrLk, Pause
    {0xA0, 0x1B, 0x00}, {0xA0, 0x24, 0x00},                                               // GM, second mode key
    Usage(0x00), Usage(0x00), Usage(0x00),                                                // unused positions
    Usage(0x35),                                                                          // grave accent
    Usage(0x1E), Usage(0x1F), Usage(0x20), Usage(0x21), Usage(0x22),                      // 1-5
    Usage(0x23), Usage(0x24), Usage(0x25), Usage(0x26), Usage(0x27),                      // 6-0
    Usage(0x2D), Usage(0x2E), Usage(0x2A),                                                // - = BackSpace
    Usage(0x49), Usage(0x4A), Usage(0x4B),                                                // Ins Home PgUp
    Usage(0x53), Usage(0x54), Usage(0x55), Usage(0x56),                                   // NumLk / * -
    Usage(0x2B),                                                                          // Tab
    Usage(0x14), Usage(0x1A), Usage(0x08), Usage(0x15), Usage(0x17),                      // Q W E R T
    Usage(0x1C), Usage(0x18), Usage(0x0C), Usage(0x12), Usage(0x13),                      // Y U I O P
    Usage(0x2F), Usage(0x30), Usage(0x31),                                                // [ ] backslash
    Usage(0x4C), Usage(0x4D), Usage(0x4E),                                                // Del End PgDn
    Usage(0x5F), Usage(0x60), Usage(0x61),                                                // Num 7 8 9
    Usage(0x00),                                                                          // unused
    Usage(0x39),                                                                          // Caps Lock
    Usage(0x04), Usage(0x16), Usage(0x07), Usage(0x09), Usage(0x0A),                      // A S D F G
    Usage(0x0B), Usage(0x0D), Usage(0x0E), Usage(0x0F),                                   // H J K L
    Usage(0x33), Usage(0x34), Usage(0x28),                                                // ; ' Enter
    Usage(0x5C), Usage(0x5D), Usage(0x5E),                                                // Num 4 5 6
    Usage(0x8A), Usage(0x8B), Usage(0x90), Usage(0x91), Usage(0x88),                      // international keys
    {0x20, 0x02, 0x00},                                                                   // LShift
    Usage(0x1D), Usage(0x1B), Usage(0x06), Usage(0x19), Usage(0x05),                      // Z X C V B
    Usage(0x11), Usage(0x10), Usage(0x36), Usage(0x37), Usage(0x38),                      // N M , . /
    {0x20, 0x20, 0x00},                                                                   // RShift
    Usage(0x52),                                                                          // Up
    Usage(0x59), Usage(0x5A), Usage(0x5B),                                                // Num 1 2 3
    Usage(0x87), Usage(0x89), Usage(0x64), Usage(0x85),                                   // international keys
    Usage(0x00),                                                                          // unused
    {0x20, 0x01, 0x00}, {0x20, 0x08, 0x00}, {0x20, 0x04, 0x00},                           // LCtrl LWin LAlt
    Usage(0x2C),                                                                          // Space
    {0x20, 0x40, 0x00}, {0xA0, 0x01, 0x00},                                               // RAlt FN
    Usage(0x65), {0x20, 0x10, 0x00},                                                      // App RCtrl
    Usage(0x50), Usage(0x51), Usage(0x4F),                                                // Left Down Right
    Usage(0x62), Usage(0x63), Usage(0x58), Usage(0x57),                                   // Num 0 . Enter +
    {0xD0, 0xA2, 0x01}, {0xD0, 0xA2, 0x02}, {0xD0, 0xA2, 0x03}, {0xD0, 0xA2, 0x04},       // M1-M4
    {0xD0, 0xA2, 0x05},                                                                   // M5
    {0x20, 0x80, 0x00},                                                                   // RWin
};

// Sizes every region before writing to it. The results of the writes are dropped, so a region made
// smaller here would not be reported; sizes and contents have to be changed together.
void FillMemory(DeviceMemory& memory) {
  memory.Resize(MemoryRegion::Main, 4096);
  memory.Resize(MemoryRegion::InfoBlock, kInfoBlockSize);
  // Three bytes per position, 384 in all, for 128 positions, although the code table lists only
  // 126.
  memory.Resize(MemoryRegion::KeyTable, 3u * SimKeyboard::kKeyPositions);
  memory.Resize(MemoryRegion::LedTable, SimKeyboard::kKeyPositions);
  memory.Resize(MemoryRegion::MacroBuffer, std::size_t{SimKeyboard::kMacroUnits} * 128);
  memory.Resize(MemoryRegion::PowerStatus, kPowerStatusSize);
  memory.Resize(MemoryRegion::LightFrame, kLightFrameSize);

  // The version is stored low byte first, so 0x02, 0x01 is the 0x0102 that the constructor passes
  // to the base class; keep the two equal. Bytes not listed here are zero.
  const std::uint8_t info[kInfoBlockSize] = {
      0x02, 0x01,                  // firmware version 1.02
      0x01,                        // device type: keyboard
      0x05,                        // profiles
      126,                         // LEDs
      SimKeyboard::kKeyPositions,  // key positions: a third of the key-table block
      SimKeyboard::kMacroUnits,    // macro memory in 128-byte units
  };
  (void)memory.Write(MemoryRegion::InfoBlock, 0, info);

  // Covers all 128 positions. Position 64, the A key, lands at offset 192 of the key table and
  // gets LED 64. Positions 126 and 127 have no default code, so they get three zero bytes and 0xFF
  // in the LED table.
  for (std::size_t p = 0; p < SimKeyboard::kKeyPositions; ++p) {
    auto code = SimKeyboard::DefaultKeyCode(p);
    (void)memory.Write(MemoryRegion::KeyTable, 3 * p, code);
    (void)memory.WriteByte(MemoryRegion::LedTable, p, p < 126 ? static_cast<std::uint8_t>(p) : 0xFF);
  }

  // Five stored light records: static red at full brightness, middle speed.
  for (std::uint8_t p = 0; p < 5; ++p) {
    // Each record starts with its own index, and the 16 bytes after the nine listed are zero. The
    // records lie back to back from offset 0, 25 bytes each, so record 3 fills bytes 75 to 99.
    const std::uint8_t record[SimKeyboard::kLightRecordSize] = {p, 1, 4, 0, 0, 0, 0xFF, 0x00, 0x00};
    (void)memory.Write(MemoryRegion::Main, p * SimKeyboard::kLightRecordSize, record);
  }
  const std::uint8_t power[kPowerStatusSize] = {100, 0, 0, 0, 0, 0};  // cable powered
  (void)memory.Write(MemoryRegion::PowerStatus, 0, power);
}

}  // namespace

// The device is not plugged yet while this runs, so the layouts and memory are complete before any
// request can arrive.
SimKeyboard::SimKeyboard(std::wstring instance)
    : SimHidDevice(SimDeviceKind::Keyboard, kVendorId, kProductId, 0x0102, std::move(instance),
                   MakeCommandSet({vendor::kBegin, vendor::kEnd, vendor::kReadInfo, vendor::kReadAt, vendor::kWriteAt,
                                   vendor::kReadBlock, vendor::kWriteBlock, vendor::kLightData, vendor::kWriteBuffer,
                                   vendor::kReadSmall, vendor::kReadThirdBlock})) {
  // The order of these calls is part of each path, since the base class adds the layout's index to
  // it; the event interface, added fourth, ends in "&0&0003". Lookups by role take the first
  // match, so Other means this boot keyboard and not the third layout.
  AddInterface({0u, std::nullopt, 0, InterfaceRole::Other, BootKeyboardDescriptor()});
  // This layout and the next two share one interface number and one descriptor. The second value
  // goes into the path and counts from 1, while the third picks the top-level collection in the
  // descriptor and counts from 0.
  AddInterface({1u, 1u, 0, InterfaceRole::Command, ControlInterfaceDescriptor()});
  AddInterface({1u, 2u, 1, InterfaceRole::Other, ControlInterfaceDescriptor()});
  AddInterface({1u, 3u, 2, InterfaceRole::Event, ControlInterfaceDescriptor()});
  FillMemory(Memory());
}

std::array<std::uint8_t, 3> SimKeyboard::DefaultKeyCode(std::size_t position) {
  // Any position from 126 up yields zeros, so callers may ask for every position of the 128-entry
  // key table without a check of their own.
  if (position >= std::size(kKeyCodes)) return {0, 0, 0};
  const KeyCode& code = kKeyCodes[position];
  return {code.type, code.param1, code.param2};
}

bool SimKeyboard::SendKeyEvent(std::uint8_t position, bool down) {
  // Position 64 gives usage 0x540 when pressed and 0x640 when released. Even the largest 8-bit
  // position, 255, gives 0x5FF for a press, so presses never run into the release range. The
  // result is false while the keyboard is unplugged.
  return SendEventUsage(static_cast<std::uint16_t>((down ? 0x500 : 0x600) + position));
}

}  // namespace corvane::sim
