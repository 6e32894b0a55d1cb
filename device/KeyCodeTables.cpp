#include "device/KeyCodeTables.h"

const std::array<KeyCodeEntry, kKeyboardKeyRows> KeyboardKeyTable = {{
    {0xA2, 0x20, 0x01, 0x00, 0},  // 0 LCtrl
    {0xA0, 0x20, 0x02, 0x00, 0},  // 1 LShift
    {0xA4, 0x20, 0x04, 0x00, 0},  // 2 LAlt
    {0x5B, 0x20, 0x08, 0x00, 0},  // 3 LWin
    {0xA3, 0x20, 0x10, 0x00, 0},  // 4 RCtrl
    {0xA1, 0x20, 0x20, 0x00, 0},  // 5 RShift
    {0xA5, 0x20, 0x40, 0x00, 0},  // 6 RAlt
    {0x5C, 0x20, 0x80, 0x00, 0},  // 7 RWin
    {0x41, 0x20, 0x00, 0x04, 0},  // 8 A
    {0x42, 0x20, 0x00, 0x05, 0},  // 9 B
    {0x43, 0x20, 0x00, 0x06, 0},  // 10 C
    {0x44, 0x20, 0x00, 0x07, 0},  // 11 D
    {0x45, 0x20, 0x00, 0x08, 0},  // 12 E
    {0x46, 0x20, 0x00, 0x09, 0},  // 13 F
    {0x47, 0x20, 0x00, 0x0A, 0},  // 14 G
    {0x48, 0x20, 0x00, 0x0B, 0},  // 15 H
    {0x49, 0x20, 0x00, 0x0C, 0},  // 16 I
    {0x4A, 0x20, 0x00, 0x0D, 0},  // 17 J
    {0x4B, 0x20, 0x00, 0x0E, 0},  // 18 K
    {0x4C, 0x20, 0x00, 0x0F, 0},  // 19 L
    {0x4D, 0x20, 0x00, 0x10, 0},  // 20 M
    {0x4E, 0x20, 0x00, 0x11, 0},  // 21 N
    {0x4F, 0x20, 0x00, 0x12, 0},  // 22 O
    {0x50, 0x20, 0x00, 0x13, 0},  // 23 P
    {0x51, 0x20, 0x00, 0x14, 0},  // 24 Q
    {0x52, 0x20, 0x00, 0x15, 0},  // 25 R
    {0x53, 0x20, 0x00, 0x16, 0},  // 26 S
    {0x54, 0x20, 0x00, 0x17, 0},  // 27 T
    {0x55, 0x20, 0x00, 0x18, 0},  // 28 U
    {0x56, 0x20, 0x00, 0x19, 0},  // 29 V
    {0x57, 0x20, 0x00, 0x1A, 0},  // 30 W
    {0x58, 0x20, 0x00, 0x1B, 0},  // 31 X
    {0x59, 0x20, 0x00, 0x1C, 0},  // 32 Y
    {0x5A, 0x20, 0x00, 0x1D, 0},  // 33 Z
    {0x31, 0x20, 0x00, 0x1E, 0},  // 34 1
    {0x32, 0x20, 0x00, 0x1F, 0},  // 35 2
    {0x33, 0x20, 0x00, 0x20, 0},  // 36 3
    {0x34, 0x20, 0x00, 0x21, 0},  // 37 4
    {0x35, 0x20, 0x00, 0x22, 0},  // 38 5
    {0x36, 0x20, 0x00, 0x23, 0},  // 39 6
    {0x37, 0x20, 0x00, 0x24, 0},  // 40 7
    {0x38, 0x20, 0x00, 0x25, 0},  // 41 8
    {0x39, 0x20, 0x00, 0x26, 0},  // 42 9
    {0x30, 0x20, 0x00, 0x27, 0},  // 43 0
    {0x0D, 0x20, 0x00, 0x28, 0},  // 44 Enter
    {0x1B, 0x20, 0x00, 0x29, 0},  // 45 Esc
    {0x08, 0x20, 0x00, 0x2A, 0},  // 46 BackSpace
    {0x09, 0x20, 0x00, 0x2B, 0},  // 47 Tab
    {0x20, 0x20, 0x00, 0x2C, 0},  // 48 Space
    {0xBD, 0x20, 0x00, 0x2D, 0},  // 49 -
    {0xBB, 0x20, 0x00, 0x2E, 0},  // 50 =
    {0xDB, 0x20, 0x00, 0x2F, 0},  // 51 [
    {0xDD, 0x20, 0x00, 0x30, 0},  // 52 ]
    {0xDC, 0x20, 0x00, 0x31, 0},  // 53 xiegang
    {0xBA, 0x20, 0x00, 0x33, 0},  // 54 ;
    {0xDE, 0x20, 0x00, 0x34, 0},  // 55 '
    {0xC0, 0x20, 0x00, 0x35, 0},  // 56 `
    {0xBC, 0x20, 0x00, 0x36, 0},  // 57 <
    {0xBE, 0x20, 0x00, 0x37, 0},  // 58 .
    {0xBF, 0x20, 0x00, 0x38, 0},  // 59 /
    {0x14, 0x20, 0x00, 0x39, 0},  // 60 Caplk
    {0x70, 0x20, 0x00, 0x3A, 0},  // 61 F1
    {0x71, 0x20, 0x00, 0x3B, 0},  // 62 F2
    {0x72, 0x20, 0x00, 0x3C, 0},  // 63 F3
    {0x73, 0x20, 0x00, 0x3D, 0},  // 64 F4
    {0x74, 0x20, 0x00, 0x3E, 0},  // 65 F5
    {0x75, 0x20, 0x00, 0x3F, 0},  // 66 F6
    {0x76, 0x20, 0x00, 0x40, 0},  // 67 F7
    {0x77, 0x20, 0x00, 0x41, 0},  // 68 F8
    {0x78, 0x20, 0x00, 0x42, 0},  // 69 F9
    {0x79, 0x20, 0x00, 0x43, 0},  // 70 F10
    {0x7A, 0x20, 0x00, 0x44, 0},  // 71 F11
    {0x7B, 0x20, 0x00, 0x45, 0},  // 72 F12
    {0x2C, 0x20, 0x00, 0x46, 0},  // 73 Print Scr
    {0x91, 0x20, 0x00, 0x47, 0},  // 74 Scroll Lock
    {0x13, 0x20, 0x00, 0x48, 0},  // 75 Pause
    {0x2D, 0x20, 0x00, 0x49, 0},  // 76 Insert
    {0x24, 0x20, 0x00, 0x4A, 0},  // 77 Home
    {0x21, 0x20, 0x00, 0x4B, 0},  // 78 Page Up
    {0x2E, 0x20, 0x00, 0x4C, 0},  // 79 Delete
    {0x23, 0x20, 0x00, 0x4D, 0},  // 80 End
    {0x22, 0x20, 0x00, 0x4E, 0},  // 81 Page Down
    {0x27, 0x20, 0x00, 0x4F, 0},  // 82 Right
    {0x25, 0x20, 0x00, 0x50, 0},  // 83 Left
    {0x28, 0x20, 0x00, 0x51, 0},  // 84 Down
    {0x26, 0x20, 0x00, 0x52, 0},  // 85 Up
    {0x90, 0x20, 0x00, 0x53, 0},  // 86 Num Lock
    {0x6F, 0x20, 0x00, 0x54, 0},  // 87 Num /
    {0x6A, 0x20, 0x00, 0x55, 0},  // 88 Num *
    {0x6D, 0x20, 0x00, 0x56, 0},  // 89 Num -
    {0x6B, 0x20, 0x00, 0x57, 0},  // 90 Num +
    {0x101, 0x20, 0x00, 0x58, 0},  // 91 Num Enter
    {0x61, 0x20, 0x00, 0x59, 0},  // 92 Num 1
    {0x62, 0x20, 0x00, 0x5A, 0},  // 93 Num 2
    {0x63, 0x20, 0x00, 0x5B, 0},  // 94 Num 3
    {0x64, 0x20, 0x00, 0x5C, 0},  // 95 Num 4
    {0x65, 0x20, 0x00, 0x5D, 0},  // 96 Num 5
    {0x66, 0x20, 0x00, 0x5E, 0},  // 97 Num 6
    {0x67, 0x20, 0x00, 0x5F, 0},  // 98 Num 7
    {0x68, 0x20, 0x00, 0x60, 0},  // 99 Num 8
    {0x69, 0x20, 0x00, 0x61, 0},  // 100 Num 9
    {0x60, 0x20, 0x00, 0x62, 0},  // 101 Num 0
    {0x6E, 0x20, 0x00, 0x63, 0},  // 102 Decimal
    {0x5D, 0x20, 0x00, 0x65, 0},  // 103 App
    {0xE2, 0x20, 0x00, 0x64, 0},  // 104 K45
    {0xC1, 0x20, 0x00, 0x87, 0},  // 105 K56
    {0xFF, 0x20, 0x00, 0x89, 0},  // 106 K14
    {0xC2, 0x20, 0x00, 0x85, 0},  // 107 K107
    {0xEB, 0x20, 0x00, 0x8B, 0},  // 108 K131
    {0xFF, 0x20, 0x00, 0x8A, 0},  // 109 K132
    {0xFF, 0x20, 0x00, 0x88, 0},  // 110 K133
    {0xE9, 0x20, 0x00, 0x91, 0},  // 111 K150
    {0xFF, 0x20, 0x00, 0x90, 0},  // 112 K151
    {0xB7, 0x30, 0x92, 0x01, 0},  // 113 Launch App2
    {0xAC, 0x30, 0x23, 0x02, 0},  // 114 Browaer Home
    {0xB3, 0x30, 0xCD, 0x00, 0},  // 115 Media Play Pause
    {0xAA, 0x30, 0x21, 0x02, 0},  // 116 Browser Search
    {0xB4, 0x30, 0x8A, 0x01, 0},  // 117 Launch Mail
    {0xAF, 0x30, 0xE9, 0x00, 0},  // 118 Volume Up
    {0xAD, 0x30, 0xE2, 0x00, 0},  // 119 Volume Mute
    {0xB2, 0x30, 0xB7, 0x00, 0},  // 120 Media Stop
    {0xAE, 0x30, 0xEA, 0x00, 0},  // 121 Volume Down
    {0xAB, 0x30, 0x2A, 0x02, 0},  // 122 Browser Favorites
    {0xA7, 0x30, 0x25, 0x02, 0},  // 123 Browser ForWard
    {0xA6, 0x30, 0x24, 0x02, 0},  // 124 Browser Back
    {0xB1, 0x30, 0xB6, 0x00, 0},  // 125 Media Prev Track
    {0xB0, 0x30, 0xB5, 0x00, 0},  // 126 Media Next Track
    {0xB6, 0x30, 0x94, 0x01, 0},  // 127 Computer
    {0xA8, 0x30, 0x27, 0x02, 0},  // 128 Browser Refresh
    {0xA9, 0x30, 0x26, 0x02, 0},  // 129 wed_stop
    {0xB5, 0x30, 0x83, 0x01, 0},  // 130 Launch Media Select
    {0x103, 0x40, 0x01, 0x00, 0},  // 131 Power
    {0x104, 0x40, 0x02, 0x00, 0},  // 132 Sleep
    {0x105, 0x40, 0x04, 0x00, 0},  // 133 Wakeup
    {0x00, 0xD0, 0xA2, 0x01, 0},  // 134 M1
    {0x00, 0xD0, 0xA2, 0x02, 0},  // 135 M2
    {0x00, 0xD0, 0xA2, 0x03, 0},  // 136 M3
    {0x00, 0xD0, 0xA2, 0x04, 0},  // 137 M4
    {0x00, 0xD0, 0xA2, 0x05, 0},  // 138 M5
    {0x00, 0xA0, 0x01, 0x00, 0},  // 139 FN
    {0x00, 0xA0, 0x1B, 0x00, 0},  // 140 GM
}};

