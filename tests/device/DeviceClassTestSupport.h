/*
 * Lets a test drive a device class without real hardware or the user's own files. DeviceFolders
 * redirects the data and program paths for the whole process, so it has to exist before a device
 * looks up its files. Open then fixes the names the device uses, Connect attaches it to a
 * simulated device, and the test sets state through the setters and reads colours with Frame or
 * At.
 */
#pragma once
// Helpers for the device-class tests: a derived class that opens the engine state the device
// classes keep protected, a simulated device with the command channel opened on it, and
// program and user-data folders inside a temporary folder.

#include "device/CLumoraUSBDevice.h"
#include "platform/os/ProgramPath.h"
#include "platform/os/TextConvert.h"
#include "sim/SimHidDevice.h"
#include "tests/device/ChannelTestSupport.h"
#include "tests/device/JsonTestFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace device_test {

// The using lines make inherited protected members public. Members are reached through this->
// because the base depends on the template parameter and plain names would not be looked up there.
template <typename Device>
class Open : public Device {
public:
  // "TestDevice" must match the folder name in DeviceFolders, or the device will not find the
  // files a test writes.
  explicit Open(int leds) {
    this->SetLedCount(leds);
    this->SetDeviceFolder(L"TestDevice");
    this->SetProfileFileStem(L"profile");
    this->SetConfigFileStem(L"qorix_light");
  }
  using Device::commandChannel;
  using Device::ledPositionMap;
  using Device::lightRecord;
  using Device::RunLightMode;
  using Device::IsBuiltInLightMode;
  std::uint8_t& StepCounter() { return this->stepCounter; }
  void SetLevel(int i, std::uint8_t v) { this->levels[static_cast<std::size_t>(i)] = v; }
  void SetRing(int i, std::uint8_t v) { this->ring[static_cast<std::size_t>(i)] = v; }
  // List, count and step change under one lock, so a thread that takes effectLock never sees a
  // count or step left over from the old list.
  void SetSteps(std::vector<LedEffect> steps) {
    CSingleLock lock(&this->effectLock, TRUE);
    this->effectList = std::move(steps);
    this->effectCount = static_cast<std::int32_t>(this->effectList.size());
    this->effectStep = 0;
  }
  // Records are guarded by frameLock, not by the effectLock used for steps.
  void SetRecords(std::vector<LightSetting> records) {
    CSingleLock lock(&this->frameLock, TRUE);
    this->ledRecords = std::move(records);
  }
  std::vector<CDuiString> MacroNames() const { return this->macroNames; }
  std::vector<CDuiString> DefaultLightNames() const { return this->defaultLightNames; }
  std::vector<int> DefaultLightVisible() const { return this->defaultLightVisible; }
  std::vector<CDuiString> CustomLightNames() const { return this->customLightNames; }
  void SetAllLedsForTest(std::uint32_t value) {
    for (int i = 0; i < this->GetLedCount(); ++i) this->SetLedColor(i, value);
  }
  // Reads LED by LED with no lock held across the loop, so the result is one whole frame only
  // while nothing else is drawing.
  std::vector<std::uint32_t> Frame() {
    std::vector<std::uint32_t> frame;
    for (int i = 0; i < this->GetLedCount(); ++i) frame.push_back(this->GetLedColor(i));
    return frame;
  }
};

// Marks the setting valid and defaults direction to 1; fields not set here stay zero.
inline LightSetting Light(std::uint8_t mode, std::uint8_t brightness, std::uint8_t speed, std::uint8_t red = 0,
                          std::uint8_t green = 0, std::uint8_t blue = 0, std::uint8_t multi = 0,
                          std::uint8_t direction = 1) {
  LightSetting s{};
  s.mode = mode;
  s.brightness = brightness;
  s.speed = speed;
  s.direction = direction;
  s.multiColor = multi;
  s.red = red;
  s.green = green;
  s.blue = blue;
  s.valid = 1;
  return s;
}

inline LedColor At(CLumoraUSBDevice& device, int led) { return LedColor::FromPacked(device.GetLedColor(led)); }

// The program folder (with its "DefaultData") and the user-data folder live in one temporary
// folder for the test's lifetime.
class DeviceFolders {
public:
  DeviceFolders() {
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied at once, because the setenv call below may invalidate the pointer getenv returned.
    // The separate flag tells an unset variable from one set to empty text.
    if (old != nullptr) m_oldDataHome = old;
    m_hadDataHome = old != nullptr;
    std::filesystem::create_directories(m_root.Path("program/DefaultData"));
    std::filesystem::create_directories(m_root.Path("data"));
    ::setenv("XDG_DATA_HOME", m_root.Path("data").c_str(), 1);
    corvane::os::ProgramPath::SetFileForTesting(m_root.Path("program/Corvane").string());
  }
  // This body runs before m_root is destroyed, so the process stops pointing at the folder while
  // it still exists.
  ~DeviceFolders() {
    corvane::os::ProgramPath::SetFileForTesting("");
    if (m_hadDataHome) {
      ::setenv("XDG_DATA_HOME", m_oldDataHome.c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
  }
  // A copy would undo the redirection when destroyed, while the other object still needs it.
  DeviceFolders(const DeviceFolders&) = delete;
  DeviceFolders& operator=(const DeviceFolders&) = delete;

  // Files of the device folder "TestDevice" under the user-data folder, and of "DefaultData".
  void WriteUserFile(const std::string& name, const std::string& text) const {
    // The device folder appears only with the first user file; until then a test runs with it
    // missing.
    std::filesystem::create_directories(m_root.Path("data/Q204-1/TestDevice"));
    m_root.Write("data/Q204-1/TestDevice/" + name, text);
  }
  std::string ReadUserFile(const std::string& name) const { return m_root.Read("data/Q204-1/TestDevice/" + name); }
  void WriteDefaultFile(const std::string& name, const std::string& text) const {
    m_root.Write("program/DefaultData/" + name, text);
  }

private:
  corvane::device::test::JsonTestFolder m_root;
  std::string m_oldDataHome;
  bool m_hadDataHome = false;
};

// Plugs the simulated device and opens the device's command channel on it.
template <typename Device>
void Connect(corvane::sim::SimHidDevice& sim, Device& device) {
  // Plugging comes first, since the channel opens the plugged device's command interface. A failed
  // ASSERT leaves only this helper, and the calling test goes on.
  ASSERT_TRUE(sim.Plug().IsOk());
  ASSERT_TRUE(channel_test::OpenChannel(device.commandChannel, sim.PathOf(corvane::sim::InterfaceRole::Command)));
}

}  // namespace device_test
