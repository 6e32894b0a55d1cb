/*
 * Binds a configuration library at run time and keeps its entry points, one playback record and
 * one capture record in a single process-wide state. LoadConfLib comes first: until it succeeds,
 * counts are 0, property calls return -1 and the device search returns at once. FindAudioDevices
 * then picks a device for each flow and asks it for its feature list through
 * ConfLibPropertyControl. Replies arrive as raw wide-character buffers, which the ConfLibReply
 * functions turn into text and numbers, giving nothing for malformed input.
 */
#include "device/AudioConfLib.h"

#include "device/DebugOutput.h"
#include "platform/os/ModuleRegistry.h"
#include "platform/os/ProgramPath.h"
#include "platform/os/SystemVersion.h"
#include "platform/ui/AfxMessageBox.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <cwchar>

namespace {

constexpr DWORD kModulePathChars = 260;
// The highest item read from the feature list is number 6, so a shorter list is turned away before
// it is indexed.
constexpr std::size_t kFeatureItems = 7;
// Playback types in the order they are searched for.
constexpr std::int32_t kPlaybackTypes[] = {1, 12, 7, 4};
constexpr std::int32_t kCaptureType = 2;

struct Binding {
  HMODULE module = nullptr;
  bool loaded = false;
  ConfLibEntryPoints entries;
  ConfLibDevice playback{};
  ConfLibDevice capture{};
};

Binding& State() {
  static Binding binding;
  return binding;
}

// A name that is not exported sets proc to null, which is what LoadConfLib tests afterwards.
template <typename Proc>
void Resolve(HMODULE module, const char* name, Proc& proc) {
  proc = reinterpret_cast<Proc>(GetProcAddress(module, name));
}

// The device of a flow at an index; a failed call leaves a zero record.
corvane::peers::ConfLibDeviceInfo DeviceAt(std::int32_t flow, std::int32_t index) {
  corvane::peers::ConfLibDeviceInfo info{};
  // The entry point needs no null check: the search that leads here starts only when the library
  // is loaded, and loading requires this call. Returning a fresh record drops whatever a failed
  // call wrote, and its type 0 matches no type searched for.
  if (State().entries.getDeviceById(flow, index, &info) != corvane::peers::kConfLibOk) return {};
  return info;
}

// Takes the lowest index whose type matches and whose word3 is 1. On a miss *found stays as it
// was.
bool FindPlayback(std::int32_t count, std::int32_t type, corvane::peers::ConfLibDeviceInfo* found) {
  for (std::int32_t i = 0; i < count; ++i) {
    const corvane::peers::ConfLibDeviceInfo info = DeviceAt(kConfLibPlayback, i);
    if (info.type == type && info.word3 == 1) {
      *found = info;
      return true;
    }
  }
  return false;
}

// Blanks and tabs after a number are accepted, so "12 " is whole and "12x" is not. Leading blanks
// are already skipped by the wcsto functions.
bool IsWhole(const wchar_t* end) {
  while (*end == L' ' || *end == L'\t') ++end;
  return *end == L'\0';
}

}  // namespace

void ConfLibDevice::Clear() { *this = ConfLibDevice{}; }

void AudioPropertyParam::Init() {
  slot = -1;
  value1 = -1;
  value2 = 0;
}

ConfLibEntryPoints& ConfLibEntries() { return State().entries; }
ConfLibDevice& PlaybackDevice() { return State().playback; }
ConfLibDevice& CaptureDevice() { return State().capture; }
bool IsConfLibLoaded() { return State().loaded; }

// The module is freed while its handle is still known; the fresh Binding then drops entry points
// that would point into unloaded code. References handed out earlier stay valid and show the
// cleared values.
void ResetConfLibBinding() {
  if (State().module != nullptr) (void)FreeLibrary(State().module);
  State() = Binding{};
}

// A failed version query counts as an older system. Version 5.2 gives 0, 6.0 gives 1.
int IsVistaOrLater() {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  if (!GetVersionExW(&version)) return 0;
  return version.dwMajorVersion > 5 || (version.dwMajorVersion == 5 && version.dwMinorVersion > 2) ? 1 : 0;
}

