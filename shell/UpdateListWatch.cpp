/*
 * Condenses the install count and channel states into one number a worker can compare, and caches
 * the installed version until that count moves.
 */
#include "shell/UpdateListWatch.h"

#include "device/CHidCommandChannel.h"
#include "shell/CUpdateClient.h"

void UpdateListWatch::Watch(std::vector<const CHidCommandChannel*> channels) {
  std::lock_guard lock(m_mutex);
  // The pointers are borrowed: each non-null channel must stay valid until another Watch replaces
  // it, as Stamp calls into it.
  m_channels = std::move(channels);
}

std::uint64_t UpdateListWatch::Stamp() const {
  std::uint64_t stamp = static_cast<std::uint64_t>(m_installs.load(std::memory_order_acquire)) << 32;
  std::lock_guard lock(m_mutex);
  // Two bits a channel: watched, and open; the bar has far fewer than sixteen entries.
  for (std::size_t i = 0; i < m_channels.size() && i < 16; ++i) {
    const CHidCommandChannel* channel = m_channels[i];
    // Channels that are open, closed and null, in that order, give 3 + 4 + 0 = 7.
    const std::uint64_t bits = channel == nullptr ? 0 : channel->IsOpen() ? 3 : 1;
    stamp |= bits << (2 * i);
  }
  return stamp;
}

void UpdateListWatch::NoteInstall() { m_installs.fetch_add(1, std::memory_order_acq_rel); }

std::int32_t UpdateListWatch::InstalledVersion(CUpdateClient& client) {
  const std::uint32_t installs = m_installs.load(std::memory_order_acquire);
  if (!m_installedVersion || m_readAtInstall != installs) {
    m_installedVersion = client.GetInstalledVersion();
    m_readAtInstall = installs;
  }
  return *m_installedVersion;
}
