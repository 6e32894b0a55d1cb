#pragma once
// Backends of our own for the layer's tests: an interface that records what it is sent and, in
// loopback mode, answers every output report with the same bytes as an input report.

#include "platform/hid/HidBackend.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace corvane::hid::test {

class RecordingInterface : public HidInterface {
public:
  enum class Mode { Record, Loopback };
  RecordingInterface(HidInterfaceDescription description, Mode mode = Mode::Record)
      : HidInterface(std::move(description)), m_mode(mode) {}

  DWORD SendOutputReport(std::span<const std::uint8_t> report) override {
    {
      std::lock_guard lock(m_lock);
      m_sent.emplace_back(report.begin(), report.end());
    }
    if (m_mode == Mode::Loopback) DeliverInputReport(report);
    return m_result.load();
  }

  std::vector<std::vector<std::uint8_t>> Sent() const {
    std::lock_guard lock(m_lock);
    return m_sent;
  }
  void SetResult(DWORD result) { m_result.store(result); }

private:
  const Mode m_mode;
  std::atomic<DWORD> m_result{ERROR_SUCCESS};
  mutable std::mutex m_lock;
  std::vector<std::vector<std::uint8_t>> m_sent;
};

inline HidInterfaceDescription Describe(std::vector<std::uint8_t> descriptor, std::uint16_t vid, std::uint16_t pid,
                                        std::optional<unsigned> mi, std::optional<unsigned> col,
                                        std::size_t tlc = 0, const wchar_t* instance = L"7&1a2b3c4d&0&0000") {
  HidInterfaceDescription d;
  d.path = MakeInterfacePath(vid, pid, mi, col, instance);
  d.vendorId = vid;
  d.productId = pid;
  d.versionNumber = 0x0105;
  d.reportDescriptor = std::move(descriptor);
  d.topLevelCollection = tlc;
  return d;
}

}  // namespace corvane::hid::test
