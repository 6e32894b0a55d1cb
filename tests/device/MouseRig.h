/*
 * SetUp installs the peers, loads the filter, then connects the mouse, and TearDown takes the rig
 * apart from the device's threads outward. A test edits the in-memory profile, and the user folder
 * sees the edits only through WriteProfile. ReadProfile parses that file into a separate value and
 * leaves the member alone.
 */
#pragma once
// A mouse with everything it talks to: the simulated mouse plugged with its stack under the real
// mouse filter in a kernel machine, the keyboard and HID filter stand-ins, the input library
// stand-ins, its profile in a temporary user folder, its command channel open, on a virtual
// clock that moves while the test thread waits.

#include "device/CLumoraMouseDevice.h"
#include "platform/peers/HidFilterDriver.h"
#include "platform/peers/InputSimulationLibrary.h"
#include "platform/peers/KeyboardFilterDriver.h"
#include "platform/ui/AfxMessageBox.h"
#include "sim/SimMouse.h"
#include "tests/device/DeviceClassTestSupport.h"
#include "tests/device/MouseKernelHost.h"
#include "tests/device/MouseTestSupport.h"

#include <gmock/gmock.h>
#include <json/json.h>

#include <fstream>
#include <sstream>

namespace mouse_test {

class MouseProbe : public device_test::Open<CLumoraMouseDevice> {
public:
  MouseProbe() : Open(6) {}
  using CLumoraMouseDevice::dpiStages;
  using CLumoraMouseDevice::keyControls;
  using CLumoraMouseDevice::macroNames;
  using CLumoraMouseDevice::systemStages;
};

inline Json::Value DefaultMouseProfile() {
  std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/DefaultData/mouse.Json");
  Json::Value root;
  Json::CharReaderBuilder builder;
  // The parse result is ignored: a file that cannot be opened leaves root null, which SetUp's
  // isNull assertion reports.
  std::string errors;
  (void)Json::parseFromStream(builder, in, &root, &errors);
  return root;
}

inline std::string Text(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  return Json::writeString(w, v);
}

// The profile code of an action: type << 16 | param1 << 8 | param2.
inline int Code(int type, int p1, int p2) { return (type << 16) | (p1 << 8) | p2; }

class MouseRig : public ::testing::Test {
protected:
  void SetUp() override {
    corvane::ui::MessageBoxSeam::Answer(1);
    corvane::ui::MessageBoxSeam::Clear();
    corvane::peers::InstallHidFilterDriver();
    corvane::peers::InstallKeyboardFilterDriver();
    ASSERT_TRUE(corvane::peers::InstallInputSimulationLibrary().IsOk());
    ASSERT_TRUE(corvane::peers::InstallCommonFunctionLibrary().IsOk());
    corvane::peers::InputSimulationLibrary::Instance().ClearEvents();
    // The filter loads before Connect, so it is already in place when the mouse is connected.
    if (WithFilter()) {
      ASSERT_TRUE(kernel.Load());
    }
    sim.AttachKernel(kernel.Machine());
    profile = DefaultMouseProfile();
    ASSERT_FALSE(profile.isNull());
    folders.WriteDefaultFile("TestDevice.Json", Text(profile));
    device_test::Connect(sim, mouse);
  }
  // GoogleTest also calls this after a fatal failure in SetUp, so the steps can meet a half-built
  // rig. The worker threads stop before the handles are closed.
  void TearDown() override {
    mouse.StopMacroThread();
    mouse.StopMainKeyThread();
    mouse.StopSecondKeyThread();
    mouse.StopTertiaryKeyThread();
    mouse.StopLightThread();
    mouse.CloseDriverHandles();
    channel_test::CloseChannel(mouse.commandChannel);
    sim.Unplug();
    // Unplugged and detached before the filter unloads; the teardown check comes after both, so it
    // sees the final state.
    sim.AttachKernel(nullptr);
    if (WithFilter()) {
      EXPECT_TRUE(kernel.Unload());
    }
    EXPECT_THAT(KernelHost::TeardownProblems(), ::testing::IsEmpty());
    corvane::peers::UninstallCommonFunctionLibrary();
    corvane::peers::UninstallInputSimulationLibrary();
    corvane::peers::UninstallKeyboardFilterDriver();
    corvane::peers::UninstallHidFilterDriver();
    corvane::ui::MessageBoxSeam::StopAnswering();
  }
  // Called from SetUp and TearDown rather than a constructor, so a derived fixture's override
  // takes effect. It must give the same answer both times.
  virtual bool WithFilter() const { return true; }

  // Takes a value packed by Code, such as Code(1, 2, 3) = 0x010203, and changes only the in-memory
  // profile.
  void SetAssignment(std::size_t key, int code) {
    profile["Device"][0]["KeyList"][static_cast<Json::ArrayIndex>(key)]["Assignment"] = code;
  }
  void WriteProfile() { folders.WriteUserFile("profile.Json", Text(profile)); }
  Json::Value ReadProfile() {
    Json::Value root;
    std::istringstream in(folders.ReadUserFile("profile.Json"));
    Json::CharReaderBuilder builder;
    std::string errors;
    (void)Json::parseFromStream(builder, in, &root, &errors);
    return root;
  }

  // Members are destroyed in reverse order, so the mouse goes before the simulator, the kernel and
  // the clock it runs on.
  device_test::DeviceFolders folders;
  TickingClock clock;
  KernelHost kernel;
  corvane::sim::SimMouse sim;
  MouseProbe mouse;
  Json::Value profile;
};

}  // namespace mouse_test
