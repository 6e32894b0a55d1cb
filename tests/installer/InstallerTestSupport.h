#pragma once
// A fresh home and program folder for one installer test: the program lives in a temporary
// folder (with the driver packages when asked), the device console is the stand-in, the
// resources are Kestrun's, and nothing points at a real root.

#include "installer/InstallerWinMain.h"
#include "installer/KestrunResources.h"
#include "platform/hid/HidBackend.h"
#include "platform/os/DebugOutputSink.h"
#include "platform/os/ExitProcess.h"
#include "platform/os/ProgramPath.h"
#include "platform/peers/DeviceConsole.h"
#include "tests/platform/os/TempXdgHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace corvane::installer::test {

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class InstallerTest : public ::testing::Test {
protected:
  void SetUp() override {
    ::unsetenv("KESTRUN_ROOT");
    ::unsetenv("KESTRUN_REMOVE");
    std::filesystem::create_directories(ProgramFolder());
    os::ProgramPath::SetFileForTesting((ProgramFolder() / "Kestrun").string());
    InstallKestrunResources();
    peers::InstallDeviceConsole();
    os::DebugOutputSink::Clear();
  }
  void TearDown() override {
    os::SetExitProcessHookForTesting(nullptr);
    SetSimulatedMachine(false);
    peers::UninstallDeviceConsole();
    peers::DeviceConsole::Instance().Reset();
    os::ProgramPath::SetFileForTesting("");
    hid::HidBus::Instance().UnplugAll();
  }

  std::filesystem::path ProgramFolder() const { return m_home.Path("program"); }
  // The two driver packages the device console needs beside the program.
  void AddDriverPackages() {
    WriteFile(ProgramFolder() / "ZQTHid.inf", "[Version]\n");
    WriteFile(ProgramFolder() / "ZQTHidMouFiltr.inf", "[Version]\n");
  }
  const os::test::TempXdgHome& Home() const { return m_home; }

private:
  os::test::TempXdgHome m_home;
};

}  // namespace corvane::installer::test
