/*
 * Receives an updater's blocks for a simulated device, counting them without storing their
 * contents. WriteBlock first honours an armed hold, then an armed unplug, and only then checks
 * whether the device is still there. Finish is where the new release number reaches the device.
 */
#include "sim/SimFirmwareTarget.h"

#include "sim/SimHidDevice.h"

#include <chrono>

namespace corvane::sim {

bool SimFirmwareTarget::Present() { return m_device.IsPlugged(); }

void SimFirmwareTarget::HoldBeforeBlock(std::size_t index) {
  std::lock_guard lock(m_holdMutex);
  m_holdAt = static_cast<std::int64_t>(index);
  m_held = false;
}

bool SimFirmwareTarget::WaitUntilHeld(unsigned boundMs) {
  std::unique_lock lock(m_holdMutex);
  return m_holdChanged.wait_for(lock, std::chrono::milliseconds(boundMs), [this] { return m_held; });
}

void SimFirmwareTarget::Release() {
  std::lock_guard lock(m_holdMutex);
  m_holdAt = -1;
  m_holdChanged.notify_all();
}

bool SimFirmwareTarget::WriteBlock(std::size_t index, std::size_t, std::span<const std::uint8_t> data) {
  {
    std::unique_lock lock(m_holdMutex);
    if (m_holdAt == static_cast<std::int64_t>(index)) {
      m_held = true;
      m_holdChanged.notify_all();
      (void)m_holdChanged.wait_for(lock, std::chrono::milliseconds(kHoldBoundMs), [this] { return m_holdAt < 0; });
      // Disarms the hold after a timeout too, so it stops one block only.
      m_holdAt = -1;
      m_held = false;
    }
  }
  std::int64_t armed = static_cast<std::int64_t>(index);
  // The exchange succeeds only if this index is armed and resets it to -1 in the same step, so one
  // arming unplugs once.
  if (m_unplugAt.compare_exchange_strong(armed, -1)) m_device.Unplug();
  // Checked after the hold and the unplug, so a device lost during either fails this very block.
  if (!m_device.IsPlugged() || data.empty()) return false;
  m_blocksWritten.fetch_add(1);
  return true;
}

void SimFirmwareTarget::Finish() {
  // The information block holds the firmware version low byte first.
  const std::uint8_t version[2] = {static_cast<std::uint8_t>(m_release), static_cast<std::uint8_t>(m_release >> 8)};
  (void)m_device.Memory().Write(MemoryRegion::InfoBlock, 0, version);
  // Release 0x0102 is stored above as the bytes 0x02 0x01, while SetVersion takes the whole
  // number.
  m_device.SetVersion(m_release);
  m_completed.fetch_add(1);
}

}  // namespace corvane::sim
