/*
 * Defines the binary contract between mouse port, filter and class drivers. Packets travel up as
 * arrays of MOUSE_INPUT_DATA through a service callback, which is exchanged by an internal connect
 * request; the i8042 hook request exchanges an interrupt routine in the same way. Layouts and
 * codes are fixed by static assertions, since both sides read the same memory.
 */
#pragma once
// What the mouse class driver and the i8042 port driver agree on with filters: the packet
// record, the class connection with its service callback, and the i8042 mouse ISR hook.

#include "platform/kernel/WdmTypes.h"

#include <array>

// Buttons overlays the flags and data pair, so writing one changes the other. On a little-endian
// machine ButtonFlags 0x0400 with ButtonData 120 reads as Buttons 0x00780400.
struct MOUSE_INPUT_DATA {
  USHORT UnitId;
  USHORT Flags;
  union {
    ULONG Buttons;
    struct {
      USHORT ButtonFlags;
      USHORT ButtonData;
    };
  };
  ULONG RawButtons;
  LONG LastX;
  LONG LastY;
  ULONG ExtraInformation;
};
using PMOUSE_INPUT_DATA = MOUSE_INPUT_DATA*;
static_assert(sizeof(MOUSE_INPUT_DATA) == 24);

inline constexpr USHORT MOUSE_MOVE_RELATIVE = 0x0000;
// These go in Flags, not ButtonFlags, where the same bit 0x0001 means left button down. Relative
// is zero and cannot be tested with a mask; test that the absolute bit is clear.
inline constexpr USHORT MOUSE_MOVE_ABSOLUTE = 0x0001;
// Each button has two neighbouring bits, and up is down shifted left by one: button 4 is 0x0040
// down and 0x0080 up. One packet can carry several transitions.
inline constexpr USHORT MOUSE_LEFT_BUTTON_DOWN = 0x0001;
inline constexpr USHORT MOUSE_LEFT_BUTTON_UP = 0x0002;
inline constexpr USHORT MOUSE_RIGHT_BUTTON_DOWN = 0x0004;
inline constexpr USHORT MOUSE_RIGHT_BUTTON_UP = 0x0008;
inline constexpr USHORT MOUSE_MIDDLE_BUTTON_DOWN = 0x0010;
inline constexpr USHORT MOUSE_MIDDLE_BUTTON_UP = 0x0020;
inline constexpr USHORT MOUSE_BUTTON_4_DOWN = 0x0040;
inline constexpr USHORT MOUSE_BUTTON_4_UP = 0x0080;
inline constexpr USHORT MOUSE_BUTTON_5_DOWN = 0x0100;
inline constexpr USHORT MOUSE_BUTTON_5_UP = 0x0200;
// For both wheels ButtonData holds a signed distance in an unsigned field: -120 is stored as
// 0xFF88 and must be cast to a signed 16-bit type before use.
inline constexpr USHORT MOUSE_WHEEL = 0x0400;
inline constexpr USHORT MOUSE_HWHEEL = 0x0800;

namespace corvane::kernel {
// The five buttons' flags, left, right, middle, 4 (back), 5 (forward): one table for every
// translation between packets and buttons.
inline constexpr std::array<USHORT, 5> kButtonDownFlags = {MOUSE_LEFT_BUTTON_DOWN, MOUSE_RIGHT_BUTTON_DOWN,
                                                           MOUSE_MIDDLE_BUTTON_DOWN, MOUSE_BUTTON_4_DOWN,
                                                           MOUSE_BUTTON_5_DOWN};
// Same order as the down flags, so one index serves both tables: index 2 is 0x0010 down and 0x0020
// up.
inline constexpr std::array<USHORT, 5> kButtonUpFlags = {MOUSE_LEFT_BUTTON_UP, MOUSE_RIGHT_BUTTON_UP, MOUSE_MIDDLE_BUTTON_UP,
                                                         MOUSE_BUTTON_4_UP, MOUSE_BUTTON_5_UP};
}  // namespace corvane::kernel

// The mouse class form of the service callback: packets [start, end), *consumed set by the callee.
using PSERVICE_CALLBACK_ROUTINE = void (*)(PDEVICE_OBJECT device, PMOUSE_INPUT_DATA start, PMOUSE_INPUT_DATA end,
                                           PULONG consumed);

// The two fields belong together, because the callback gets the device as its first argument. A
// filter that puts itself in between replaces both and keeps the old pair to pass packets on.
struct CONNECT_DATA {
  PDEVICE_OBJECT ClassDeviceObject;
  PVOID ClassService;  // a PSERVICE_CALLBACK_ROUTINE
};
using PCONNECT_DATA = CONNECT_DATA*;
static_assert(sizeof(CONNECT_DATA) == 16);

inline constexpr ULONG IOCTL_INTERNAL_MOUSE_CONNECT = CTL_CODE(FILE_DEVICE_MOUSE, 0x0080, METHOD_NEITHER, FILE_ANY_ACCESS);
inline constexpr ULONG IOCTL_INTERNAL_MOUSE_DISCONNECT = CTL_CODE(FILE_DEVICE_MOUSE, 0x0100, METHOD_NEITHER, FILE_ANY_ACCESS);
inline constexpr ULONG IOCTL_INTERNAL_I8042_HOOK_MOUSE = CTL_CODE(FILE_DEVICE_MOUSE, 0x0FF0, METHOD_NEITHER, FILE_ANY_ACCESS);
// CTL_CODE puts the device type at bit 16, the function at bit 2 and the method in the low two
// bits: 0x000F0000 + (0x0080 << 2) + 3 = 0x000F0203.
static_assert(IOCTL_INTERNAL_MOUSE_CONNECT == 0x000F0203);
static_assert(IOCTL_INTERNAL_MOUSE_DISCONNECT == 0x000F0403);
static_assert(IOCTL_INTERNAL_I8042_HOOK_MOUSE == 0x000F3FC3);

struct OUTPUT_PACKET {
  PUCHAR Bytes;
  ULONG CurrentByte;
  ULONG ByteCount;
  BOOLEAN Timer;
  UCHAR State;
};
using POUTPUT_PACKET = OUTPUT_PACKET*;

enum MOUSE_STATE { MouseIdle, XMovement, YMovement, ZMovement, MouseExpectingACK, MouseResetting };
using PMOUSE_STATE = MOUSE_STATE*;
enum MOUSE_RESET_SUBSTATE { ExpectingReset = 0 };
using PMOUSE_RESET_SUBSTATE = MOUSE_RESET_SUBSTATE*;

using PBOOLEAN = BOOLEAN*;
using PI8042_MOUSE_ISR = BOOLEAN (*)(PVOID isrContext, PMOUSE_INPUT_DATA currentInput, POUTPUT_PACKET currentOutput,
                                     UCHAR statusByte, PUCHAR byte, PBOOLEAN continueProcessing,
                                     PMOUSE_STATE mouseState, PMOUSE_RESET_SUBSTATE resetSubState);
struct INTERNAL_I8042_HOOK_MOUSE {
  PVOID Context;
  PI8042_MOUSE_ISR IsrRoutine;
  PVOID IsrWritePort;
  PVOID QueueMousePacket;
  PVOID CallContext;
};
using PINTERNAL_I8042_HOOK_MOUSE = INTERNAL_I8042_HOOK_MOUSE*;
// Five pointers of 8 bytes, so this layout holds for 64-bit builds only.
static_assert(sizeof(INTERNAL_I8042_HOOK_MOUSE) == 40);
