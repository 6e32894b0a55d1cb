#pragma once
// The device side of a firmware updater on the simulated machine: the updater's blocks go to a
// simulated device while it stays plugged, and only a complete image changes it: the device
// then holds the release number its test named, in its information block at once and in its
// HID attributes from its next plug on (as a device comes back from an update). An unplug during
// the writes fails the run and leaves the device as it was. Any thread; the device outlives
// every run wired to it.

#include "platform/peers/FirmwareUpdater.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace corvane::sim {

class SimHidDevice;

class SimFirmwareTarget final : public peers::FirmwareDevice {
public:
  SimFirmwareTarget(SimHidDevice& device, std::uint16_t release) : m_device(device), m_release(release) {}

  bool Present() override;
  bool WriteBlock(std::size_t index, std::size_t count, std::span<const std::uint8_t> data) override;
  void Finish() override;

  // Unplugs the device as the block of this index is written, in the next run only.
  void UnplugDuringBlock(std::size_t index) { m_unplugAt.store(static_cast<std::int64_t>(index)); }
  // Holds the next run before the block of this index until Release (or kHoldBoundMs), so a
  // test can act while an update is under way.
  static constexpr unsigned kHoldBoundMs = 30000;
  void HoldBeforeBlock(std::size_t index);
  // True once a run waits at the hold; waits at most boundMs.
  bool WaitUntilHeld(unsigned boundMs);
  void Release();
  std::size_t BlocksWritten() const { return m_blocksWritten.load(); }
  std::size_t Completed() const { return m_completed.load(); }

private:
  SimHidDevice& m_device;
  const std::uint16_t m_release;
  std::atomic<std::int64_t> m_unplugAt{-1};
  std::mutex m_holdMutex;
  std::condition_variable m_holdChanged;
  std::int64_t m_holdAt = -1;  // guarded by m_holdMutex, as is m_held
  bool m_held = false;
  std::atomic<std::size_t> m_blocksWritten{0};
  std::atomic<std::size_t> m_completed{0};
};

}  // namespace corvane::sim
