/*
 * Joins an event node reader to a mouse stack. The reader hands OnEvents batches on its own
 * thread; the translator splits them into mouse packets for the stack's port and keys for the
 * virtual keyboard.
 */
#include "platform/kernel/EvdevMousePort.h"

#include "platform/input/VirtualDevices.h"

namespace corvane::kernel {

EvdevMousePort::EvdevMousePort(input::InputSystem& system, input::VirtualDevices& devices)
    : m_devices(devices), m_reader(system, [this](std::span<const input_event> events) { OnEvents(events); }) {}

Status EvdevMousePort::Take(const std::filesystem::path& node, input::ProductId expected) {
  return m_reader.Take(node, expected);
}

void EvdevMousePort::Start(std::shared_ptr<MouseStack> stack) {
  m_stack = std::move(stack);
  m_reader.StartReading();
}

void EvdevMousePort::OnEvents(std::span<const input_event> events) {
  // The buffers are members emptied for each batch, so their storage is reused.
  m_packets.clear();
  m_keys.clear();
  for (const input_event& event : events) m_translator.Feed(event, m_packets, m_keys);
  if (!m_packets.empty()) (void)m_stack->Port().Deliver(m_packets);
  for (const input_event& key : m_keys) {
    // Each key is written separately and so gets its own SYN_REPORT.
    if (key.value == 0) m_keysDown.erase(key.code);
    else m_keysDown.insert(key.code);
    (void)m_devices.WriteKeyboard(std::span<const input_event>(&key, 1));
  }
}

void EvdevMousePort::Stop() {
  // The reader must end first, since its thread changes m_keysDown without a lock.
  m_reader.Stop();
  // The reader has ended: what it pressed on the virtual keyboard goes up with it.
  std::vector<input_event> releases;
  for (std::uint16_t code : m_keysDown) releases.push_back(input::MakeInputEvent(EV_KEY, code, 0));
  m_keysDown.clear();
  if (!releases.empty()) (void)m_devices.WriteKeyboard(releases);
}

}  // namespace corvane::kernel