const std::array<const wchar_t*, kKeyboardKeyRows> KeyNameTable = {
    L"keyboard_key_LCtrl",
    L"keyboard_key_LShift",
    L"keyboard_key_LAlt",
    L"keyboard_key_LWin",
    L"keyboard_key_RCtrl",
    L"keyboard_key_RShift",
    L"keyboard_key_RAlt",
    L"keyboard_key_RWin",
    L"keyboard_key_A",
    L"keyboard_key_B",
    L"keyboard_key_C",
    L"keyboard_key_D",
    L"keyboard_key_E",
    L"keyboard_key_F",
    L"keyboard_key_G",
    L"keyboard_key_H",
    L"keyboard_key_I",
    L"keyboard_key_J",
    L"keyboard_key_K",
    L"keyboard_key_L",
    L"keyboard_key_M",
    L"keyboard_key_N",
    L"keyboard_key_O",
    L"keyboard_key_P",
    L"keyboard_key_Q",
    L"keyboard_key_R",
    L"keyboard_key_S",
    L"keyboard_key_T",
    L"keyboard_key_U",
    L"keyboard_key_V",
    L"keyboard_key_W",
    L"keyboard_key_X",
    L"keyboard_key_Y",
    L"keyboard_key_Z",
    L"keyboard_key_1",
    L"keyboard_key_2",
    L"keyboard_key_3",
    L"keyboard_key_4",
    L"keyboard_key_5",
    L"keyboard_key_6",
    L"keyboard_key_7",
    L"keyboard_key_8",
    L"keyboard_key_9",
    L"keyboard_key_0",
    L"keyboard_key_Enter",
    L"keyboard_key_Esc",
    L"keyboard_key_BackSpace",
    L"keyboard_key_Tab",
    L"keyboard_key_Space",
    L"keyboard_key_-",
    L"keyboard_key_=",
    L"keyboard_key_[",
    L"keyboard_key_]",
    L"keyboard_key_xiegang",
    L"keyboard_key_;",
    L"keyboard_key_'",
    L"keyboard_key_`",
    L"keyboard_key_<",
    L"keyboard_key_.",
    L"keyboard_key_/",
    L"keyboard_key_Caplk",
    L"keyboard_key_F1",
    L"keyboard_key_F2",
    L"keyboard_key_F3",
    L"keyboard_key_F4",
    L"keyboard_key_F5",
    L"keyboard_key_F6",
    L"keyboard_key_F7",
    L"keyboard_key_F8",
    L"keyboard_key_F9",
    L"keyboard_key_F10",
    L"keyboard_key_F11",
    L"keyboard_key_F12",
    L"keyboard_key_Print Scr",
    L"keyboard_key_Scroll Lock",
    L"keyboard_key_Pause",
    L"keyboard_key_Insert",
    L"keyboard_key_Home",
    L"keyboard_key_Page Up",
    L"keyboard_key_Delete",
    L"keyboard_key_End",
    L"keyboard_key_Page Down",
    L"keyboard_key_Right",
    L"keyboard_key_Left",
    L"keyboard_key_Down",
    L"keyboard_key_Up",
    L"keyboard_key_Num Lock",
    L"keyboard_key_Num /",
    L"keyboard_key_Num *",
    L"keyboard_key_Num -",
    L"keyboard_key_Num +",
    L"keyboard_key_Num Enter",
    L"keyboard_key_Num 1",
    L"keyboard_key_Num 2",
    L"keyboard_key_Num 3",
    L"keyboard_key_Num 4",
    L"keyboard_key_Num 5",
    L"keyboard_key_Num 6",
    L"keyboard_key_Num 7",
    L"keyboard_key_Num 8",
    L"keyboard_key_Num 9",
    L"keyboard_key_Num 0",
    L"keyboard_key_Decimal",
    L"keyboard_key_App",
    L"keyboard_key_K45",
    L"keyboard_key_K56",
    L"keyboard_key_K14",
    L"keyboard_key_K107",
    L"keyboard_key_K131",
    L"keyboard_key_K132",
    L"keyboard_key_K133",
    L"keyboard_key_K150",
    L"keyboard_key_K151",
    L"keyboard_key_Launch App2",
    L"keyboard_key_Browaer Home",
    L"keyboard_key_Media Play Pause",
    L"keyboard_key_Browser Search",
    L"keyboard_key_Launch Mail",
    L"keyboard_key_Volume Up",
    L"keyboard_key_Volume Mute",
    L"keyboard_key_Media Stop",
    L"keyboard_key_Volume Down",
    L"keyboard_key_Browser Favorites",
    L"keyboard_key_Browser ForWard",
    L"keyboard_key_Browser Back",
    L"keyboard_key_Media Prev Track",
    L"keyboard_key_Media Next Track",
    L"keyboard_key_Computer",
    L"keyboard_key_Browser Refresh",
    L"wed_stop",
    L"keyboard_key_Launch Media Select",
    L"keyboard_key_Power",
    L"keyboard_key_Sleep",
    L"keyboard_key_Wakeup",
    L"keyboard_key_M1",
    L"keyboard_key_M2",
    L"keyboard_key_M3",
    L"keyboard_key_M4",
    L"keyboard_key_M5",
    L"keyboard_key_FN",
    L"keyboard_key_GM",
};

