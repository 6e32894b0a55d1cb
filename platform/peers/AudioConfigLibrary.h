#pragma once
// Stand-in for the headset chip's configuration library "osConfLib.dll" (loaded from the
// program's "SDK" folder). The simulated machine lists the audio endpoints; CreateDeviceList
// takes a snapshot of them, and an endpoint of the snapshot answers while it is still offered; each endpoint keeps its own property values, which start unset
// (a read fails until the property was written or preset). Every call is logged (bounded),
// every accepted write reaches the machine's listener. Any thread.

#include "platform/os/Result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace corvane::peers {

// One endpoint as GetDeviceById returns it: words 0 and 2 identify it, word 1 is its type
// code, word 3 its state (1 active).
struct ConfLibDeviceInfo {
  std::int32_t word0 = 0;
  std::int32_t type = 0;
  std::int32_t word2 = 0;
  std::int32_t word3 = 0;
  bool operator==(const ConfLibDeviceInfo&) const = default;
};
inline constexpr std::size_t kConfLibDeviceInfoSize = 16;
static_assert(sizeof(ConfLibDeviceInfo) == kConfLibDeviceInfoSize);

// The parameter block of the surround property: the effect slot first.
struct ConfLibParamBlock {
  std::int32_t slot;
  std::int32_t reserved1;
  std::int32_t reserved2;
};
static_assert(sizeof(ConfLibParamBlock) == 12);

inline constexpr std::int32_t kConfLibRender = 0;
inline constexpr std::int32_t kConfLibCapture = 1;
// Each value buffer the caller passes holds this many bytes.
inline constexpr std::size_t kConfLibValueBufferBytes = 1024;

// Results: 0 success, negative failures.
inline constexpr std::int32_t kConfLibOk = 0;
inline constexpr std::int32_t kConfLibBadArgument = -1;
inline constexpr std::int32_t kConfLibNotInitialised = -2;
inline constexpr std::int32_t kConfLibNoDevice = -3;
inline constexpr std::int32_t kConfLibUnknownProperty = -4;
inline constexpr std::int32_t kConfLibNoValue = -5;
inline constexpr std::int32_t kConfLibOutOfRange = -6;
inline constexpr std::int32_t kConfLibFailed = -7;
inline constexpr std::int32_t kConfLibUnsupported = -8;

using ConfLibCallback = void (*)(void* context, std::int32_t flow);
// Entry points by name.
using ConfLibInitProc = std::int32_t (*)();            // "ConfLibInit", "ConfLibUnInit", "CreateDeviceList", "ShowAsioPanel"
using GetDeviceCountProc = std::int32_t (*)(std::int32_t flow, std::int32_t* count);
using GetDeviceByIdProc = std::int32_t (*)(std::int32_t flow, std::int32_t index, ConfLibDeviceInfo* info);
// values: pointers to kConfLibValueBufferBytes buffers, the first one used (a read writes wide
// decimal text, a write passes a raw int32 or, for the volume properties, a float); parameters:
// null, or pointers whose first names an int32 channel (-1 all, 0, 1) or a ConfLibParamBlock.
using PropertyControlProc = std::int32_t (*)(ConfLibDeviceInfo device, const wchar_t* name, void** values,
                                             void** parameters, std::int32_t set);
using RegisterCallbackFunctionProc = std::int32_t (*)(ConfLibCallback callback, void* context);
using TestSoundProc = std::int32_t (*)(ConfLibDeviceInfo device);  // "PlayTestSound", "StopTestSound", "CloseTestSound"

class AudioConfigLibrary {
public:
  static AudioConfigLibrary& Instance();

  static constexpr std::size_t kCallLogLength = 1024;
  static constexpr std::size_t kMaxEndpoints = 32;
  static constexpr std::size_t kMaxNameLength = 64;

  struct Endpoint {
    ConfLibDeviceInfo info;
    std::wstring features;  // the reply of "GetSupportFeature": comma-separated decimals
  };
  Status SetEndpoints(std::int32_t flow, std::vector<Endpoint> endpoints);
  void SetInitResult(std::int32_t result);

  // Presets or reads a value; channel is -1 for properties without one.
  Status SetProperty(const ConfLibDeviceInfo& device, const std::wstring& name, std::int32_t channel, double value);
  std::optional<double> Property(const ConfLibDeviceInfo& device, const std::wstring& name, std::int32_t channel) const;
  // Makes reads or writes of a property fail (kConfLibFailed) until cleared.
  enum class Failing { Nothing, Reads, Writes, Both };
  void SetFailing(const std::wstring& name, Failing failing);

  using WriteListener = std::function<void(const ConfLibDeviceInfo&, const std::wstring& name, std::int32_t channel,
                                           double value)>;
  void SetWriteListener(WriteListener listener);
  // Tells the callback the program registered that a flow's device list changed.
  void NotifyDeviceChange(std::int32_t flow);

  struct PropertyCall {
    ConfLibDeviceInfo device;
    std::wstring name;
    bool set = false;
    std::int32_t channel = -1;
    double value = 0;  // written, or read back
    std::int32_t result = 0;
  };
  std::vector<PropertyCall> PropertyCalls() const;
  bool IsInitialised() const;
  int CreateDeviceListCalls() const;
  bool IsPlayingTestSound(const ConfLibDeviceInfo& device) const;

  // The entry points' bodies.
  std::int32_t Init();
  std::int32_t UnInit();
  std::int32_t CreateDeviceList();
  std::int32_t GetDeviceCount(std::int32_t flow, std::int32_t* count) const;
  std::int32_t GetDeviceById(std::int32_t flow, std::int32_t index, ConfLibDeviceInfo* info) const;
  std::int32_t PropertyControl(const ConfLibDeviceInfo& device, const wchar_t* name, void** values, void** parameters,
                               std::int32_t set);
  std::int32_t RegisterCallback(ConfLibCallback callback, void* context);
  std::int32_t TestSound(const ConfLibDeviceInfo& device, bool play);

  void Reset();

private:
  AudioConfigLibrary() = default;
  using Key = std::array<std::int32_t, 4>;
  static Key KeyOf(const ConfLibDeviceInfo& info) { return {info.word0, info.type, info.word2, info.word3}; }
  bool IsListed(std::int32_t flow, const ConfLibDeviceInfo& device) const;
  const Endpoint* FindEndpoint(std::int32_t flow, const ConfLibDeviceInfo& device) const;
  std::int32_t Access(const ConfLibDeviceInfo& device, const std::wstring& name, void** values, void** parameters,
                      bool set, PropertyCall& call);
  void Note(PropertyCall call);

  mutable std::mutex m_mutex;
  // Everything below is guarded by m_mutex.
  std::array<std::vector<Endpoint>, 2> m_offered;  // what the machine has
  std::array<std::vector<Endpoint>, 2> m_listed;   // the snapshot of CreateDeviceList
  std::map<std::pair<Key, std::wstring>, std::map<std::int32_t, double>> m_values;
  std::map<std::wstring, Failing> m_failing;
  std::deque<PropertyCall> m_calls;
  std::vector<Key> m_testSounds;
  WriteListener m_listener;
  ConfLibCallback m_callback = nullptr;
  void* m_callbackContext = nullptr;
  std::int32_t m_initResult = kConfLibOk;
  bool m_initialised = false;
  int m_createListCalls = 0;
};

// Registers "osConfLib.dll" with its eleven entry points and a fresh state, or removes it.
void InstallAudioConfigLibrary();
void UninstallAudioConfigLibrary();

}  // namespace corvane::peers
