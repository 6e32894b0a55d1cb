#pragma once
// The port of a real mouse: its event node, taken for this process, feeds the stack's HID-mode
// port the packets the node's events make, exactly as a simulated mouse's presses feed it;
// keys that are no mouse button go to the virtual keyboard as they are. A node that vanishes
// ends the port; Stop lets the node go. Start and Stop from one owner thread.

#include "platform/input/EventNodeReader.h"
#include "platform/input/Forward.h"
#include "platform/kernel/EvdevMouseTranslator.h"
#include "platform/kernel/KernelMachine.h"

#include <memory>

namespace corvane::kernel {

class EvdevMousePort {
public:
  EvdevMousePort(input::InputSystem& system, input::VirtualDevices& devices, std::shared_ptr<MouseStack> stack);
  ~EvdevMousePort() { Stop(); }

  Status Start(const std::filesystem::path& node, input::ProductId expected);
  void Stop() { m_reader.Stop(); }
  bool Ended() const { return m_reader.Ended(); }
  const std::shared_ptr<MouseStack>& Stack() const { return m_stack; }

private:
  void OnEvents(std::span<const input_event> events);

  input::VirtualDevices& m_devices;
  const std::shared_ptr<MouseStack> m_stack;
  EvdevMouseTranslator m_translator;         // reader thread only
  std::vector<MOUSE_INPUT_DATA> m_packets;   // reader thread only
  std::vector<input_event> m_keys;           // reader thread only
  input::EventNodeReader m_reader;           // last: its thread goes before the rest
};

}  // namespace corvane::kernel
