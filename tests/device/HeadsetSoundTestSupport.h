#pragma once
// A headset page built from the program's own editor layouts, on the chip library's stand-in
// with the simulated headset's two endpoints, and the property calls it made as plain rows.

#include "device/AudioConfLib.h"
#include "device/CLumoraHS6533Device.h"
#include "editors/CMagicControlUI.h"
#include "editors/CVoice6533ControlUI.h"
#include "platform/peers/AudioConfigLibrary.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/COptionUI.h"
#include "platform/ui/CSliderUI.h"
#include "platform/ui/IDialogBuilderCallback.h"
#include "platform/ui/UiTestDriver.h"
#include "sim/SimHeadset.h"
#include "tests/device/DeviceClassTestSupport.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cwchar>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace headset_test {

using corvane::peers::AudioConfigLibrary;
using corvane::sim::SimHeadset;

// The using-declarations make three inherited members public so that tests can reach them. No
// state or override is added, so the page behaves as its base class does.
class HeadsetPage : public CLumoraHS6533Device {
public:
  using CLumoraHS6533Device::eqBands;
  using CLumoraHS6533Device::profileData;
  using CLumoraHS6533Device::systemSetStages;
};

// A file that cannot be opened gives an empty string, not an error, so a wrong name shows up only
// later, when the text is used.
inline std::string SourceFile(const std::string& name) {
  std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A layout file of the skin without its XML declaration (the layouts are ASCII).
inline std::wstring Layout(const char* file) {
  // The text is placed inside PageSkin's own elements, where an XML declaration is not allowed. A
  // file without one is kept whole.
  std::string body = SourceFile(std::string("skin/XML/CustomControlXML/") + file);
  if (const std::size_t end = body.find("?>"); end != std::string::npos) body.erase(0, end + 2);
  return std::wstring(body.begin(), body.end());
}

// Without the editor controls the two editors still exist, but each holds only an empty layout, so
// lookups of their inner controls find nothing.
inline std::wstring PageSkin(bool withEditorControls = true) {
  const std::wstring voice = withEditorControls ? Layout("Voice6533Control.xml") : L"<VerticalLayout/>";
  const std::wstring magic = withEditorControls ? Layout("MagicControl.xml") : L"<VerticalLayout/>";
  return L"<Window size=\"900,500\"><LumoraHS6533Device name=\"hs\">"
         L"<Voice6533Control name=\"Voice6533ControlItem\" width=\"600\">" + voice +
         L"</Voice6533Control><MagicControl name=\"MagicControlItem\">" + magic +
         L"</MagicControl></LumoraHS6533Device></Window>";
}

// Handles the three tags that PageSkin writes itself and returns null for others. The device tag
// has to give a HeadsetPage, because Build casts the control it finds to that type without a
// check.
class PageCallback : public IDialogBuilderCallback {
public:
  CControlUI* CreateControl(LPCTSTR tag) override {
    if (std::wcscmp(tag, L"LumoraHS6533Device") == 0) return new HeadsetPage();
    if (std::wcscmp(tag, L"Voice6533Control") == 0) return CVoice6533ControlUI::CreateControl();
    if (std::wcscmp(tag, L"MagicControl") == 0) return CMagicControlUI::CreateControl();
    return nullptr;
  }
};

// One property call: 'P' playback, 'C' capture, '?' another device.
struct Call {
  char device;
  std::wstring name;
  bool set;
  std::int32_t channel;
  double value;
  bool operator==(const Call&) const = default;
};

// Lets GoogleTest print a failed comparison readably: W('P', L"X", 3) appears as "P X = 3 ch -1".
// Names are narrowed character by character, which suits ASCII only.
inline std::ostream& operator<<(std::ostream& out, const Call& c) {
  return out << c.device << ' ' << std::string(c.name.begin(), c.name.end()) << (c.set ? " = " : " ? ") << c.value
             << " ch " << c.channel;
}

inline char DeviceOf(const corvane::peers::ConfLibDeviceInfo& info) {
  if (info == SimHeadset::kPlaybackEndpoint) return 'P';
  if (info == SimHeadset::kCaptureEndpoint) return 'C';
  return '?';
}

// Writes as (device, name, channel, value); reads as value 0 unless read back.
inline Call W(char device, const wchar_t* name, double value, std::int32_t channel = -1) {
  // Value comes before channel here so that the channel can be left out; Call stores them the
  // other way round.
  return {device, name, true, channel, value};
}

class HeadsetSoundTest : public ::testing::Test {
protected:
  void SetUp() override {
    folders.WriteDefaultFile("TestDevice.Json", SourceFile("DefaultData/HD.Json"));
    corvane::peers::InstallAudioConfigLibrary();
    // Reset here and again in TearDown, so that no test starts with a library binding left by
    // another.
    ResetConfLibBinding();
    SimHeadset::OfferAudioEndpoints(true);
    corvane::ui::MessageBoxSeam::Clear();
    corvane::ui::MessageBoxSeam::Answer(1);
  }
  void TearDown() override {
    corvane::ui::MessageBoxSeam::StopAnswering();
    ResetConfLibBinding();
    corvane::peers::UninstallAudioConfigLibrary();
  }
  // Builds the page and runs what the program runs at page build and at open (without the
  // light thread).
  void Build(bool withEditorControls = true) {
    // A failed ASSERT leaves only this function, not the calling test, so hs can still be null
    // after Build returns.
    ASSERT_TRUE(ui.BuildSkin(PageSkin(withEditorControls), SIZE{900, 500}, &callback));
    hs = static_cast<HeadsetPage*>(ui.Find(L"hs"));
    ASSERT_NE(hs, nullptr);
    // The names have to be set before Open loads the profile. The stem "profile" is also the file
    // that Profile() reads back.
    hs->SetDeviceFolder(L"TestDevice");
    hs->SetProfileFileStem(L"profile");
    hs->SetConfigFileStem(L"qorix_light");
    hs->InitDeviceControls();
    Open();
  }
  // Can be called again after Build to replay an open on the same page, for example once the
  // profile file has been removed.
  void Open() {
    ASSERT_EQ(hs->LoadProfile(), 1);
    hs->ReadVolumeLevels(0);
    hs->ApplyProfileState();
  }
  CVoice6533ControlUI& Voice() { return *hs->GetVoiceControl(); }
  CMagicControlUI& Magic() { return *hs->GetMagicControl(); }
  void SetSlider(const wchar_t* name, int value) {
    // The name must exist in the skin, since neither lookup is checked for null.
    static_cast<CSliderUI*>(ui.Find(name)->GetInterface(L"Slider"))->SetValue(value);
  }
  void SetOption(const wchar_t* name, bool on) {
    static_cast<COptionUI*>(ui.Find(name)->GetInterface(L"Option"))->Selected(on, false);
  }
  bool OptionOn(const wchar_t* name) {
    return static_cast<COptionUI*>(ui.Find(name)->GetInterface(L"Option"))->IsSelected();
  }
  void Mark() { m_mark = AudioConfigLibrary::Instance().PropertyCalls().size(); }
  // Returns the part of the library's log after the mark. The log is not cleared, so repeated
  // calls see the same rows plus newer ones.
  std::vector<Call> CallsSinceMark(bool writesOnly = false) {
    std::vector<Call> out;
    const auto calls = AudioConfigLibrary::Instance().PropertyCalls();
    for (std::size_t i = m_mark; i < calls.size(); ++i) {
      const auto& c = calls[i];
      if (writesOnly && !c.set) continue;
      // A read gets the value 0, so expected rows do not depend on what the log holds for it.
      out.push_back({DeviceOf(c.device), c.name, c.set, c.channel, c.set ? c.value : 0.0});
    }
    return out;
  }
  bool ProfileExists() { return std::filesystem::exists(ProfileFile()); }
  std::filesystem::path ProfileFile() {
    return std::filesystem::path(corvane::os::WideToUtf8(hs->GetProfilePath().Str()));
  }
  void RemoveProfileFile() { std::filesystem::remove(ProfileFile()); }
  // Reads the saved file afresh on each call and returns only the first device's entry.
  Json::Value Profile() {
    Json::Value root;
    EXPECT_TRUE(Json::Reader().parse(folders.ReadUserFile("profile.Json"), root));
    return root["Device"][0];
  }
  std::vector<int> Bands(const Json::Value& list) {
    std::vector<int> out;
    for (const Json::Value& band : list) out.push_back(band["value"].asInt());
    return out;
  }

  device_test::DeviceFolders folders;
  PageCallback callback;
  corvane::ui::UiTestDriver ui;
  HeadsetPage* hs = nullptr;

private:
  // Starts at 0, so without a Mark the whole log is returned.
  std::size_t m_mark = 0;
};

}  // namespace headset_test
