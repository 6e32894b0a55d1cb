/*
 * The audio configuration library is exercised the way a client uses it: load the module by path,
 * look up the exported functions by name and call them through pointers. The fixture installs the
 * library and sets two playback endpoints and one capture endpoint; Start then runs initialisation
 * and device listing, in that order. Read and Write pack values and an optional channel into raw
 * buffers for PropertyControl, which returns text on reads. Tests reach through
 * AudioConfigLibrary::Instance() to inject failures or look at state behind the exported
 * functions.
 */
#include "platform/peers/AudioConfigLibrary.h"

#include "platform/os/LastError.h"
#include "platform/os/ModuleRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <limits>
#include <optional>

namespace corvane::peers {
namespace {

// Listed second among the playback endpoints, so its index there is 1. The records are passed
// whole to the property and test-sound calls to name an endpoint.
constexpr ConfLibDeviceInfo kSpeakers{11, 12, 0, 1};
constexpr ConfLibDeviceInfo kMicrophone{21, 2, 0, 1};

// The call forms of the headset: five 1024-byte buffers, values and parameters as pointer lists.
class AudioConfigLibraryTest : public ::testing::Test {
protected:
  // The order matters: the module can be loaded only while the library is installed, and the
  // endpoints must be set before a test calls CreateDeviceList, which takes a snapshot of them.
  AudioConfigLibraryTest() {
    InstallAudioConfigLibrary();
    auto& lib = AudioConfigLibrary::Instance();
    EXPECT_TRUE(lib.SetEndpoints(kConfLibRender, {{{5, 7, 0, 1}, L"0,0,0,0,0,0,0"}, {kSpeakers, L"1,2,3,4,5,6,7"}}));
    EXPECT_TRUE(lib.SetEndpoints(kConfLibCapture, {{kMicrophone, L"131072,0,0,0,0,0,0"}}));
    m_module = LoadLibraryExW(L"/opt/corvane/SDK/x86/vista/osConfLib.dll", nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    // If loading fails the function pointers stay null; the entry-point test is the one that
    // asserts on the module.
    if (m_module != nullptr) {
      m_init = reinterpret_cast<ConfLibInitProc>(GetProcAddress(m_module, "ConfLibInit"));
      m_createList = reinterpret_cast<ConfLibInitProc>(GetProcAddress(m_module, "CreateDeviceList"));
      m_count = reinterpret_cast<GetDeviceCountProc>(GetProcAddress(m_module, "GetDeviceCount"));
      m_byId = reinterpret_cast<GetDeviceByIdProc>(GetProcAddress(m_module, "GetDeviceById"));
      m_property = reinterpret_cast<PropertyControlProc>(GetProcAddress(m_module, "PropertyControl"));
    }
  }
  ~AudioConfigLibraryTest() override {
    if (m_module != nullptr) FreeLibrary(m_module);
    UninstallAudioConfigLibrary();
  }

  // Listing is refused until initialisation has succeeded. A failed ASSERT leaves just this
  // helper, not the test that called it.
  void Start() {
    ASSERT_EQ(m_init(), kConfLibOk);
    ASSERT_EQ(m_createList(), kConfLibOk);
  }

  // Performs a read with the set flag 0 and returns the library's result code; text may be null
  // when the code is all that matters. A channel is passed through a one-element parameter list,
  // and without one the list itself is null.
  std::int32_t Read(const ConfLibDeviceInfo& device, const wchar_t* name, std::wstring* text,
                    std::optional<std::int32_t> channel = std::nullopt) {
    // Clearing first keeps text from an earlier call out of the result: if this read writes
    // nothing, the string comes back empty.
    std::memset(m_buffers, 0, sizeof(m_buffers));
    void* values[] = {m_buffers[2], m_buffers[3]};
    void* parameters[] = {m_buffers[3]};
    if (channel) std::memcpy(m_buffers[3], &*channel, sizeof(*channel));
    std::int32_t result = m_property(device, name, values, channel ? parameters : nullptr, 0);
    if (text) *text = reinterpret_cast<const wchar_t*>(m_buffers[2]);
    return result;
  }

  // The value travels as raw bytes with no type attached, so T has to be the type the property
  // expects. That is why callers spell out std::int32_t for settings and use float literals for
  // volumes.
  template <typename T>
  std::int32_t Write(const ConfLibDeviceInfo& device, const wchar_t* name, T value,
                     std::optional<std::int32_t> channel = std::nullopt) {
    std::memset(m_buffers, 0, sizeof(m_buffers));
    std::memcpy(m_buffers[0], &value, sizeof(value));
    void* values[] = {m_buffers[0], m_buffers[1]};
    void* parameters[] = {m_buffers[1]};
    if (channel) std::memcpy(m_buffers[1], &*channel, sizeof(*channel));
    return m_property(device, name, values, channel ? parameters : nullptr, 1);
  }

  HMODULE m_module = nullptr;
  ConfLibInitProc m_init = nullptr;
  ConfLibInitProc m_createList = nullptr;
  GetDeviceCountProc m_count = nullptr;
  GetDeviceByIdProc m_byId = nullptr;
  PropertyControlProc m_property = nullptr;
  // Byte arrays have no alignment of their own, but the buffers are read as wide characters and
  // hold integers and floats, so it is requested here.
  alignas(8) std::uint8_t m_buffers[5][kConfLibValueBufferBytes]{};
};

TEST_F(AudioConfigLibraryTest, EntryPointsResolveByName) {
  ASSERT_NE(m_module, nullptr);
  for (const char* name : {"ConfLibInit", "GetDeviceById", "PropertyControl", "RegisterCallbackFunction",
                           "GetDeviceCount", "CreateDeviceList", "ConfLibUnInit", "ShowAsioPanel", "PlayTestSound",
                           "StopTestSound", "CloseTestSound"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(GetProcAddress(m_module, name), nullptr);
  }
  // Uninstalling makes a new load fail even though this test still holds the module. The
  // destructor uninstalls a second time, so repeated calls have to be accepted.
  UninstallAudioConfigLibrary();
  EXPECT_EQ(LoadLibraryExW(L"/opt/corvane/SDK/x86/xp/osConfLib.dll", nullptr, LOAD_WITH_ALTERED_SEARCH_PATH), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST_F(AudioConfigLibraryTest, DeviceListIsTheSnapshotOfCreateDeviceList) {
  std::int32_t count = 0;
  // The three stages differ: before initialisation the call fails, after it the call succeeds with
  // a count of 0, and after CreateDeviceList the count is 2.
  EXPECT_EQ(m_count(kConfLibRender, &count), kConfLibNotInitialised);  // before ConfLibInit
  EXPECT_EQ(count, 0);
  ASSERT_EQ(m_init(), kConfLibOk);
  EXPECT_EQ(m_count(kConfLibRender, &count), kConfLibOk);
  EXPECT_EQ(count, 0);  // no list yet
  ASSERT_EQ(m_createList(), kConfLibOk);
  EXPECT_EQ(m_count(kConfLibRender, &count), kConfLibOk);
  EXPECT_EQ(count, 2);
  ConfLibDeviceInfo info;
  ASSERT_EQ(m_byId(kConfLibRender, 1, &info), kConfLibOk);
  EXPECT_EQ(info, kSpeakers);
  ASSERT_EQ(m_byId(kConfLibCapture, 0, &info), kConfLibOk);
  EXPECT_EQ(info, kMicrophone);

  // Reset so that the last check of this test can show that none of the failing calls wrote to the
  // record.
  info = {};
  EXPECT_EQ(m_byId(kConfLibRender, 2, &info), kConfLibNoDevice);
  EXPECT_EQ(m_byId(kConfLibRender, -1, &info), kConfLibNoDevice);
  // A flow that is neither playback nor capture is a bad argument, whereas a valid flow with an
  // index outside the list, such as 2 or -1 here, means no device.
  EXPECT_EQ(m_byId(2, 0, &info), kConfLibBadArgument);
  EXPECT_EQ(m_byId(kConfLibRender, 0, nullptr), kConfLibBadArgument);
  EXPECT_EQ(m_count(kConfLibCapture, nullptr), kConfLibBadArgument);
  EXPECT_EQ(info, ConfLibDeviceInfo{});
}

TEST_F(AudioConfigLibraryTest, InitCanFail) {
  // The chosen code is returned unchanged and the library stays uninitialised, which is why
  // listing is then refused.
  AudioConfigLibrary::Instance().SetInitResult(5);
  EXPECT_EQ(m_init(), 5);
  EXPECT_EQ(m_createList(), kConfLibNotInitialised);
  EXPECT_FALSE(AudioConfigLibrary::Instance().IsInitialised());
}

TEST_F(AudioConfigLibraryTest, PropertiesStartUnsetAndKeepWhatIsWritten) {
  Start();
  std::wstring text;
  // An unset property has its own result code, so it cannot be mistaken for one that was set to 0.
  EXPECT_EQ(Read(kSpeakers, L"EQ_Slider3", &text), kConfLibNoValue);
  ASSERT_EQ(Write(kSpeakers, L"EQ_Slider3", std::int32_t{-11}), kConfLibOk);
  ASSERT_EQ(Read(kSpeakers, L"EQ_Slider3", &text), kConfLibOk);
  EXPECT_EQ(text, L"-11");
  // Each endpoint has its own values.
  EXPECT_EQ(Read({5, 7, 0, 1}, L"EQ_Slider3", &text), kConfLibNoValue);

  ASSERT_EQ(Read(kMicrophone, L"GetSupportFeature", &text), kConfLibOk);
  // This text is the one given to SetEndpoints for the microphone; it is not a stored property.
  EXPECT_EQ(text, L"131072,0,0,0,0,0,0");
  ASSERT_EQ(Read(kMicrophone, L"GetMaxVol", &text), kConfLibOk);
  EXPECT_EQ(text, L"30");
}

TEST_F(AudioConfigLibraryTest, VolumesAreFloatsPerChannel) {
  Start();
  ASSERT_EQ(Write(kMicrophone, L"VolumeScalarControl", 0.37f, -1), kConfLibOk);
  std::wstring text;
  ASSERT_EQ(Read(kMicrophone, L"VolumeScalarControl", &text, -1), kConfLibOk);
  // The float comes back as its short decimal form, without the digits that widening 0.37f to
  // double would add.
  EXPECT_EQ(text, L"0.37");
  ASSERT_EQ(Read(kMicrophone, L"VolumeScalarControl", &text, 1), kConfLibOk);  // -1 sets every channel
  EXPECT_EQ(text, L"0.37");
  // The dB volume follows its scalar: -12 + 0.37 * 42.
  ASSERT_EQ(Read(kMicrophone, L"VolumeControl", &text, -1), kConfLibOk);
  // The product is 15.54, so the volume is 3.54. The text is parsed and compared with a tolerance
  // because the scalar was stored from a float.
  EXPECT_NEAR(std::wcstod(text.c_str(), nullptr), 3.54, 0.001);

  ASSERT_EQ(Write(kMicrophone, L"AAVolumeScalarControl", 0.5f, 0), kConfLibOk);
  EXPECT_EQ(Read(kMicrophone, L"AAVolumeScalarControl", &text, 1), kConfLibNoValue);  // only channel 0 was set
  ASSERT_EQ(Read(kMicrophone, L"AAVolumeScalarControl", &text, -1), kConfLibOk);  // all channels: the first one's
  EXPECT_EQ(text, L"0.5");
  // Sets the value behind the exported functions, as a change from elsewhere would, and the next
  // read must show it.
  ASSERT_TRUE(AudioConfigLibrary::Instance().SetProperty(kMicrophone, L"VolumeScalarControl", -1, 0.555));
  ASSERT_EQ(Read(kMicrophone, L"VolumeScalarControl", &text, -1), kConfLibOk);
  EXPECT_EQ(text, L"0.555");
}

TEST_F(AudioConfigLibraryTest, BadCallsFail) {
  Start();
  // Proves that the property works when a slot is given, so the row below that leaves the slot out
  // fails for that reason alone.
  ASSERT_EQ(Write(kSpeakers, L"VirtualSurroundEffectControl", std::int32_t{0}, 4), kConfLibOk);  // block slot 4
  void* values[] = {m_buffers[0]};
  void* nullValue[] = {nullptr};
  void* nullParameter[] = {nullptr};
  // One character over the limit, the shortest name that must be refused.
  const std::wstring longName(AudioConfigLibrary::kMaxNameLength + 1, L'A');
  // Each row describes one PropertyControl call and the code it must return. The rows go to the
  // function pointer directly, since Read and Write cannot pass null lists or a set flag other
  // than 0 and 1.
  struct Row {
    const char* name;
    ConfLibDeviceInfo device;
    const wchar_t* property;
    void** values;
    void** parameters;
    std::int32_t set;
    std::int32_t result;
  } rows[] = {
      {"null name", kSpeakers, nullptr, values, nullptr, 0, kConfLibBadArgument},
      {"null values", kSpeakers, L"Enable_EQ_GFX", nullptr, nullptr, 0, kConfLibBadArgument},
      {"null first value", kSpeakers, L"Enable_EQ_GFX", nullValue, nullptr, 0, kConfLibBadArgument},
      {"set flag 2", kSpeakers, L"Enable_EQ_GFX", values, nullptr, 2, kConfLibBadArgument},
      {"name too long", kSpeakers, longName.c_str(), values, nullptr, 0, kConfLibBadArgument},
      {"unknown property", kSpeakers, L"EQ_Slider11", values, nullptr, 0, kConfLibUnknownProperty},
      {"names are exact", kSpeakers, L"enable_eq_gfx", values, nullptr, 0, kConfLibUnknownProperty},
      {"zero device record", ConfLibDeviceInfo{}, L"Enable_EQ_GFX", values, nullptr, 0, kConfLibNoDevice},
      {"capture property on playback", kSpeakers, L"MuteControl", values, nullptr, 0, kConfLibNoDevice},
      {"null parameter", kMicrophone, L"VolumeControl", values, nullParameter, 0, kConfLibBadArgument},
      {"surround without its block", kSpeakers, L"VirtualSurroundEffectControl", values, nullptr, 0,
       kConfLibBadArgument},
      {"write to a constant", kMicrophone, L"GetMaxVol", values, nullptr, 1, kConfLibUnsupported},
      {"write to the feature list", kMicrophone, L"GetSupportFeature", values, nullptr, 1, kConfLibUnsupported},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(m_property(row.device, row.property, row.values, row.parameters, row.set), row.result);
  }
  EXPECT_EQ(Read(kMicrophone, L"VolumeControl", nullptr, 2), kConfLibBadArgument);  // no channel 2
  // Slot 4 was accepted above, so it is the number 16 that is refused here.
  EXPECT_EQ(Write(kSpeakers, L"VirtualSurroundEffectControl", std::int32_t{0}, 16), kConfLibBadArgument);
  EXPECT_EQ(Write(kMicrophone, L"MagicVoice_Selection", std::int32_t{4}), kConfLibOutOfRange);
  EXPECT_EQ(Write(kSpeakers, L"EQ_Slider1", std::int32_t{25}), kConfLibOutOfRange);
  EXPECT_EQ(Write(kMicrophone, L"VolumeScalarControl", -0.01f, -1), kConfLibOutOfRange);  // a missing slider's -1
  // NaN compares false with both ends of a range, so a check written as "below minimum or above
  // maximum" would let it through.
  EXPECT_EQ(Write(kMicrophone, L"VolumeScalarControl", std::numeric_limits<float>::quiet_NaN(), -1),
            kConfLibOutOfRange);
  // The refused writes must leave no trace: the property is still unset.
  EXPECT_FALSE(AudioConfigLibrary::Instance().Property(kMicrophone, L"VolumeScalarControl", -1));
}

TEST_F(AudioConfigLibraryTest, FailingPropertiesAndTheWriteListener) {
  Start();
  std::vector<std::wstring> written;
  // The lambda stores into a local vector by reference and turns the value into an integer, so a
  // switch set to 1 is recorded as name=1.
  AudioConfigLibrary::Instance().SetWriteListener(
      [&](const ConfLibDeviceInfo& device, const std::wstring& name, std::int32_t, double value) {
        EXPECT_EQ(device, kMicrophone);
        written.push_back(name + L"=" + std::to_wstring(static_cast<int>(value)));
      });
  // Failures are injected per property and per direction: this one refuses writes, the later one
  // refuses reads of a value that was written successfully.
  AudioConfigLibrary::Instance().SetFailing(L"MuteControl", AudioConfigLibrary::Failing::Writes);
  EXPECT_EQ(Write(kMicrophone, L"MuteControl", std::int32_t{1}), kConfLibFailed);
  EXPECT_EQ(Write(kMicrophone, L"Enable_MAGICVOICE", std::int32_t{1}), kConfLibOk);
  AudioConfigLibrary::Instance().SetFailing(L"Enable_MAGICVOICE", AudioConfigLibrary::Failing::Reads);
  EXPECT_EQ(Read(kMicrophone, L"Enable_MAGICVOICE", nullptr), kConfLibFailed);
  AudioConfigLibrary::Instance().SetFailing(L"Enable_MAGICVOICE", AudioConfigLibrary::Failing::Nothing);
  std::wstring text;
  EXPECT_EQ(Read(kMicrophone, L"Enable_MAGICVOICE", &text), kConfLibOk);
  EXPECT_EQ(text, L"1");
  // The refused MuteControl write is missing here, so the listener hears of successful writes
  // only.
  EXPECT_EQ(written, (std::vector<std::wstring>{L"Enable_MAGICVOICE=1"}));
  std::vector<AudioConfigLibrary::PropertyCall> calls = AudioConfigLibrary::Instance().PropertyCalls();
  // Two writes and two reads were made. The call record keeps failed calls as well, unlike the
  // listener.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].name, L"MuteControl");
  EXPECT_EQ(calls[0].result, kConfLibFailed);
}

TEST_F(AudioConfigLibraryTest, CallbackAndTestSounds) {
  Start();
  auto registerCallback =
      reinterpret_cast<RegisterCallbackFunctionProc>(GetProcAddress(m_module, "RegisterCallbackFunction"));
  auto play = reinterpret_cast<TestSoundProc>(GetProcAddress(m_module, "PlayTestSound"));
  auto stop = reinterpret_cast<TestSoundProc>(GetProcAddress(m_module, "StopTestSound"));
  auto asio = reinterpret_cast<ConfLibInitProc>(GetProcAddress(m_module, "ShowAsioPanel"));
  // The callback is a plain function pointer, so the lambda cannot capture and gets its target
  // through the context pointer. Static storage keeps that address valid after the test body ends,
  // while the callback may still be registered.
  static std::int32_t s_flow = -1;
  ASSERT_EQ(registerCallback([](void* context, std::int32_t flow) { *static_cast<std::int32_t*>(context) = flow; },
                             &s_flow),
            kConfLibOk);
  AudioConfigLibrary::Instance().NotifyDeviceChange(kConfLibCapture);
  EXPECT_EQ(s_flow, kConfLibCapture);
  EXPECT_EQ(play(kSpeakers), kConfLibOk);
  EXPECT_TRUE(AudioConfigLibrary::Instance().IsPlayingTestSound(kSpeakers));
  EXPECT_EQ(stop(kSpeakers), kConfLibOk);
  EXPECT_FALSE(AudioConfigLibrary::Instance().IsPlayingTestSound(kSpeakers));
  // Test sounds are for playback endpoints; a capture record is treated as no device.
  EXPECT_EQ(play(kMicrophone), kConfLibNoDevice);
  EXPECT_EQ(asio(), kConfLibUnsupported);
}

TEST_F(AudioConfigLibraryTest, EndpointConfigurationIsChecked) {
  auto& lib = AudioConfigLibrary::Instance();
  EXPECT_FALSE(lib.SetEndpoints(3, {}));
  EXPECT_FALSE(lib.SetEndpoints(kConfLibRender, std::vector<AudioConfigLibrary::Endpoint>(AudioConfigLibrary::kMaxEndpoints + 1)));
  // The text would fill the whole value buffer and leave no room for its terminator, so it could
  // not be returned by a read.
  EXPECT_FALSE(lib.SetEndpoints(kConfLibRender, {{kSpeakers, std::wstring(kConfLibValueBufferBytes / sizeof(wchar_t), L'1')}}));
  // The direct setter applies the same rules as the exported function: constants cannot be
  // written, and values outside the property's range are refused.
  EXPECT_FALSE(lib.SetProperty(kMicrophone, L"GetMaxVol", -1, 1));
  EXPECT_FALSE(lib.SetProperty(kMicrophone, L"MuteControl", -1, 2));
}

}  // namespace
}  // namespace corvane::peers