const std::array<KeyScanCode, kKeyScanCodeRows> KeyScanCodeTable = {{
    {0xA2, 0x1D, 0},  // 0 LCtrl
    {0xA0, 0x2A, 0},  // 1 LShift
    {0xA4, 0x38, 0},  // 2 LAlt
    {0x5B, 0x5B, 1},  // 3 LWin
    {0xA3, 0x1D, 1},  // 4 RCtrl
    {0xA1, 0x36, 1},  // 5 RShift
    {0xA5, 0x38, 1},  // 6 RAlt
    {0x5C, 0x5C, 1},  // 7 RWin
    {0x41, 0x1E, 0},  // 8 A
    {0x42, 0x30, 0},  // 9 B
    {0x43, 0x2E, 0},  // 10 C
    {0x44, 0x20, 0},  // 11 D
    {0x45, 0x12, 0},  // 12 E
    {0x46, 0x21, 0},  // 13 F
    {0x47, 0x22, 0},  // 14 G
    {0x48, 0x23, 0},  // 15 H
    {0x49, 0x17, 0},  // 16 I
    {0x4A, 0x24, 0},  // 17 J
    {0x4B, 0x25, 0},  // 18 K
    {0x4C, 0x26, 0},  // 19 L
    {0x4D, 0x32, 0},  // 20 M
    {0x4E, 0x31, 0},  // 21 N
    {0x4F, 0x18, 0},  // 22 O
    {0x50, 0x19, 0},  // 23 P
    {0x51, 0x10, 0},  // 24 Q
    {0x52, 0x13, 0},  // 25 R
    {0x53, 0x1F, 0},  // 26 S
    {0x54, 0x14, 0},  // 27 T
    {0x55, 0x16, 0},  // 28 U
    {0x56, 0x2F, 0},  // 29 V
    {0x57, 0x11, 0},  // 30 W
    {0x58, 0x2D, 0},  // 31 X
    {0x59, 0x15, 0},  // 32 Y
    {0x5A, 0x2C, 0},  // 33 Z
    {0x31, 0x02, 0},  // 34 1
    {0x32, 0x03, 0},  // 35 2
    {0x33, 0x04, 0},  // 36 3
    {0x34, 0x05, 0},  // 37 4
    {0x35, 0x06, 0},  // 38 5
    {0x36, 0x07, 0},  // 39 6
    {0x37, 0x08, 0},  // 40 7
    {0x38, 0x09, 0},  // 41 8
    {0x39, 0x0A, 0},  // 42 9
    {0x30, 0x0B, 0},  // 43 0
    {0x0D, 0x1C, 0},  // 44 Enter
    {0x1B, 0x01, 0},  // 45 Esc
    {0x08, 0x0E, 0},  // 46 BackSpace
    {0x09, 0x0F, 0},  // 47 Tab
    {0x20, 0x39, 0},  // 48 Space
    {0xBD, 0x0C, 0},  // 49 -
    {0xBB, 0x0D, 0},  // 50 =
    {0xDB, 0x1A, 0},  // 51 [
    {0xDD, 0x1B, 0},  // 52 ]
    {0xDC, 0x2B, 0},  // 53 xiegang
    {0xBA, 0x27, 0},  // 54 ;
    {0xDE, 0x28, 0},  // 55 '
    {0xC0, 0x29, 0},  // 56 `
    {0xBC, 0x33, 0},  // 57 <
    {0xBE, 0x34, 0},  // 58 .
    {0xBF, 0x35, 0},  // 59 /
    {0x14, 0x3A, 0},  // 60 Caplk
    {0x70, 0x3B, 0},  // 61 F1
    {0x71, 0x3C, 0},  // 62 F2
    {0x72, 0x3D, 0},  // 63 F3
    {0x73, 0x3E, 0},  // 64 F4
    {0x74, 0x3F, 0},  // 65 F5
    {0x75, 0x40, 0},  // 66 F6
    {0x76, 0x41, 0},  // 67 F7
    {0x77, 0x42, 0},  // 68 F8
    {0x78, 0x43, 0},  // 69 F9
    {0x79, 0x44, 0},  // 70 F10
    {0x7A, 0x57, 0},  // 71 F11
    {0x7B, 0x58, 0},  // 72 F12
    {0x2C, 0x37, 1},  // 73 Print Scr
    {0x91, 0x46, 0},  // 74 Scroll Lock
    {0x13, 0x45, 0},  // 75 Pause
    {0x2D, 0x52, 1},  // 76 Insert
    {0x24, 0x47, 1},  // 77 Home
    {0x21, 0x49, 1},  // 78 Page Up
    {0x2E, 0x53, 1},  // 79 Delete
    {0x23, 0x4F, 1},  // 80 End
    {0x22, 0x51, 1},  // 81 Page Down
    {0x27, 0x4D, 1},  // 82 Right
    {0x25, 0x4B, 1},  // 83 Left
    {0x28, 0x50, 1},  // 84 Down
    {0x26, 0x48, 1},  // 85 Up
    {0x90, 0x45, 1},  // 86 Num Lock
    {0x6F, 0x35, 1},  // 87 Num /
    {0x6A, 0x37, 0},  // 88 Num *
    {0x6D, 0x4A, 0},  // 89 Num -
    {0x6B, 0x4E, 0},  // 90 Num +
    {0x101, 0x1C, 1},  // 91 Num Enter
    {0x61, 0x4F, 0},  // 92 Num 1
    {0x62, 0x50, 0},  // 93 Num 2
    {0x63, 0x51, 0},  // 94 Num 3
    {0x64, 0x4B, 0},  // 95 Num 4
    {0x65, 0x4C, 0},  // 96 Num 5
    {0x66, 0x4D, 0},  // 97 Num 6
    {0x67, 0x47, 0},  // 98 Num 7
    {0x68, 0x48, 0},  // 99 Num 8
    {0x69, 0x49, 0},  // 100 Num 9
    {0x60, 0x52, 0},  // 101 Num 0
    {0x6E, 0x53, 0},  // 102 Decimal
    {0x5D, 0x5D, 1},  // 103 App
    {0xE2, 0x56, 0},  // 104 K45
    {0xC1, 0x73, 0},  // 105 K56
    {0xFF, 0x7D, 0},  // 106 K14
    {0xC2, 0x7E, 0},  // 107 K107
    {0xEB, 0x7B, 0},  // 108 K131
    {0xFF, 0x79, 0},  // 109 K132
    {0xFF, 0x70, 0},  // 110 K133
    {0xE9, 0x71, 0},  // 111 K150
    {0xFF, 0x72, 0},  // 112 K151
}};