// The last separator is kept with the folder: "/opt/app/run.exe" with 6.1 gives
// "/opt/app/SDK/x86/vista/osConfLib.dll". A program file without a folder gives a relative path.
std::wstring ConfLibPathFor(const std::wstring& programFile, DWORD major, DWORD minor) {
  const std::size_t cut = programFile.find_last_of(L"/\\");
  const std::wstring folder = cut == std::wstring::npos ? std::wstring() : programFile.substr(0, cut + 1);
  const bool vista = major > 5 || (major == 5 && minor > 2);
  return folder + (vista ? L"SDK/x86/vista/osConfLib.dll" : L"SDK/x86/xp/osConfLib.dll");
}

// Returns 1 when the library is usable, otherwise 0. It may be called again: a module already held
// is kept and only its entry points are looked up anew.
int LoadConfLib() {
  wchar_t file[kModulePathChars] = {};
  (void)GetModuleFileNameW(nullptr, file, kModulePathChars);
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  (void)GetVersionExW(&version);
  const std::wstring path = ConfLibPathFor(file, version.dwMajorVersion, version.dwMinorVersion);
  Binding& state = State();
  if (state.module == nullptr) state.module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (state.module == nullptr) return 0;
  ConfLibEntryPoints& e = state.entries;
  Resolve(state.module, "ConfLibInit", e.init);
  Resolve(state.module, "GetDeviceById", e.getDeviceById);
  Resolve(state.module, "PropertyControl", e.propertyControl);
  Resolve(state.module, "RegisterCallbackFunction", e.registerCallback);
  Resolve(state.module, "GetDeviceCount", e.getDeviceCount);
  Resolve(state.module, "CreateDeviceList", e.createDeviceList);
  Resolve(state.module, "ConfLibUnInit", e.unInit);
  Resolve(state.module, "ShowAsioPanel", e.showAsioPanel);
  Resolve(state.module, "PlayTestSound", e.playTestSound);
  Resolve(state.module, "StopTestSound", e.stopTestSound);
  Resolve(state.module, "CloseTestSound", e.closeTestSound);
  // A library without one of the calls the headset makes is not usable at all.
  state.loaded = e.init && e.getDeviceById && e.propertyControl && e.getDeviceCount && e.createDeviceList;
  // The module stays held here until the next reset. The false flag is what keeps the wrappers
  // from calling a null entry point.
  if (!state.loaded) {
    DebugOutput(L"audio configuration library " + path + L" lacks an entry point the headset calls; not used");
    return 0;
  }
  return 1;
}

std::int32_t ConfLibDeviceCount(std::int32_t flow) {
  if (!IsConfLibLoaded()) return 0;
  std::int32_t count = 0;
  if (State().entries.getDeviceCount(flow, &count) != corvane::peers::kConfLibOk || count < 0) return 0;
  return count;
}

// A flow without a matching device leaves its record untouched.
void FindAudioDevices() {
  if (!IsConfLibLoaded()) return;
  const std::int32_t playbackCount = ConfLibDeviceCount(kConfLibPlayback);
  corvane::peers::ConfLibDeviceInfo found{};
  // The order of types outranks the order of devices: with type 12 at index 0 and type 1 at index
  // 3, both with word3 at 1, the device at index 3 is chosen.
  for (std::int32_t type : kPlaybackTypes) {
    if (FindPlayback(playbackCount, type, &found)) {
      State().playback.info = found;
      break;
    }
  }
  const std::int32_t captureCount = ConfLibDeviceCount(kConfLibCaptureFlow);
  for (std::int32_t i = 0; i < captureCount; ++i) {
    const corvane::peers::ConfLibDeviceInfo info = DeviceAt(kConfLibCaptureFlow, i);
    if (info.type == kCaptureType) {
      State().capture.info = info;
      break;
    }
  }
  QuerySupportFeature(State().capture);
  QuerySupportFeature(State().playback);
}

