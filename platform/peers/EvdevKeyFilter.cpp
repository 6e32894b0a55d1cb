/*
 * Feeds key events from an input node through two filter drivers and writes the survivors to a
 * virtual keyboard. The reader's callback hands each event to Filter, which asks Verdict for
 * presses and releases and remembers which keys were dropped and which are still down on the
 * output. Stop ends the reader first and then uses that memory to release held keys.
 */
#include "platform/peers/EvdevKeyFilter.h"

#include "platform/input/KeyCodes.h"
#include "platform/input/VirtualDevices.h"
#include "platform/peers/HidFilterDriver.h"
#include "platform/peers/KeyboardFilterDriver.h"

#include <array>
#include <vector>

namespace corvane::peers {
namespace {

// The consumer report the mouse sends for its consumer key: id 2, the usage, padding.
constexpr std::size_t kConsumerReportSize = 7;
constexpr std::uint8_t kConsumerReportId = 0x02;
constexpr std::uint16_t kHomeUsage = 0x0223;

std::array<std::uint8_t, kConsumerReportSize> ConsumerReport(bool down) {
  std::array<std::uint8_t, kConsumerReportSize> report{};
  report[0] = kConsumerReportId;
  // A release leaves the usage bytes zero: down gives 02 23 02 00 00 00 00, up gives 02 followed
  // by six zeros.
  if (down) {
    report[1] = static_cast<std::uint8_t>(kHomeUsage & 0xFF);
    report[2] = static_cast<std::uint8_t>(kHomeUsage >> 8);
  }
  return report;
}

}  // namespace

EvdevKeyFilter::EvdevKeyFilter(input::InputSystem& system, input::VirtualDevices& devices)
    : m_devices(devices), m_reader(system, [this](std::span<const input_event> events) {
        for (const input_event& event : events) Filter(event);
      }) {}

Status EvdevKeyFilter::Start(const std::filesystem::path& node, input::ProductId expected) {
  return m_reader.Start(node, expected);
}

FilterVerdict EvdevKeyFilter::Verdict(std::uint16_t key, std::int32_t value) {
  const bool down = value != 0;
  if (key == KEY_HOMEPAGE) return HidFilterDriver::Instance().FilterInputReport(ConsumerReport(down));
  const std::optional<input::ScanStroke> stroke = input::LinuxKeyToScan(key);
  // A key without a scan code cannot be in the keyboard filter's map, so it passes.
  if (!stroke) return FilterVerdict::Pass;
  // Releasing an E0 key gives 0x2 | 0x1 = 3; pressing a plain key gives 0.
  const auto flags = static_cast<std::uint16_t>((stroke->e0 ? KEY_FLAG_E0 : 0) | (down ? 0 : KEY_FLAG_BREAK));
  return KeyboardFilterDriver::Instance().FilterKeyStroke(stroke->makeCode, flags);
}

void EvdevKeyFilter::Filter(const input_event& event) {
  // Other event types, EV_SYN among them, are not forwarded.
  if (event.type != EV_KEY || event.value < 0 || event.value > 2) return;
  // A repeat follows its press: a key taken out stays out, without signalling again.
  if (event.value == 2) {
    if (m_dropped.count(event.code) == 0) (void)m_devices.WriteKeyboard(std::span<const input_event>(&event, 1));
    return;
  }
  // Asking for a verdict can signal an event, which is why repeats return above without reaching
  // this line.
  const FilterVerdict verdict = Verdict(event.code, event.value);
  if (event.value == 1) {
    if (verdict == FilterVerdict::Drop) m_dropped.insert(event.code);
    else m_dropped.erase(event.code);
  } else {
    m_dropped.erase(event.code);
  }
  if (verdict != FilterVerdict::Pass) return;
  if (event.value == 1) m_passed.insert(event.code);
  else m_passed.erase(event.code);
  (void)m_devices.WriteKeyboard(std::span<const input_event>(&event, 1));
}

void EvdevKeyFilter::Stop() {
  // The reader has to be stopped before m_passed is read, as its thread changes that set without a
  // lock. Clearing the set makes the destructor's second Stop write nothing.
  m_reader.Stop();
  std::vector<input_event> releases;
  for (std::uint16_t code : m_passed) releases.push_back(input::MakeInputEvent(EV_KEY, code, 0));
  m_passed.clear();
  if (!releases.empty()) (void)m_devices.WriteKeyboard(releases);
}

}  // namespace corvane::peers
