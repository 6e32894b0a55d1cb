#pragma once
// What the update check's copy of the update-device list depends on, in a form its worker can
// read without the UI thread: the open state of each device-bar entry's command channel and a
// count of installs. The application's installed version is read once and again after an
// install, not at every rebuild of the list.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

class CHidCommandChannel;
class CUpdateClient;

class UpdateListWatch {
public:
  // UI thread: the command channels of the device-bar entries, in bar order.
  void Watch(std::vector<const CHidCommandChannel*> channels);
  // Any thread: changes whenever a watched channel opens or closes and after each install.
  std::uint64_t Stamp() const;
  // UI thread: an installer was started; versions may have changed.
  void NoteInstall();
  // UI thread: the installed application version, read at the first call and after an install.
  std::int32_t InstalledVersion(CUpdateClient& client);

private:
  mutable std::mutex m_mutex;
  std::vector<const CHidCommandChannel*> m_channels;  // guarded by m_mutex
  std::atomic<std::uint32_t> m_installs{0};
  // UI thread only.
  std::optional<std::int32_t> m_installedVersion;
  std::uint32_t m_readAtInstall = 0;
};
