#pragma once
// The real mouse filter in a kernel machine with one mouse stack under it, for the packet
// benchmark: the kernel's types stay in FilterMachine.cpp, apart from the HID layer's.

#include <memory>

namespace corvane::bench {

class FilterMachine {
public:
  FilterMachine();
  ~FilterMachine();
  FilterMachine(const FilterMachine&) = delete;
  FilterMachine& operator=(const FilterMachine&) = delete;

  // Loads the filter and plugs the stack; false when the filter did not load.
  bool Load();
  // The port hands the filter one packet with button 4 going down or up.
  void DeliverButton4(bool down);
  void Unload();

private:
  struct Parts;
  std::unique_ptr<Parts> m_parts;
};

}  // namespace corvane::bench
