/*
 * Plays a firmware updater that reads its own program file as the image and writes it in blocks to
 * a device object. Install ties a program name to a device; a started program enters Run, which
 * looks the device up by that name, lets Update do the reading and writing, logs the outcome and
 * broadcasts the result. The device map and run log share one mutex, which is not held while the
 * device is being written.
 */
#include "platform/peers/FirmwareUpdater.h"

#include "platform/os/Broadcast.h"
#include "platform/os/CaseFold.h"
#include "platform/os/Clock.h"
#include "platform/os/ProgramRegistry.h"
#include "platform/os/RegisteredMessages.h"
#include "platform/os/TextConvert.h"

#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::peers {
namespace {

constexpr wchar_t kProgressMessageName[] = L"{4695579F-999A-41d4-9FAF-EFFCE93EBF15}";

// Makes the map key, so a full path finds what was wired under a bare name: "dir/Tessel.exe" and
// "tessel.EXE" give the same key.
std::wstring FinalName(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"/\\");
  return os::FoldCase(slash == std::wstring::npos ? path : path.substr(slash + 1));
}

void Report(WPARAM what, LPARAM value) {
  DWORD recipients = BSM_APPLICATIONS;
  (void)BroadcastSystemMessageW(BSF_POSTMESSAGE, &recipients, RegisterWindowMessageW(kProgressMessageName), what, value);
}

// The whole image, or nothing: a link, a folder, an empty or oversized file is not an image.
std::optional<std::vector<std::uint8_t>> ReadImage(const std::wstring& file) {
  // O_NOFOLLOW makes the open fail when the last path component is a link.
  const int fd = ::open(os::WideToUtf8(file).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::vector<std::uint8_t>> image;
  // The checks use the open descriptor, so they describe the very file that is read below even if
  // the path is replaced meanwhile.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
      static_cast<std::uint64_t>(st.st_size) <= FirmwareUpdater::kMaxImageBytes) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      // An error or an early end, as when the file shrinks, leaves got short, and the partial
      // image is discarded.
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got == bytes.size()) image = std::move(bytes);
  }
  ::close(fd);
  return image;
}

}  // namespace

FirmwareUpdater& FirmwareUpdater::Instance() {
  static auto* updater = new FirmwareUpdater();  // never destroyed: a started updater may outlive main
  return *updater;
}

Status FirmwareUpdater::Install(const std::wstring& downloadName, std::shared_ptr<FirmwareDevice> device) {
  // Frees the name first, so that wiring it again can register it anew.
  os::ProgramRegistry::Unregister(downloadName);
  TRY(os::ProgramRegistry::Register(downloadName, [](const std::vector<std::wstring>& arguments, const std::wstring&) {
    return FirmwareUpdater::Instance().Run(arguments);
  }));
  std::lock_guard lock(m_mutex);
  m_devices[FinalName(downloadName)] = std::move(device);
  return Status::Ok();
}

void FirmwareUpdater::Uninstall(const std::wstring& downloadName) {
  os::ProgramRegistry::Unregister(downloadName);
  std::lock_guard lock(m_mutex);
  m_devices.erase(FinalName(downloadName));
}

std::vector<FirmwareUpdater::RunRecord> FirmwareUpdater::Runs() const {
  std::lock_guard lock(m_mutex);
  return m_runs;
}

std::shared_ptr<FirmwareDevice> FirmwareUpdater::DeviceFor(const std::wstring& program) const {
  std::lock_guard lock(m_mutex);
  auto found = m_devices.find(FinalName(program));
  // An unknown name gives null, which Update turns into kExitUnusable.
  return found != m_devices.end() ? found->second : nullptr;
}

DWORD FirmwareUpdater::Run(const std::vector<std::wstring>& arguments) {
  RunRecord record;
  record.program = arguments.empty() ? std::wstring() : arguments[0];
  // Held for the run: an uninstall meanwhile does not take the device from under it.
  std::shared_ptr<FirmwareDevice> device = DeviceFor(record.program);
  record.exitCode = Update(record.program, device.get(), record);
  // Kept aside because the record is moved into the log before the report is sent.
  const DWORD exitCode = record.exitCode;
  {
    // Logged before the result goes out: whoever hears it finds the run.
    std::lock_guard lock(m_mutex);
    if (m_runs.size() == kRunLogLength) m_runs.erase(m_runs.begin());
    m_runs.push_back(std::move(record));
  }
  // Success is exit code 0 but message 1, so it is translated; failures 2 and 3 have the same
  // number in both.
  Report(exitCode == kExitOk ? kReportDone : exitCode, 0);
  return exitCode;
}

DWORD FirmwareUpdater::Update(const std::wstring& file, FirmwareDevice* device, RunRecord& record) {
  std::optional<std::vector<std::uint8_t>> image = ReadImage(file);
  if (!image || device == nullptr || !device->Present()) return kExitUnusable;
  // An image smaller than 20 bytes gets one block per byte. ReadImage refuses empty files, so
  // blocks is at least 1 and the division below is valid.
  const std::size_t blocks = std::min(kMaxBlocks, image->size());
  const std::size_t blockSize = image->size() / blocks;
  for (std::size_t i = 0; i < blocks; ++i) {
    const std::size_t begin = i * blockSize;
    // The last block takes the remainder. For 45 bytes blockSize is 2: blocks 0 to 18 carry 38
    // bytes and block 19 the other 7.
    const std::size_t size = i + 1 == blocks ? image->size() - begin : blockSize;
    if (!device->WriteBlock(i, blocks, std::span(*image).subspan(begin, size))) return kExitDeviceLost;
    // Integer division rounds down, yet the last block gives exactly 100: seven blocks report 14,
    // 28, 42, 57, 71, 85 and 100.
    const int percent = static_cast<int>((i + 1) * 100 / blocks);
    record.progress.push_back(percent);
    Report(kReportProgress, percent);
    Sleep(kBlockPauseMs);
  }
  device->Finish();
  return kExitOk;
}

}  // namespace corvane::peers
