#pragma once
// Stand-in for the firmware updaters the update service hands out. It is registered as a program
// under a download name ("Tessel.exe") and started with the downloaded file itself, as the real
// updater is. It reads the file (a plain, non-empty file of at most kMaxImageBytes, no link
// followed) and writes it in blocks to the device wired to that name, broadcasting the updater's
// registered message to every window: 4 with the percentage after each block, then 1 when the
// device took the whole image, 2 when the device went away during the writes, 3 when the file
// or the device could not be used. Exit codes are the same numbers (0 for success). Runs on the
// program thread ProgramRegistry gives it; any thread may wire, unwire or inspect it.

#include "platform/os/Result.h"
#include "platform/os/Win32Types.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace corvane::peers {

// The device an updater writes to. Called on the updater's thread without any lock held.
class FirmwareDevice {
public:
  virtual ~FirmwareDevice() = default;
  // False when the device is not there to take the image.
  virtual bool Present() = 0;
  // Block index of count; false when the device went away.
  virtual bool WriteBlock(std::size_t index, std::size_t count, std::span<const std::uint8_t> data) = 0;
  // Every block was written: the new firmware is the device's.
  virtual void Finish() = 0;
};

class FirmwareUpdater {
public:
  static FirmwareUpdater& Instance();

  static constexpr WPARAM kReportDone = 1;
  static constexpr WPARAM kReportDeviceLost = 2;
  static constexpr WPARAM kReportUnusable = 3;
  static constexpr WPARAM kReportProgress = 4;
  static constexpr DWORD kExitOk = 0;
  static constexpr DWORD kExitDeviceLost = 2;
  static constexpr DWORD kExitUnusable = 3;
  static constexpr std::size_t kMaxBlocks = 20;
  static constexpr std::size_t kMaxImageBytes = std::size_t{256} << 20;
  // Between blocks, on the layer's clock: an update takes a moment, as a real one does.
  static constexpr DWORD kBlockPauseMs = 10;
  static constexpr std::size_t kRunLogLength = 64;

  struct RunRecord {
    std::wstring program;  // as started: the downloaded file's path
    std::vector<int> progress;  // the percentages reported, in order
    DWORD exitCode = 0;
  };

  // Registers the updater under a bare download name, wired to device (null: runs fail with 3).
  // A name registered again is wired anew.
  Status Install(const std::wstring& downloadName, std::shared_ptr<FirmwareDevice> device);
  void Uninstall(const std::wstring& downloadName);
  std::vector<RunRecord> Runs() const;

  DWORD Run(const std::vector<std::wstring>& arguments);

private:
  FirmwareUpdater() = default;
  DWORD Update(const std::wstring& file, FirmwareDevice* device, RunRecord& record);
  std::shared_ptr<FirmwareDevice> DeviceFor(const std::wstring& program) const;

  mutable std::mutex m_mutex;
  // Guarded by m_mutex. Shared with runs in flight, which may outlast an uninstall.
  std::map<std::wstring, std::shared_ptr<FirmwareDevice>> m_devices;
  std::vector<RunRecord> m_runs;
};

}  // namespace corvane::peers
