#pragma once
// The headset chip's configuration library, bound at run time: its loading from the program's
// "SDK" folder, its entry points, the playback and capture device records and the one property
// call every sound setting goes through. Process-wide; UI thread only.

#include "platform/os/Win32Types.h"
#include "platform/peers/AudioConfigLibrary.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One chosen device of the library: its information record as GetDeviceById filled it, and
// items 0, 4 and 6 of its feature list.
struct ConfLibDevice {
  corvane::peers::ConfLibDeviceInfo info;
  std::int32_t feature0;
  std::int32_t feature4;
  std::int32_t feature6;
  void Clear();
  // A type code of 0 or less stands for no device.
  bool IsPresent() const { return info.type > 0; }
};
static_assert(sizeof(ConfLibDevice) == 28);

// The parameter block of the surround property.
struct AudioPropertyParam {
  std::int32_t slot;
  std::int32_t value1;
  std::int32_t value2;
  void Init();
};
static_assert(sizeof(AudioPropertyParam) == sizeof(corvane::peers::ConfLibParamBlock));

// The entry points, null when the name was not exported.
struct ConfLibEntryPoints {
  corvane::peers::ConfLibInitProc init = nullptr;
  corvane::peers::GetDeviceByIdProc getDeviceById = nullptr;
  corvane::peers::PropertyControlProc propertyControl = nullptr;
  corvane::peers::RegisterCallbackFunctionProc registerCallback = nullptr;
  corvane::peers::GetDeviceCountProc getDeviceCount = nullptr;
  corvane::peers::ConfLibInitProc createDeviceList = nullptr;
  corvane::peers::ConfLibInitProc unInit = nullptr;
  corvane::peers::ConfLibInitProc showAsioPanel = nullptr;
  corvane::peers::TestSoundProc playTestSound = nullptr;
  corvane::peers::TestSoundProc stopTestSound = nullptr;
  corvane::peers::TestSoundProc closeTestSound = nullptr;
};

inline constexpr std::int32_t kConfLibPlayback = corvane::peers::kConfLibRender;
inline constexpr std::int32_t kConfLibCaptureFlow = corvane::peers::kConfLibCapture;
inline constexpr std::size_t kFeatureReplyBytes = 2048;

ConfLibEntryPoints& ConfLibEntries();
ConfLibDevice& PlaybackDevice();
ConfLibDevice& CaptureDevice();
// True once LoadConfLib found the library with every entry point the program calls.
bool IsConfLibLoaded();
// Forgets the library, its entry points and both records (tests start each case afresh).
void ResetConfLibBinding();

int IsVistaOrLater();
// The library's path for a program file and a system version: "xp" up to 5.2, "vista" above.
std::wstring ConfLibPathFor(const std::wstring& programFile, DWORD major, DWORD minor);
int LoadConfLib();
void FindAudioDevices();
void QuerySupportFeature(ConfLibDevice& device);
std::vector<std::wstring> SplitString(const std::wstring& text, const std::wstring& separators);

// The number of devices of a flow; a failed count is none.
std::int32_t ConfLibDeviceCount(std::int32_t flow);
// One property call; -1 without a call while the library is not loaded.
std::int32_t ConfLibPropertyControl(const ConfLibDevice& device, const wchar_t* name, void** values,
                                    void** parameters, std::int32_t set);

// A reply as the library wrote it into a value buffer of bytes: the text up to its terminator,
// nothing when the buffer holds none.
std::optional<std::wstring> ConfLibReplyText(const void* buffer, std::size_t bytes);
// Whole decimal replies only: an integer that fits 32 bits, a finite number.
std::optional<std::int32_t> ConfLibReplyInteger(const std::wstring& text);
std::optional<double> ConfLibReplyNumber(const std::wstring& text);
