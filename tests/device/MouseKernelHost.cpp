/*
 * Runs a kernel machine for tests, reducing each load or unload result to a bool.
 */
#include "tests/device/MouseKernelHost.h"

#include "driver/MouseFilterDriver.h"
#include "platform/kernel/KernelMachine.h"

namespace mouse_test {

KernelHost::KernelHost() : m_machine(std::make_unique<corvane::kernel::KernelMachine>()) {}
// Defined here because unique_ptr needs the complete KernelMachine type to delete it.
KernelHost::~KernelHost() = default;
bool KernelHost::Load() { return m_machine->LoadFilter(DriverEntry) == STATUS_SUCCESS; }
bool KernelHost::Unload() { return m_machine->UnloadFilter().IsOk(); }
std::vector<std::string> KernelHost::TeardownProblems() { return corvane::kernel::KernelMachine::TeardownProblems(); }

}  // namespace mouse_test