const std::array<KeyCodeEntry, kMouseButtonRows> MouseButtonTable = {{
    {0, 0x10, 0x01, 0, 0},  // left
    {1, 0x10, 0x04, 0, 0},  // middle
    {2, 0x10, 0x02, 0, 0},  // right
    {3, 0x10, 0x10, 0, 0},  // fifth button (forward)
    {4, 0x10, 0x08, 0, 0},  // fourth button (back)
}};
const std::array<const wchar_t*, kMouseButtonRows> MouseButtonNameIds = {
    L"mouse_key_left", L"mouse_key_middle", L"mouse_key_right", L"mouse_key_forward", L"mouse_key_back",
};

const std::array<KeyCodeEntry, kDpiFunctionRows> DpiFunctionTable = {{
    {0, 0x13, 1, 0, 0},  // up
    {1, 0x13, 2, 0, 0},  // down
    {2, 0x13, 3, 0, 0},  // cycle
}};
const std::array<const wchar_t*, kDpiFunctionRows> DpiFunctionNameIds = {
    L"mouse_key_DPI_add", L"mouse_key_DPI_sub", L"mouse_key_DPI_loop",
};

const std::array<KeyCodeEntry, kSystemKeyRows> SystemKeyTable = {{
    {0, 0x40, 0x01, 0, 0},  // power
    {1, 0x40, 0x02, 0, 0},  // sleep
    {2, 0x40, 0x04, 0, 0},  // wake up
}};
const std::array<const wchar_t*, kSystemKeyRows> SystemKeyNameIds = {
    L"system_power", L"system_sleep", L"system_wake_up",
};

