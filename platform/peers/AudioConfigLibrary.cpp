/*
 * Implements the functions of the module osConfLib.dll inside the process, over a table of known
 * properties and a map of stored values. The host side sets endpoints, values and failures; the
 * client side calls Init, then CreateDeviceList to take a snapshot of the endpoints, then reads
 * and writes properties through PropertyControl. A successful write reaches the listener, and
 * property calls end up in a bounded log. One non-recursive mutex guards the state, and it is
 * released before the listener or the client's callback runs, so both may call back in.
 */
#include "platform/peers/AudioConfigLibrary.h"

#include "platform/os/ModuleRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <string_view>

namespace corvane::peers {
namespace {

constexpr wchar_t kModuleName[] = L"osConfLib.dll";

// Int and Float decide how the four raw bytes of a write are read. Constant and Text can only be
// read.
enum class ValueKind { Int, Float, Constant, Text };
// None ignores the caller's parameters, Channel takes an optional channel number, and Block
// insists on a parameter block.
enum class ParamKind { None, Channel, Block };

// One row describes who may use a property and how. Both limits are inclusive; Text rows use
// neither of them.
struct PropertySpec {
  std::wstring_view name;
  std::int32_t flow;  // -1: either
  ValueKind kind;
  ParamKind param;
  double min;
  double max;  // for a constant: its value in min
};

// The chip's properties. Volumes are in dB; a scalar is the volume's place in its range.
constexpr double kMicMinDb = -12.0, kMicMaxDb = 30.0;
constexpr double kMonitorMinDb = -35.0, kMonitorMaxDb = 12.0;
constexpr double kMinBand = -24, kMaxBand = 24;
// Slots run from 0 to 15, and each keeps its own stored value.
constexpr std::int32_t kMaxSurroundSlot = 15;

// Names are compared exactly, including case, and the first match wins, so a name may appear only
// once. The flow column restricts a property to endpoints of that direction.
constexpr PropertySpec kProperties[] = {
    {L"GetSupportFeature", -1, ValueKind::Text, ParamKind::None, 0, 0},
    {L"VirtualSurroundEffectControl", kConfLibRender, ValueKind::Int, ParamKind::Block, 0, 1},
    {L"Enable_EQ_GFX", kConfLibRender, ValueKind::Int, ParamKind::None, 0, 1},
    {L"EQ_Slider1", kConfLibRender, ValueKind::Int, ParamKind::None, kMinBand, kMaxBand},
    {L"EQ_Slider2", kConfLibRender, ValueKind::Int, ParamKind::None, kMinBand, kMaxBand},
    {L"EQ_Slider3", kConfLibRender, ValueKind::Int, ParamKind::None, kMinBand, kMaxBand},
    {L"EQ_Slider4", kConfLibRender, ValueKind::Int, ParamKind::None, kMinBand, kMaxBand},
    {L"EQ_Slider5", kConfLibRender, ValueKind::Int, ParamKind::None, kMinBand, kMaxBand},
    {L"EQ_Slider6", kConfLibRender, ValueKind::Int, ParamKind::None, kMinBand, kMaxBand},
    {L"EQ_Slider7", kConfLibRender, ValueKind::Int, ParamKind::None, kMinBand, kMaxBand},
    {L"EQ_Slider8", kConfLibRender, ValueKind::Int, ParamKind::None, kMinBand, kMaxBand},
    {L"EQ_Slider9", kConfLibRender, ValueKind::Int, ParamKind::None, kMinBand, kMaxBand},
    {L"EQ_Slider10", kConfLibRender, ValueKind::Int, ParamKind::None, kMinBand, kMaxBand},
    {L"Enable_RFX_GFX", kConfLibRender, ValueKind::Int, ParamKind::None, 0, 1},
    {L"RFX_ENVIRONMENT", kConfLibRender, ValueKind::Int, ParamKind::None, 0, 25},
    {L"RFX_ROOMSIZE", kConfLibRender, ValueKind::Int, ParamKind::None, 0, 100},
    {L"Enable_ENC_LFX", kConfLibCapture, ValueKind::Int, ParamKind::Channel, 0, 1},
    {L"VolumeControl", kConfLibCapture, ValueKind::Float, ParamKind::Channel, kMicMinDb, kMicMaxDb},
    {L"VolumeScalarControl", kConfLibCapture, ValueKind::Float, ParamKind::Channel, 0, 1},
    {L"MuteControl", kConfLibCapture, ValueKind::Int, ParamKind::None, 0, 1},
    {L"AAVolumeControl", kConfLibCapture, ValueKind::Float, ParamKind::Channel, kMonitorMinDb, kMonitorMaxDb},
    {L"AAVolumeScalarControl", kConfLibCapture, ValueKind::Float, ParamKind::Channel, 0, 1},
    {L"AAMuteControl", kConfLibCapture, ValueKind::Int, ParamKind::None, 0, 1},
    {L"Enable_MAGICVOICE", kConfLibCapture, ValueKind::Int, ParamKind::None, 0, 1},
    {L"Enable_MICECHO", kConfLibCapture, ValueKind::Int, ParamKind::None, 0, 1},
    {L"MagicVoice_Selection", kConfLibCapture, ValueKind::Int, ParamKind::None, 0, 3},
    {L"GetMaxVol", kConfLibCapture, ValueKind::Constant, ParamKind::None, kMicMaxDb, 0},
    {L"GetMinVol", kConfLibCapture, ValueKind::Constant, ParamKind::None, kMicMinDb, 0},
    {L"GetVolStep", kConfLibCapture, ValueKind::Constant, ParamKind::None, 0.5, 0},
    {L"GetAAMaxVol", kConfLibCapture, ValueKind::Constant, ParamKind::None, kMonitorMaxDb, 0},
    {L"GetAAMinVol", kConfLibCapture, ValueKind::Constant, ParamKind::None, kMonitorMinDb, 0},
    {L"GetAAVolStep", kConfLibCapture, ValueKind::Constant, ParamKind::None, 1.5, 0},
};

// A volume and its scalar move together.
struct VolumePair {
  std::wstring_view volume;
  std::wstring_view scalar;
  double min;
  double max;
};
// The limits must stay those of the matching rows in kProperties. The converted partner is stored
// without a range check of its own, and only equal limits keep it within range.
constexpr VolumePair kVolumePairs[] = {
    {L"VolumeControl", L"VolumeScalarControl", kMicMinDb, kMicMaxDb},
    {L"AAVolumeControl", L"AAVolumeScalarControl", kMonitorMinDb, kMonitorMaxDb},
};

const PropertySpec* FindSpec(std::wstring_view name) {
  for (const PropertySpec& property : kProperties) {
    if (property.name == name) return &property;
  }
  return nullptr;
}

bool InRange(double value, const PropertySpec& property) { return value >= property.min && value <= property.max; }

// Writes text into the first value buffer, within its size.
bool PutText(void* buffer, const std::wstring& text) {
  // The capacity counts characters, not bytes, so it depends on the platform's wchar_t size. The
  // caller's buffer must really have kConfLibValueBufferBytes bytes, as nothing here can measure
  // it.
  constexpr std::size_t capacity = kConfLibValueBufferBytes / sizeof(wchar_t);
  if (text.size() + 1 > capacity) return false;
  std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  return true;
}

std::wstring FormatValue(double value, ValueKind kind) {
  if (kind == ValueKind::Int) return std::to_wstring(static_cast<std::int32_t>(value));
  wchar_t text[32];
  // The %g format drops trailing zeros and keeps six significant digits: -12.0 becomes "-12" and
  // 0.5 stays "0.5".
  std::swprintf(text, 32, L"%g", value);
  return text;
}

// The value keys a write reaches: all channels for -1.
std::vector<std::int32_t> WriteKeys(ParamKind param, std::int32_t key) {
  // The key -1 is stored as well as 0 and 1, so a later read finds the value whether it asks for
  // all channels or for one.
  if (param == ParamKind::Channel && key == -1) return {-1, 0, 1};
  return {key};
}

}  // namespace

AudioConfigLibrary& AudioConfigLibrary::Instance() {
  static auto* library = new AudioConfigLibrary();  // never destroyed: entry points may be called late
  return *library;
}

// Replaces what the machine offers for one direction. New endpoints appear to clients only after
// the next CreateDeviceList, while removed ones stop answering at once. All checks come before the
// assignment, so a refused call changes nothing.
Status AudioConfigLibrary::SetEndpoints(std::int32_t flow, std::vector<Endpoint> endpoints) {
  if (flow != kConfLibRender && flow != kConfLibCapture) return MakeError(ErrorCode::InvalidArgument, "no such flow");
  if (endpoints.size() > kMaxEndpoints) return MakeError(ErrorCode::LimitExceeded, "too many endpoints");
  for (const Endpoint& e : endpoints) {
    // The extra 1 is the terminating null. Checking here means a later read of the features fits
    // the client's buffer.
    if (e.features.size() + 1 > kConfLibValueBufferBytes / sizeof(wchar_t))
      return MakeError(ErrorCode::LimitExceeded, "feature list longer than a value buffer");
  }
  std::lock_guard lock(m_mutex);
  m_offered[static_cast<std::size_t>(flow)] = std::move(endpoints);
  return Status::Ok();
}

// Takes effect at the next Init; a library that is already initialised stays so.
void AudioConfigLibrary::SetInitResult(std::int32_t result) {
  std::lock_guard lock(m_mutex);
  m_initResult = result;
}

// The host's way to store a value. It needs neither Init nor a listed endpoint, and it calls no
// listener and adds nothing to the call log.
Status AudioConfigLibrary::SetProperty(const ConfLibDeviceInfo& device, const std::wstring& name, std::int32_t channel,
                                       double value) {
  const PropertySpec* property = FindSpec(name);
  if (property == nullptr || property->kind == ValueKind::Text || property->kind == ValueKind::Constant)
    return MakeError(ErrorCode::InvalidArgument, "not a settable property");
  if (!InRange(value, *property)) return MakeError(ErrorCode::InvalidArgument, "value out of the property's range");
  std::lock_guard lock(m_mutex);
  for (std::int32_t key : WriteKeys(property->param, channel)) m_values[{KeyOf(device), name}][key] = value;
  return Status::Ok();
}

// Looks up exactly the given channel. Unlike a client's read of -1, it does not fall back to
// channel 0.
std::optional<double> AudioConfigLibrary::Property(const ConfLibDeviceInfo& device, const std::wstring& name,
                                                   std::int32_t channel) const {
  std::lock_guard lock(m_mutex);
  auto values = m_values.find({KeyOf(device), name});
  if (values == m_values.end()) return std::nullopt;
  auto value = values->second.find(channel);
  if (value == values->second.end()) return std::nullopt;
  return value->second;
}

// The setting stays until it is replaced or Reset clears it; Failing::Nothing lifts it.
void AudioConfigLibrary::SetFailing(const std::wstring& name, Failing failing) {
  std::lock_guard lock(m_mutex);
  m_failing[name] = failing;
}

void AudioConfigLibrary::SetWriteListener(WriteListener listener) {
  std::lock_guard lock(m_mutex);
  m_listener = std::move(listener);
}

void AudioConfigLibrary::NotifyDeviceChange(std::int32_t flow) {
  ConfLibCallback callback;
  void* context;
  {
    // The callback and its context are copied together under the lock, so they belong to the same
    // registration. The call itself happens after the lock is released.
    std::lock_guard lock(m_mutex);
    callback = m_callback;
    context = m_callbackContext;
  }
  if (callback != nullptr) callback(context, flow);
}

std::vector<AudioConfigLibrary::PropertyCall> AudioConfigLibrary::PropertyCalls() const {
  std::lock_guard lock(m_mutex);
  return {m_calls.begin(), m_calls.end()};
}

bool AudioConfigLibrary::IsInitialised() const {
  std::lock_guard lock(m_mutex);
  return m_initialised;
}

int AudioConfigLibrary::CreateDeviceListCalls() const {
  std::lock_guard lock(m_mutex);
  return m_createListCalls;
}

bool AudioConfigLibrary::IsPlayingTestSound(const ConfLibDeviceInfo& device) const {
  std::lock_guard lock(m_mutex);
  return std::find(m_testSounds.begin(), m_testSounds.end(), KeyOf(device)) != m_testSounds.end();
}

std::int32_t AudioConfigLibrary::Init() {
  std::lock_guard lock(m_mutex);
  // This is a flag and not a count: after two calls to Init, a single UnInit ends the use. A
  // failing result leaves the flag as it was.
  if (m_initResult == kConfLibOk) m_initialised = true;
  return m_initResult;
}

std::int32_t AudioConfigLibrary::UnInit() {
  std::lock_guard lock(m_mutex);
  if (!m_initialised) return kConfLibNotInitialised;
  m_initialised = false;
  // The snapshot and the test sounds end here, while stored values, the registered callback and
  // the call log remain.
  m_listed = {};
  m_testSounds.clear();
  return kConfLibOk;
}

std::int32_t AudioConfigLibrary::CreateDeviceList() {
  std::lock_guard lock(m_mutex);
  // Counted before the check, so calls refused for want of Init are included.
  ++m_createListCalls;
  if (!m_initialised) return kConfLibNotInitialised;
  m_listed = m_offered;
  return kConfLibOk;
}

// The count comes from the snapshot, so it is 0 until CreateDeviceList has run. On an error the
// caller's variable is left alone.
std::int32_t AudioConfigLibrary::GetDeviceCount(std::int32_t flow, std::int32_t* count) const {
  if (count == nullptr || (flow != kConfLibRender && flow != kConfLibCapture)) return kConfLibBadArgument;
  std::lock_guard lock(m_mutex);
  if (!m_initialised) return kConfLibNotInitialised;
  *count = static_cast<std::int32_t>(m_listed[static_cast<std::size_t>(flow)].size());
  return kConfLibOk;
}

std::int32_t AudioConfigLibrary::GetDeviceById(std::int32_t flow, std::int32_t index, ConfLibDeviceInfo* info) const {
  if (info == nullptr || (flow != kConfLibRender && flow != kConfLibCapture)) return kConfLibBadArgument;
  std::lock_guard lock(m_mutex);
  if (!m_initialised) return kConfLibNotInitialised;
  const auto& list = m_listed[static_cast<std::size_t>(flow)];
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return kConfLibNoDevice;
  *info = list[static_cast<std::size_t>(index)].info;
  return kConfLibOk;
}

// The caller must hold m_mutex, and the returned pointer into the snapshot is valid only for as
// long. Flow -1 searches both directions, render first.
const AudioConfigLibrary::Endpoint* AudioConfigLibrary::FindEndpoint(std::int32_t flow,
                                                                     const ConfLibDeviceInfo& device) const {
  for (std::int32_t f = kConfLibRender; f <= kConfLibCapture; ++f) {
    if (flow != -1 && flow != f) continue;
    // An endpoint of the snapshot answers only while the machine still has it.
    const auto& offered = m_offered[static_cast<std::size_t>(f)];
    for (const Endpoint& e : m_listed[static_cast<std::size_t>(f)]) {
      if (!(e.info == device)) continue;
      for (const Endpoint& o : offered) {
        // The snapshot's entry is returned, not the offered one, so a changed feature list shows
        // only after the next CreateDeviceList.
        if (o.info == device) return &e;
      }
    }
  }
  return nullptr;
}

// Takes no lock, because TestSound calls it while holding the mutex.
bool AudioConfigLibrary::IsListed(std::int32_t flow, const ConfLibDeviceInfo& device) const {
  return FindEndpoint(flow, device) != nullptr;
}

// Checks the raw pointers, lets Access do the work, then informs the listener and logs the call.
// Access takes and releases the lock itself, so the mutex must not be held here.
std::int32_t AudioConfigLibrary::PropertyControl(const ConfLibDeviceInfo& device, const wchar_t* name, void** values,
                                                 void** parameters, std::int32_t set) {
  PropertyCall call;
  call.device = device;
  call.set = set == 1;
  // The flag must be exactly 0 or 1. A call refused here is still logged, but with an empty name,
  // since the pointer may be null or the name too long.
  if (name == nullptr || values == nullptr || values[0] == nullptr || (set != 0 && set != 1) ||
      std::wcslen(name) > kMaxNameLength) {
    call.result = kConfLibBadArgument;
  } else {
    call.name = name;
    call.result = Access(device, call.name, values, parameters, set == 1, call);
  }
  const std::int32_t result = call.result;
  WriteListener listener;
  {
    std::lock_guard lock(m_mutex);
    // Only successful writes fetch the listener; for reads and failures it stays empty and is not
    // called.
    if (result == kConfLibOk && call.set) listener = m_listener;
  }
  if (listener) listener(device, call.name, call.channel, call.value);
  // This comes last because it moves the record away, so the log does not yet hold the write while
  // the listener runs.
  Note(std::move(call));
  return result;
}

// The order of checks decides which error a client sees: unknown name, bad parameters, missing
// Init, missing device, then a failure set by the host. A bad channel is therefore reported even
// before Init.
std::int32_t AudioConfigLibrary::Access(const ConfLibDeviceInfo& device, const std::wstring& name, void** values,
                                        void** parameters, bool set, PropertyCall& call) {
  const PropertySpec* property = FindSpec(name);
  if (property == nullptr) return kConfLibUnknownProperty;
  // Stays -1, meaning all channels, when a Channel property is called without parameters.
  std::int32_t key = -1;
  if (property->param != ParamKind::None && parameters != nullptr) {
    if (parameters[0] == nullptr) return kConfLibBadArgument;
    // Copying the bytes avoids any demand on the alignment of the caller's memory.
    std::memcpy(&key, parameters[0], sizeof(key));  // the channel, or the block's first word
    if (property->param == ParamKind::Channel && (key < -1 || key > 1)) return kConfLibBadArgument;
    if (property->param == ParamKind::Block && (key < 0 || key > kMaxSurroundSlot)) return kConfLibBadArgument;
  } else if (property->param == ParamKind::Block) {
    return kConfLibBadArgument;
  }
  call.channel = key;

  std::lock_guard lock(m_mutex);
  if (!m_initialised) return kConfLibNotInitialised;
  const Endpoint* endpoint = FindEndpoint(property->flow, device);
  if (endpoint == nullptr) return kConfLibNoDevice;
  auto failing = m_failing.find(name);
  const Failing mode = failing == m_failing.end() ? Failing::Nothing : failing->second;
  // A failing property is refused before anything is read or stored, so the old value survives a
  // failed write.
  if (mode == Failing::Both || mode == (set ? Failing::Writes : Failing::Reads)) return kConfLibFailed;

  if (!set) {
    if (property->kind == ValueKind::Text) return PutText(values[0], endpoint->features) ? kConfLibOk : kConfLibOutOfRange;
    double value = property->min;
    if (property->kind != ValueKind::Constant) {
      auto stored = m_values.find({KeyOf(device), name});
      // A property that was never set has no default and reports kConfLibNoValue, even though its
      // row has a minimum.
      if (stored == m_values.end()) return kConfLibNoValue;
      // A read of all channels answers with the first channel when only that one was set.
      std::int32_t readKey = key;
      if (stored->second.count(readKey) == 0 && property->param == ParamKind::Channel && key == -1) readKey = 0;
      if (stored->second.count(readKey) == 0) return kConfLibNoValue;
      value = stored->second.at(readKey);
    }
    call.value = value;
    // Reads return text although writes take binary values. A constant is formatted as a float, so
    // GetVolStep gives "0.5" and GetMaxVol gives "30".
    return PutText(values[0], FormatValue(value, property->kind == ValueKind::Int ? ValueKind::Int : ValueKind::Float))
               ? kConfLibOk
               : kConfLibOutOfRange;
  }

  if (property->kind == ValueKind::Text || property->kind == ValueKind::Constant) return kConfLibUnsupported;
  double value;
  // The kind tells whether the four bytes hold a float or an integer. Nothing in the call says
  // which was sent, so the client has to match the table.
  if (property->kind == ValueKind::Float) {
    float raw;
    std::memcpy(&raw, values[0], sizeof(raw));
    value = raw;
  } else {
    std::int32_t raw;
    std::memcpy(&raw, values[0], sizeof(raw));
    value = raw;
  }
  if (!InRange(value, *property)) return kConfLibOutOfRange;  // NaN fails here too
  call.value = value;
  for (std::int32_t k : WriteKeys(property->param, key)) m_values[{KeyOf(device), name}][k] = value;
  for (const VolumePair& pair : kVolumePairs) {
    const bool volume = name == pair.volume;
    if (!volume && name != pair.scalar) continue;
    // Converts linearly in either direction. With the microphone's -12 to 30 dB, a volume of 9
    // gives (9 + 12) / 42 = 0.5, and a scalar of 0.5 gives -12 + 0.5 * 42 = 9.
    const double other = volume ? (value - pair.min) / (pair.max - pair.min) : pair.min + value * (pair.max - pair.min);
    // The partner is written for the same channels as the value itself, so the pair agrees on each
    // channel that was touched.
    for (std::int32_t k : WriteKeys(property->param, key))
      m_values[{KeyOf(device), std::wstring(volume ? pair.scalar : pair.volume)}][k] = other;
  }
  return kConfLibOk;
}

std::int32_t AudioConfigLibrary::RegisterCallback(ConfLibCallback callback, void* context) {
  std::lock_guard lock(m_mutex);
  if (!m_initialised) return kConfLibNotInitialised;
  m_callback = callback;
  // A null callback ends the registration, and the context is dropped with it. There is one slot,
  // so a new callback replaces the old one.
  m_callbackContext = callback != nullptr ? context : nullptr;
  return kConfLibOk;
}

std::int32_t AudioConfigLibrary::TestSound(const ConfLibDeviceInfo& device, bool play) {
  std::lock_guard lock(m_mutex);
  if (!m_initialised) return kConfLibNotInitialised;
  if (!IsListed(kConfLibRender, device)) return kConfLibNoDevice;
  // Removing first keeps a device in the list at most once, however often it is started. Stopping
  // a device that is not playing succeeds.
  std::erase(m_testSounds, KeyOf(device));
  if (play) m_testSounds.push_back(KeyOf(device));
  return kConfLibOk;
}

void AudioConfigLibrary::Note(PropertyCall call) {
  std::lock_guard lock(m_mutex);
  // The oldest entry makes room once the log holds kCallLogLength calls.
  if (m_calls.size() == kCallLogLength) m_calls.pop_front();
  m_calls.push_back(std::move(call));
}

// Returns to the state of a new library, including the host's settings, the listener and the
// callback.
void AudioConfigLibrary::Reset() {
  std::lock_guard lock(m_mutex);
  m_offered = {};
  m_listed = {};
  m_values.clear();
  m_failing.clear();
  m_calls.clear();
  m_testSounds.clear();
  m_listener = nullptr;
  m_callback = nullptr;
  m_callbackContext = nullptr;
  m_initResult = kConfLibOk;
  m_initialised = false;
  m_createListCalls = 0;
}

namespace {

// The module's exports are plain functions without an object, so these wrappers forward to the
// single instance.
AudioConfigLibrary& Lib() { return AudioConfigLibrary::Instance(); }
std::int32_t ConfLibInit() { return Lib().Init(); }
std::int32_t ConfLibUnInit() { return Lib().UnInit(); }
std::int32_t CreateDeviceList() { return Lib().CreateDeviceList(); }
std::int32_t GetDeviceCount(std::int32_t flow, std::int32_t* count) { return Lib().GetDeviceCount(flow, count); }
std::int32_t GetDeviceById(std::int32_t flow, std::int32_t index, ConfLibDeviceInfo* info) {
  return Lib().GetDeviceById(flow, index, info);
}
std::int32_t PropertyControl(ConfLibDeviceInfo device, const wchar_t* name, void** values, void** parameters,
                             std::int32_t set) {
  return Lib().PropertyControl(device, name, values, parameters, set);
}
std::int32_t RegisterCallbackFunction(ConfLibCallback callback, void* context) {
  return Lib().RegisterCallback(callback, context);
}
// No ASIO control panel exists on this platform.
std::int32_t ShowAsioPanel() { return kConfLibUnsupported; }
std::int32_t PlayTestSound(ConfLibDeviceInfo device) { return Lib().TestSound(device, true); }
std::int32_t StopTestSound(ConfLibDeviceInfo device) { return Lib().TestSound(device, false); }
// Closing does the same as stopping, as there is no further sound resource to release.
std::int32_t CloseTestSound(ConfLibDeviceInfo device) { return Lib().TestSound(device, false); }

}  // namespace

// May be called again to start afresh. Endpoints, values and listeners must be set after this
// call, because the Reset in it clears them.
void InstallAudioConfigLibrary() {
  using os::ModuleRegistry;
  ModuleRegistry::Unregister(kModuleName);
  AudioConfigLibrary::Instance().Reset();
  (void)ModuleRegistry::Register(kModuleName, {
                                                  {"ConfLibInit", ModuleRegistry::Export(&ConfLibInit)},
                                                  {"GetDeviceById", ModuleRegistry::Export(&GetDeviceById)},
                                                  {"PropertyControl", ModuleRegistry::Export(&PropertyControl)},
                                                  {"RegisterCallbackFunction",
                                                   ModuleRegistry::Export(&RegisterCallbackFunction)},
                                                  {"GetDeviceCount", ModuleRegistry::Export(&GetDeviceCount)},
                                                  {"CreateDeviceList", ModuleRegistry::Export(&CreateDeviceList)},
                                                  {"ConfLibUnInit", ModuleRegistry::Export(&ConfLibUnInit)},
                                                  {"ShowAsioPanel", ModuleRegistry::Export(&ShowAsioPanel)},
                                                  {"PlayTestSound", ModuleRegistry::Export(&PlayTestSound)},
                                                  {"StopTestSound", ModuleRegistry::Export(&StopTestSound)},
                                                  {"CloseTestSound", ModuleRegistry::Export(&CloseTestSound)},
                                              });
}

// Removes only the registration. The library's state stays as it is until the next install or
// Reset.
void UninstallAudioConfigLibrary() { os::ModuleRegistry::Unregister(kModuleName); }

}  // namespace corvane::peers
