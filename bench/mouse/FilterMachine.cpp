/*
 * Loads the filter through DriverEntry, plugs one mouse stack and sends it single packets through
 * the stack's port; Load must succeed before DeliverButton4, which uses the stack unchecked.
 */
#include "bench/mouse/FilterMachine.h"

#include "driver/MouseFilterDriver.h"
#include "platform/kernel/KernelMachine.h"

#include <span>

namespace corvane::bench {

struct FilterMachine::Parts {
  kernel::KernelMachine machine;
  std::shared_ptr<kernel::MouseStack> stack;
  bool loaded = false;
};

FilterMachine::FilterMachine() : m_parts(std::make_unique<Parts>()) {}

FilterMachine::~FilterMachine() { Unload(); }

bool FilterMachine::Load() {
  if (m_parts->machine.LoadFilter(DriverEntry) != STATUS_SUCCESS) return false;
  m_parts->loaded = true;
  m_parts->stack = m_parts->machine.Plug().stack;
  m_parts->stack->Class().SetRecording(false);
  return true;
}

void FilterMachine::DeliverButton4(bool down) {
  MOUSE_INPUT_DATA packet{};
  packet.ButtonFlags = down ? MOUSE_BUTTON_4_DOWN : MOUSE_BUTTON_4_UP;
  m_parts->stack->Port().Deliver(std::span<const MOUSE_INPUT_DATA>(&packet, 1));
}

void FilterMachine::Unload() {
  // The destructor calls Unload again after an explicit one; the flag turns that second call, or
  // one after a failed Load, into nothing.
  if (!m_parts->loaded) return;
  m_parts->stack.reset();
  m_parts->machine.UnplugAll();
  (void)m_parts->machine.UnloadFilter();
  m_parts->loaded = false;
}

}  // namespace corvane::bench
