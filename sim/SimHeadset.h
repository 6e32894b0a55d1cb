#pragma once
// Firmware model of the headset (0D8C:01DA): one HID interface (3) whose consumer collection
// carries the vendor command report and the 17-byte LED output report. The LED controller has
// two targets (0x22, 0x44), each with 13 LEDs set one colour and one group at a time.

#include "platform/peers/AudioConfigLibrary.h"
#include "sim/SimHidDevice.h"

#include <array>
#include <memory>
#include <mutex>

namespace corvane::sim {

class SimHeadset final : public SimHidDevice {
public:
  static constexpr std::uint16_t kVendorId = 0x0D8C;
  static constexpr std::uint16_t kProductId = 0x01DA;
  static constexpr std::size_t kLedCount = 13;

  struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const Rgb&) const = default;
  };

  explicit SimHeadset(std::wstring instance = NextInstanceName());

  // The headset's sound card as the chip's configuration library lists it: a playback and a
  // capture endpoint; the capture endpoint's feature 0 says the voice changer can be read.
  static constexpr peers::ConfLibDeviceInfo kPlaybackEndpoint{kVendorId, 1, kProductId, 1};
  static constexpr peers::ConfLibDeviceInfo kCaptureEndpoint{kVendorId, 2, kProductId, 1};
  static constexpr std::int32_t kCaptureFeature0 = 0x20000;
  // Offers both endpoints to the library while plugged, none while out (a plug listener).
  static void OfferAudioEndpoints(bool plugged);

  // The colour of an LED of target 0x22 or 0x44 as the controller holds it.
  Rgb LedColor(std::uint8_t target, std::size_t led) const;
  // LED reports taken, and those refused (bad length, target or selector).
  std::size_t LedReports() const;
  std::size_t RefusedLedReports() const;

  struct LedState;

private:
  std::shared_ptr<LedState> m_leds;
};

}  // namespace corvane::sim