// param1 and param2 are the low and high byte of the consumer usage.
const std::array<KeyCodeEntry, kConsumerKeyRows> ConsumerKeyTable = {{
    {0, 0x30, 0x83, 0x01, 0},   // 0x0183 media player
    {1, 0x30, 0xCD, 0x00, 0},   // 0x00CD play/pause
    {2, 0x30, 0xB7, 0x00, 0},   // 0x00B7 stop
    {3, 0x30, 0xB6, 0x00, 0},   // 0x00B6 previous track
    {4, 0x30, 0xB5, 0x00, 0},   // 0x00B5 next track
    {5, 0x30, 0xEA, 0x00, 0},   // 0x00EA volume down
    {6, 0x30, 0xE9, 0x00, 0},   // 0x00E9 volume up
    {7, 0x30, 0xE2, 0x00, 0},   // 0x00E2 mute
    {8, 0x30, 0x23, 0x02, 0},   // 0x0223 browser home
    {9, 0x30, 0x27, 0x02, 0},   // 0x0227 browser refresh
    {10, 0x30, 0x26, 0x02, 0},  // 0x0226 browser stop
    {11, 0x30, 0x24, 0x02, 0},  // 0x0224 browser back
    {12, 0x30, 0x25, 0x02, 0},  // 0x0225 browser forward
    {13, 0x30, 0x2A, 0x02, 0},  // 0x022A browser bookmarks
    {14, 0x30, 0x21, 0x02, 0},  // 0x0221 browser search
    {15, 0x30, 0x94, 0x01, 0},  // 0x0194 local machine browser
    {16, 0x30, 0x92, 0x01, 0},  // 0x0192 calculator
    {17, 0x30, 0x8A, 0x01, 0},  // 0x018A mail reader
}};
const std::array<const wchar_t*, kConsumerKeyRows> ConsumerKeyNameIds = {
    L"media_text", L"media_play",  L"media_stop",  L"media_prev",   L"media_next",   L"media_vol_sub",
    L"media_vol_add", L"media_mute", L"web_text", L"web_refresh", L"wed_stop",     L"wed_back",
    L"wed_forward", L"wed_favorite", L"web_search", L"media_mypc", L"media_calc",  L"media_mail",
};

