/*
 * Answers the audio configuration library's entry points from a sound card's mixer. The exported
 * functions forward to one shared MixerConfLibrary, which matches the given device to its playback
 * or capture endpoint and then maps property names to mixer controls. Reads return wide text while
 * writes take a binary float or integer, so the two directions are not symmetrical. m_mutex guards
 * the mixer, the ids and the remembered scalars; methods ending in Locked, and Dispatch with all
 * it calls, expect it to be held.
 */
#include "platform/peers/MixerConfLibrary.h"

#include "platform/os/ModuleRegistry.h"

#include <cmath>
#include <cstring>
#include <cwchar>
#include <string>

namespace corvane::peers {
namespace {

constexpr wchar_t kModuleName[] = L"osConfLib.dll";
constexpr wchar_t kFeatures[] = L"0,0,0,0,0,0,0";
// The mixer gives decibels in hundredths: -1275 becomes the text "-12.75".
constexpr double kCentiDb = 100.0;

// The caller's buffer must hold kConfLibValueBufferBytes, since its real size is not passed in.
// The terminator counts towards the capacity, and a text that does not fit leaves the buffer
// untouched.
bool PutText(void* buffer, const std::wstring& text) {
  constexpr std::size_t capacity = kConfLibValueBufferBytes / sizeof(wchar_t);
  if (text.size() + 1 > capacity) return false;
  std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  return true;
}

std::int32_t PutNumber(void* buffer, double value) {
  wchar_t text[32];
  // %g keeps six significant digits and drops trailing zeros, so a float 0.3, which widens to
  // about 0.30000001, still reads as "0.3".
  std::swprintf(text, 32, L"%g", value);
  return PutText(buffer, text) ? kConfLibOk : kConfLibOutOfRange;
}

}  // namespace

MixerConfLibrary& MixerConfLibrary::Instance() {
  static auto* library = new MixerConfLibrary();  // never destroyed: entry points may be called late
  return *library;
}

void MixerConfLibrary::SetMixer(std::unique_ptr<AudioMixer> mixer, std::uint16_t vendorId, std::uint16_t productId) {
  std::lock_guard lock(m_mutex);
  m_mixer = std::move(mixer);
  m_vendorId = vendorId;
  m_productId = productId;
  (void)LookUpCardLocked();
}

void MixerConfLibrary::LookUpCard() {
  std::lock_guard lock(m_mutex);
  (void)LookUpCardLocked();
}

// Call with m_mutex held. Returns false without a mixer or when no card has the stored ids; the
// remembered scalars are forgotten either way.
bool MixerConfLibrary::LookUpCardLocked() {
  // What was written belongs to the card it was written to.
  m_capture = {};
  m_playback = {};
  return m_mixer && m_mixer->Find(m_vendorId, m_productId);
}

// The endpoints share the vendor and product ids and differ in the second field alone, 1 here and
// 2 for capture, which is how PropertyControl tells them apart.
ConfLibDeviceInfo MixerConfLibrary::PlaybackEndpoint() const {
  std::lock_guard lock(m_mutex);
  return {m_vendorId, 1, m_productId, 1};
}

ConfLibDeviceInfo MixerConfLibrary::CaptureEndpoint() const {
  std::lock_guard lock(m_mutex);
  return {m_vendorId, 2, m_productId, 1};
}

std::int32_t MixerConfLibrary::GetDeviceCount(std::int32_t flow, std::int32_t* count) const {
  if (count == nullptr || (flow != kConfLibRender && flow != kConfLibCapture)) return kConfLibBadArgument;
  std::lock_guard lock(m_mutex);
  *count = HasCardLocked() ? 1 : 0;
  return kConfLibOk;
}

std::int32_t MixerConfLibrary::GetDeviceById(std::int32_t flow, std::int32_t index, ConfLibDeviceInfo* info) const {
  if (info == nullptr || (flow != kConfLibRender && flow != kConfLibCapture)) return kConfLibBadArgument;
  // There is at most one device for each flow, so index 0 is the only one. The endpoint getters
  // lock m_mutex themselves and are therefore called before the lock below; info is filled in even
  // when the card turns out to be absent.
  if (index != 0) return kConfLibNoDevice;
  *info = flow == kConfLibRender ? PlaybackEndpoint() : CaptureEndpoint();
  std::lock_guard lock(m_mutex);
  return HasCardLocked() ? kConfLibOk : kConfLibNoDevice;
}

std::int32_t MixerConfLibrary::PropertyControl(const ConfLibDeviceInfo& device, const wchar_t* name, void** values,
                                               void** /*parameters*/, std::int32_t set) {
  // Checked before the name is copied or the device compared. Only values[0] is used, as the input
  // or output buffer according to set.
  if (name == nullptr || values == nullptr || values[0] == nullptr || (set != 0 && set != 1) ||
      std::wcslen(name) > AudioConfigLibrary::kMaxNameLength)
    return kConfLibBadArgument;
  const std::wstring property = name;
  // Compared before locking, because both getters take m_mutex.
  const bool playback = device == PlaybackEndpoint();
  const bool capture = device == CaptureEndpoint();
  if (!playback && !capture) return kConfLibNoDevice;
  std::lock_guard lock(m_mutex);
  if (!m_mixer) return kConfLibNoDevice;
  // An absent card counts as a failure here, which leads to the lookup below. A failure while the
  // card is still present is final; if the card vanished during the call, the request is repeated
  // once on the card found again.
  const std::int32_t result = m_mixer->Present() ? Dispatch(capture, property, values[0], set) : kConfLibFailed;
  if (result != kConfLibFailed || m_mixer->Present()) return result;
  // The card went away; after a replug or a reset it is there again, under another index or the same.
  if (!LookUpCardLocked()) return kConfLibNoDevice;
  return Dispatch(capture, property, values[0], set);
}

std::int32_t MixerConfLibrary::Dispatch(bool capture, const std::wstring& property, void* buffer, std::int32_t set) {
  // Answered for both endpoints and without touching a mixer control, unlike the properties below.
  if (property == L"GetSupportFeature") {
    if (set) return kConfLibUnsupported;
    return PutText(buffer, kFeatures) ? kConfLibOk : kConfLibOutOfRange;
  }
  // The microphone's controls are the capture endpoint's; the chip's playback effects have no
  // Linux interface.
  if (!capture) return kConfLibUnsupported;
  return set ? Write(property, buffer) : Read(property, buffer);
}

std::int32_t MixerConfLibrary::ReadScalar(MixerControl control, Written& written, void* buffer) {
  const std::optional<long> raw = m_mixer->Get(control);
  const std::optional<MixerRange> range = m_mixer->RawRange(control);
  // An empty range would make the division below divide by zero.
  if (!raw || !range || range->max <= range->min) return kConfLibFailed;
  // What was written reads back unchanged while the card still holds the step it became.
  if (written.valid && written.raw == *raw) return PutNumber(buffer, written.scalar);
  // The raw step as a fraction of the range: step 16 of 0 to 31 reads as "0.516129".
  return PutNumber(buffer, static_cast<double>(*raw - range->min) / static_cast<double>(range->max - range->min));
}

std::int32_t MixerConfLibrary::WriteScalar(MixerControl control, Written& written, float value) {
  if (!(value >= 0.0f && value <= 1.0f)) return kConfLibOutOfRange;  // NaN too
  const std::optional<MixerRange> range = m_mixer->RawRange(control);
  if (!range) return kConfLibFailed;
  // Rounds to the nearest step: 0.5 on a range of 0 to 31 gives 15.5, which becomes 16. Read back
  // from the card that would be 0.516129, so the scalar is remembered along with its step and
  // ReadScalar returns 0.5 until the card holds another step.
  const long raw = range->min + std::lround(static_cast<double>(value) * static_cast<double>(range->max - range->min));
  if (!m_mixer->Set(control, raw)) return kConfLibFailed;
  // Recorded only after the card took the value, so a failed write leaves the earlier memory as it
  // was.
  written = {raw, value, true};
  return kConfLibOk;
}

std::int32_t MixerConfLibrary::Read(const std::wstring& name, void* buffer) {
  if (name == L"VolumeScalarControl") return ReadScalar(MixerControl::CaptureVolume, m_capture, buffer);
  if (name == L"AAVolumeScalarControl") return ReadScalar(MixerControl::PlaybackVolume, m_playback, buffer);
  if (name == L"MuteControl" || name == L"AAMuteControl") {
    const auto on = m_mixer->Get(name == L"MuteControl" ? MixerControl::CaptureSwitch : MixerControl::PlaybackSwitch);
    if (!on) return kConfLibFailed;
    return PutText(buffer, *on != 0 ? L"0" : L"1") ? kConfLibOk : kConfLibOutOfRange;  // switch off is muted
  }
  // Matches at position 0 only, so "AAVolumeControl" and "GetAAMaxVol" select playback and
  // "GetMaxVol" selects capture. An unknown name also gets a control here, but is refused at the
  // end before that control is used.
  const MixerControl volume =
      name.rfind(L"AA", 0) == 0 || name.rfind(L"GetAA", 0) == 0 ? MixerControl::PlaybackVolume : MixerControl::CaptureVolume;
  if (name == L"VolumeControl" || name == L"AAVolumeControl") {
    // Zero decibels is a valid reading; only an empty optional means failure.
    const std::optional<long> db = m_mixer->GetDb(volume);
    return db ? PutNumber(buffer, static_cast<double>(*db) / kCentiDb) : kConfLibFailed;
  }
  const bool max = name == L"GetMaxVol" || name == L"GetAAMaxVol";
  const bool min = name == L"GetMinVol" || name == L"GetAAMinVol";
  if (max || min) {
    const std::optional<MixerRange> db = m_mixer->DbRange(volume);
    return db ? PutNumber(buffer, static_cast<double>(max ? db->max : db->min) / kCentiDb) : kConfLibFailed;
  }
  return kConfLibUnsupported;
}

std::int32_t MixerConfLibrary::Write(const std::wstring& name, const void* buffer) {
  if (name == L"VolumeScalarControl" || name == L"AAVolumeScalarControl") {
    // Copied bytewise, since the untyped buffer need not be aligned for a float.
    float value;
    std::memcpy(&value, buffer, sizeof(value));
    return name == L"VolumeScalarControl" ? WriteScalar(MixerControl::CaptureVolume, m_capture, value)
                                          : WriteScalar(MixerControl::PlaybackVolume, m_playback, value);
  }
  if (name == L"MuteControl" || name == L"AAMuteControl") {
    std::int32_t muted;
    std::memcpy(&muted, buffer, sizeof(muted));
    if (muted != 0 && muted != 1) return kConfLibOutOfRange;
    const MixerControl control = name == L"MuteControl" ? MixerControl::CaptureSwitch : MixerControl::PlaybackSwitch;
    // The property says muted while the control says on, so the value is inverted: muted 1
    // switches the control to 0.
    return m_mixer->Set(control, muted == 0 ? 1 : 0) ? kConfLibOk : kConfLibFailed;
  }
  return kConfLibUnsupported;
}

namespace {

MixerConfLibrary& Lib() { return MixerConfLibrary::Instance(); }
// Each start-up of the library's user finds the card as it is now, also one plugged since.
std::int32_t ConfLibInit() {
  Lib().LookUpCard();
  return kConfLibOk;
}
std::int32_t CreateDeviceList() {
  Lib().LookUpCard();
  return kConfLibOk;
}
std::int32_t NothingToDo() { return kConfLibOk; }
std::int32_t Unsupported() { return kConfLibUnsupported; }
std::int32_t GetDeviceCount(std::int32_t flow, std::int32_t* count) { return Lib().GetDeviceCount(flow, count); }
std::int32_t GetDeviceById(std::int32_t flow, std::int32_t index, ConfLibDeviceInfo* info) {
  return Lib().GetDeviceById(flow, index, info);
}
std::int32_t PropertyControl(ConfLibDeviceInfo device, const wchar_t* name, void** values, void** parameters,
                             std::int32_t set) {
  return Lib().PropertyControl(device, name, values, parameters, set);
}

}  // namespace

void InstallMixerAudioConfigLibrary(std::unique_ptr<AudioMixer> mixer, std::uint16_t vendorId,
                                    std::uint16_t productId) {
  using os::ModuleRegistry;
  // Removed first, so a null mixer leaves the library absent, and a repeated install replaces the
  // earlier registration.
  ModuleRegistry::Unregister(kModuleName);
  if (!mixer) return;
  // The mixer is in place before the exports are registered, so the first caller already finds it.
  MixerConfLibrary::Instance().SetMixer(std::move(mixer), vendorId, productId);
  (void)ModuleRegistry::Register(kModuleName, {
                                                  {"ConfLibInit", ModuleRegistry::Export(&ConfLibInit)},
                                                  {"GetDeviceById", ModuleRegistry::Export(&GetDeviceById)},
                                                  {"PropertyControl", ModuleRegistry::Export(&PropertyControl)},
                                                  {"GetDeviceCount", ModuleRegistry::Export(&GetDeviceCount)},
                                                  {"CreateDeviceList", ModuleRegistry::Export(&CreateDeviceList)},
                                                  {"ConfLibUnInit", ModuleRegistry::Export(&NothingToDo)},
                                                  {"ShowAsioPanel", ModuleRegistry::Export(&Unsupported)},
                                              });
}

}  // namespace corvane::peers