// An absent device, a failed call or a short list leaves the three feature fields as they were;
// the short list also shows a message box.
void QuerySupportFeature(ConfLibDevice& device) {
  if (!device.IsPresent()) return;
  // The reply is wide text, hence the alignment. The zero fill leaves a terminator behind any
  // reply shorter than the buffer.
  alignas(wchar_t) unsigned char reply[kFeatureReplyBytes] = {};
  void* values[] = {reply};
  if (ConfLibPropertyControl(device, L"GetSupportFeature", values, nullptr, 0) != corvane::peers::kConfLibOk) return;
  const std::optional<std::wstring> text = ConfLibReplyText(reply, sizeof(reply));
  const std::vector<std::wstring> items = text ? SplitString(*text, L",") : std::vector<std::wstring>{};
  if (items.size() < kFeatureItems) {
    (void)AfxMessageBox(L"UpdateAPOAvailable failed!", MB_OK);
    return;
  }
  // An item that is no number counts as no feature.
  device.feature0 = ConfLibReplyInteger(items[0]).value_or(0);
  // The reply "1,0,0,0,2,0,5" gives feature0 1, feature4 2 and feature6 5.
  device.feature4 = ConfLibReplyInteger(items[4]).value_or(0);
  device.feature6 = ConfLibReplyInteger(items[6]).value_or(0);
}

// Each character of separators splits on its own, and a run of them counts as one: ",a,,b," gives
// "a" and "b". Empty text still gives one empty item, while text made only of separators gives
// none.
std::vector<std::wstring> SplitString(const std::wstring& text, const std::wstring& separators) {
  std::vector<std::wstring> items;
  std::size_t start = 0;
  while (true) {
    const std::size_t next = text.find_first_of(separators, start);
    if (next != start) items.push_back(text.substr(start, next == std::wstring::npos ? std::wstring::npos : next - start));
    if (next == std::wstring::npos) break;
    start = text.find_first_not_of(separators, next);
    if (start == std::wstring::npos) break;
  }
  return items;
}

std::int32_t ConfLibPropertyControl(const ConfLibDevice& device, const wchar_t* name, void** values,
                                    void** parameters, std::int32_t set) {
  if (!IsConfLibLoaded()) return -1;
  return State().entries.propertyControl(device.info, name, values, parameters, set);
}

std::optional<std::wstring> ConfLibReplyText(const void* buffer, std::size_t bytes) {
  // Bytes beyond the last whole wide character are ignored. Copying, rather than casting the
  // pointer, lets the buffer have any alignment.
  const std::size_t capacity = bytes / sizeof(wchar_t);
  std::wstring text(capacity, L'\0');
  std::memcpy(text.data(), buffer, capacity * sizeof(wchar_t));
  const std::size_t end = text.find(L'\0');
  if (end == std::wstring::npos) return std::nullopt;
  text.resize(end);
  return text;
}

std::optional<std::int32_t> ConfLibReplyInteger(const std::wstring& text) {
  if (text.empty()) return std::nullopt;
  wchar_t* end = nullptr;
  // wcstoll sets errno on overflow but does not clear it on success, so an old ERANGE would reject
  // a good number.
  errno = 0;
  // Reading into a wider type lets the range check see values that do not fit: "2147483648" gives
  // nothing instead of a wrapped number.
  const long long value = std::wcstoll(text.c_str(), &end, 10);
  if (end == text.c_str() || errno == ERANGE || !IsWhole(end) || value < INT32_MIN || value > INT32_MAX)
    return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::optional<double> ConfLibReplyNumber(const std::wstring& text) {
  if (text.empty()) return std::nullopt;
  wchar_t* end = nullptr;
  // wcstod also accepts "inf" and "nan" and turns "1e999" into infinity; the finite check rejects
  // all three.
  const double value = std::wcstod(text.c_str(), &end);
  if (end == text.c_str() || !IsWhole(end) || !std::isfinite(value)) return std::nullopt;
  return value;
}