// Left Ctrl with a second key's usage.
const std::array<KeyCodeEntry, kShortcutKeyRows> ShortcutKeyTable = {{
    {0, 0x20, 0x01, 0x12, 0},   // Ctrl+O
    {1, 0x20, 0x01, 0x11, 0},   // Ctrl+N
    {2, 0x20, 0x01, 0x1D, 0},   // Ctrl+Z
    {3, 0x20, 0x01, 0x16, 0},   // Ctrl+S
    {4, 0x20, 0x01, 0x06, 0},   // Ctrl+C
    {5, 0x20, 0x01, 0x1B, 0},   // Ctrl+X
    {6, 0x20, 0x01, 0x19, 0},   // Ctrl+V
    {7, 0x20, 0x01, 0x09, 0},   // Ctrl+F
    {8, 0x20, 0x01, 0x04, 0},   // Ctrl+A
    {9, 0x20, 0x01, 0x2D, 0},   // Ctrl+-
    {10, 0x20, 0x01, 0x2E, 0},  // Ctrl+=
}};

const std::array<KeyCodeEntry, kShortcutCodeRows> ShortcutCodeTable = {{
    {0, 0x22, 0, 0, 0},  // cut
    {1, 0x22, 0, 1, 0},  // copy
    {2, 0x22, 0, 2, 0},  // paste
    {3, 0x22, 0, 3, 0},  // undo
    {4, 0x22, 0, 4, 0},  // select all
    {5, 0x22, 0, 5, 0},  // find
    {6, 0x22, 0, 6, 0},  // new
    {7, 0x22, 0, 7, 0},  // save
    {8, 0x22, 0, 8, 0},  // open
}};
const std::array<const wchar_t*, kShortcutCodeRows> ShortcutCodeNameIds = {
    L"custem_cut",  L"custem_copy", L"custem_paste", L"custem_undo", L"custem_select_all",
    L"custem_find", L"custem_new",  L"custem_save",  L"custem_open",
};

