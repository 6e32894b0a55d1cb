/*
 * Models a headset with one command interface, filled device memory and two banks of LED colours.
 * The constructor sets up the interface and memory, then installs an output handler that passes
 * LED reports to LedState::Take. That call either stores the values or counts a refusal, and the
 * query methods read the result under the same lock. Audio endpoints are offered to the shared
 * audio library separately.
 */
#include "sim/SimHeadset.h"

#include "sim/ReportDescriptors.h"

namespace corvane::sim {

// Shared by the headset and its output handler, so the handler's copy of the pointer keeps it
// alive for as long as the handler exists.
struct SimHeadset::LedState {
  // [target][colour][led]
  std::array<std::array<std::array<std::uint8_t, kLedCount>, 3>, 2> values{};
  std::size_t taken = 0;
  std::size_t refused = 0;
  mutable std::mutex lock;  // guards everything above

  DWORD Take(std::span<const std::uint8_t> report);
};

namespace {

void FillMemory(DeviceMemory& memory) {
  memory.Resize(MemoryRegion::Main, 1024);
  memory.Resize(MemoryRegion::InfoBlock, kInfoBlockSize);
  memory.Resize(MemoryRegion::PowerStatus, kPowerStatusSize);
  // Bytes not listed are zero, so the full 34-byte block is defined.
  const std::uint8_t info[kInfoBlockSize] = {
      0x00, 0x01,  // firmware version 1.00
      0x07,        // device type: headset
      0x05,        // profiles
      13,          // LEDs
  };
  (void)memory.Write(MemoryRegion::InfoBlock, 0, info);
  const std::uint8_t record[25] = {0, 1, 4, 0, 0, 0, 0x00, 0x00, 0xFF};
  (void)memory.Write(MemoryRegion::Main, 0, record);
  const std::uint8_t power[kPowerStatusSize] = {100, 0, 0, 0, 0, 0};
  (void)memory.Write(MemoryRegion::PowerStatus, 0, power);
}

// Maps the two accepted target bytes to the first index of values; -1 marks any other.
int TargetIndex(std::uint8_t target) { return target == 0x22 ? 0 : target == 0x44 ? 1 : -1; }

}  // namespace

DWORD SimHeadset::LedState::Take(std::span<const std::uint8_t> report) {
  std::lock_guard guard(lock);
  // Byte 0 report id, 1 target, 2 selector, 3 zero, 4-10 seven LED values.
  int target = report.size() >= kHeadsetLedReportLength ? TargetIndex(report[1]) : -1;
  // Has its own length check because it is read even when the report is too short to be accepted.
  std::uint8_t selector = report.size() > 2 ? report[2] : 0;
  // The 17-byte minimum checked above also covers the highest index read below, 4 + 6 = 10.
  if (target < 0 || selector < 0xAA || selector > 0xAF) {
    ++refused;
    return ERROR_GEN_FAILURE;
  }
  // 0xAA/0xAB/0xAC: red/green/blue of LEDs 0-6; 0xAD/0xAE/0xAF: the same of LEDs 7-12.
  const bool secondGroup = selector >= 0xAD;
  // Selector 0xAE gives 4 % 3 = 1, green, and lies in the second group, so its values go to LEDs 7
  // to 12.
  const int colour = (selector - 0xAA) % 3;
  const std::size_t first = secondGroup ? 7 : 0;
  // The second group has only six LEDs, so the seventh value of its report is ignored.
  const std::size_t count = secondGroup ? kLedCount - 7 : 7;
  for (std::size_t i = 0; i < count; ++i) values[target][colour][first + i] = report[4 + i];
  ++taken;
  return ERROR_SUCCESS;
}

SimHeadset::SimHeadset(std::wstring instance)
    : SimHidDevice(SimDeviceKind::Headset, kVendorId, kProductId, 0x0100, std::move(instance),
                   MakeCommandSet({vendor::kBegin, vendor::kEnd, vendor::kReadInfo, vendor::kReadAt, vendor::kWriteAt,
                                   vendor::kReadSmall})),
      m_leds(std::make_shared<LedState>()) {
  AddInterface({3u, std::nullopt, 0, InterfaceRole::Command, HeadsetDescriptor()});
  FillMemory(Memory());
  // Captures the shared state rather than this, so the handler does not depend on the headset
  // object's lifetime.
  SetOutputHandler([leds = m_leds](InterfaceRole, std::span<const std::uint8_t> report) -> DWORD {
    // Reports with another id, and empty ones, are accepted here without touching the LED
    // counters.
    if (report.empty() || report[0] != kHeadsetLedReportId) return ERROR_SUCCESS;
    return leds->Take(report);
  });
}

SimHeadset::Rgb SimHeadset::LedColor(std::uint8_t target, std::size_t led) const {
  int t = TargetIndex(target);
  // An unknown target or LED index gives a default colour instead of reading outside the array.
  if (t < 0 || led >= kLedCount) return {};
  std::lock_guard guard(m_leds->lock);
  // All three channels are read under one lock, but they arrive in separate reports, so a colour
  // may be seen half updated.
  return {m_leds->values[t][0][led], m_leds->values[t][1][led], m_leds->values[t][2][led]};
}

std::size_t SimHeadset::LedReports() const {
  std::lock_guard guard(m_leds->lock);
  return m_leds->taken;
}

std::size_t SimHeadset::RefusedLedReports() const {
  std::lock_guard guard(m_leds->lock);
  return m_leds->refused;
}

void SimHeadset::OfferAudioEndpoints(bool plugged) {
  using peers::AudioConfigLibrary;
  AudioConfigLibrary& library = AudioConfigLibrary::Instance();
  std::vector<AudioConfigLibrary::Endpoint> playback;
  std::vector<AudioConfigLibrary::Endpoint> capture;
  // When unplugged, both lists stay empty and the calls below replace the endpoints with nothing.
  if (plugged) {
    playback.push_back({kPlaybackEndpoint, L"0,0,0,0,0,0,0"});
    capture.push_back({kCaptureEndpoint, std::to_wstring(kCaptureFeature0) + L",0,0,0,0,0,0"});
  }
  (void)library.SetEndpoints(peers::kConfLibRender, std::move(playback));
  (void)library.SetEndpoints(peers::kConfLibCapture, std::move(capture));
}

}  // namespace corvane::sim
