#pragma once
// Stand-in for the device-console tool "devcon.exe". It knows two commands:
//   install <inf> <hardware id>  adds a root device node with that hardware id, driven by the
//                                package, as the tool does for a virtual device;
//   update <inf> <hardware id>   puts the package on every present node with that hardware id.
// The package must be a file of that bare name ending in ".inf" in the working folder. The
// simulated machine hears of each installed node (and adds the nodes that enumerate below it)
// through a callback. Exit codes as the tool's: 0 done, 2 failed, 3 bad command line.
// Runs on the program thread ProgramRegistry gives it; any thread may inspect it.

#include "platform/os/Win32Types.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace corvane::peers {

class DeviceConsole {
public:
  static DeviceConsole& Instance();

  static constexpr DWORD kExitOk = 0;
  static constexpr DWORD kExitFail = 2;
  static constexpr DWORD kExitUsage = 3;
  static constexpr std::size_t kMaxHardwareIdLength = 200;
  static constexpr std::size_t kMaxNodes = 64;
  static constexpr std::size_t kCommandLogLength = 256;

  struct DeviceNode {
    std::wstring hardwareId;
    std::wstring driverPackage;  // the INF file name; empty while no driver is on it
  };
  std::vector<DeviceNode> Nodes() const;
  // A node the machine already has (a device that enumerated by itself).
  bool AddPresentNode(const std::wstring& hardwareId);

  struct Command {
    std::vector<std::wstring> arguments;  // as the tool got them, its own name first
    std::wstring workingFolder;
    DWORD exitCode = 0;
  };
  std::vector<Command> Commands() const;

  // Called after install made a node, outside the tool's lock; may call AddPresentNode.
  using InstallListener = std::function<void(const DeviceNode& node)>;
  void SetInstallListener(InstallListener listener);

  DWORD Run(const std::vector<std::wstring>& arguments, const std::wstring& workingFolder);
  void Reset();

private:
  DeviceConsole() = default;
  DWORD RunCommand(const std::vector<std::wstring>& arguments, const std::wstring& workingFolder);
  DWORD Install(const std::wstring& package, const std::wstring& hardwareId);
  DWORD Update(const std::wstring& package, const std::wstring& hardwareId);

  mutable std::mutex m_mutex;
  // Everything below is guarded by m_mutex.
  std::vector<DeviceNode> m_nodes;
  std::vector<Command> m_commands;
  InstallListener m_listener;
};

// Registers "devcon.exe" with an empty device tree, or removes it.
void InstallDeviceConsole();
void UninstallDeviceConsole();

}  // namespace corvane::peers