// Pointer moves (rows 10-13) have no message; their "Button" is the amount the user enters.
const std::array<MouseEventRow, kMouseEventRows> MouseEventTable = {{
    {0x201, 1, 0x81},    // left down
    {0x202, 1, 0x01},    // left up
    {0x204, 2, 0x81},    // right down
    {0x205, 2, 0x01},    // right up
    {0x207, 4, 0x81},    // middle down
    {0x208, 4, 0x01},    // middle up
    {0x20B, 0x10, 0x81},  // side button 2 down
    {0x20C, 0x10, 0x01},  // side button 2 up
    {0x20B, 8, 0x81},    // side button 1 down
    {0x20C, 8, 0x01},    // side button 1 up
    {0, 0, 0x84},        // move left
    {0, 0, 0x04},        // move right
    {0, 0, 0x85},        // move up
    {0, 0, 0x05},        // move down
}};
const std::array<const wchar_t*, kMouseEventRows> MouseEventNameIds = {
    L"mouse_key_left",          L"mouse_key_left",           L"mouse_key_right",       L"mouse_key_right",
    L"mouse_key_middle",        L"mouse_key_middle",         L"mouse_key_forward",     L"mouse_key_forward",
    L"mouse_key_back",          L"mouse_key_back",           L"mouse_move_to_left_text", L"mouse_move_to_right_text",
    L"mouse_move_to_up_text",   L"mouse_move_to_down_text",
};

const std::array<const wchar_t*, kSpecialKeyValueCount> SpecialKeyValueNames = {
    L"mouse_key_forward", L"mouse_key_back", L"keyboard_key_LCtrl", L"keyboard_key_LWin", L"web_text",
    L"attack_text", L"sniper_text", L"light_switch_text", L"mouse_key_DPI_loop", L"mouse_key_DPI_add",
    L"mouse_key_DPI_sub", L"mode_switch_text", L"media_play", L"media_mute", L"media_prev",
    L"media_next", L"media_stop", L"media_text", L"media_vol_add", L"media_vol_sub",
    L"Report_Rate_SW_text", L"Boss_Key_text", L"custem_copy", L"custem_paste", L"keyboard_key_Page Up",
    L"keyboard_key_Page Down", L"media_mypc", L"media_calc", L"Close_Window_text",
};

std::size_t FindScanCodeRow(std::uint8_t scanCode, bool extended) {
  for (std::size_t i = 0; i < KeyScanCodeTable.size(); ++i)
    if (KeyScanCodeTable[i].scanCode == scanCode && (KeyScanCodeTable[i].extended != 0) == extended) return i;
  return kNoRow;
}
