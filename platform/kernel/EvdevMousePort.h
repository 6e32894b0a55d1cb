#pragma once
// The port of a real mouse: its event node, taken for this process, feeds the stack's HID-mode
// port the packets the node's events make, exactly as a simulated mouse's presses feed it;
// keys that are no mouse button go to the virtual keyboard as they are. The node is taken
// before the stack is built, so a node that cannot be had costs no stack. A node that vanishes
// ends the port; Stop lets the node go. Take, Start and Stop from one owner thread.

#include "platform/input/EventNodeReader.h"
#include "platform/input/Forward.h"
#include "platform/kernel/EvdevMouseTranslator.h"
#include "platform/kernel/KernelMachine.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace corvane::kernel {

class EvdevMousePort {
public:
  EvdevMousePort(input::InputSystem& system, input::VirtualDevices& devices);
  ~EvdevMousePort() { Stop(); }

  // Opens and grabs the node; nothing is held when it fails.
  Status Take(const std::filesystem::path& node, input::ProductId expected);
  // Feeds the taken node's events to the stack's port from now on.
  void Start(std::shared_ptr<MouseStack> stack);
  // Lets the node go and releases the keys its events left down on the virtual keyboard.
  void Stop();
  bool Ended() const { return m_reader.Ended(); }
  const std::shared_ptr<MouseStack>& Stack() const { return m_stack; }

private:
  void OnEvents(std::span<const input_event> events);

  input::VirtualDevices& m_devices;
  std::shared_ptr<MouseStack> m_stack;       // set before the reader starts
  EvdevMouseTranslator m_translator;         // reader thread only
  std::vector<MOUSE_INPUT_DATA> m_packets;   // reader thread only
  std::vector<input_event> m_keys;           // reader thread only
  std::set<std::uint16_t> m_keysDown;        // reader thread, then Stop once it has ended
  input::EventNodeReader m_reader;           // last: its thread goes before the rest
};

}  // namespace corvane::kernel
