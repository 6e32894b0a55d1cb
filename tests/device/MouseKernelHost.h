#pragma once
// The real mouse filter loaded in a kernel machine, for tests that also see the HID layer's
// types (the two layers' headers do not mix in one file).

#include "platform/kernel/Forward.h"

#include <memory>
#include <string>
#include <vector>

namespace mouse_test {

class KernelHost {
public:
  KernelHost();
  ~KernelHost();
  bool Load();
  bool Unload();
  corvane::kernel::KernelMachine* Machine() { return m_machine.get(); }
  static std::vector<std::string> TeardownProblems();

private:
  std::unique_ptr<corvane::kernel::KernelMachine> m_machine;
};

}  // namespace mouse_test
