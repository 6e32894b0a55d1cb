#pragma once
// The mouse stacks of a real machine: hosts the mouse filter and gives every pointer node of the
// family's mice (found through sysfs) a stack of its own, its real port below the filter and the
// virtual mouse's class stand-in above it. Rescans once a second on a thread of its own, so a
// mouse that arrives gets its stack and one that vanished loses it. Nothing is taken unless the
// virtual mouse exists: a mouse grabbed with nowhere to send its input would be lost to the
// user. Start and Stop from the owner thread; Rescan from any thread.

#include "platform/input/FamilyNodeScanner.h"
#include "platform/input/Forward.h"
#include "platform/input/RescanLoop.h"
#include "platform/kernel/Forward.h"
#include "platform/os/Result.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct UNICODE_STRING;

namespace corvane::kernel {

class EvdevMousePort;
class UinputMouseClass;

class LinuxMouseStacks {
public:
  static constexpr int kRescanMs = 1000;

  LinuxMouseStacks(input::InputSystem& system, input::VirtualDevices& devices, std::vector<input::ProductId> family);
  ~LinuxMouseStacks();
  LinuxMouseStacks(const LinuxMouseStacks&) = delete;
  LinuxMouseStacks& operator=(const LinuxMouseStacks&) = delete;

  // The filter's DriverEntry (the start-up hands it over, as to the simulated machine).
  using FilterEntry = std::int32_t (*)(DRIVER_OBJECT* driver, UNICODE_STRING* registryPath);
  // Hosts the filter and plugs what is present; with a rescan thread unless told otherwise.
  enum class RescanThread { Yes, No };
  Status Start(FilterEntry filterEntry, RescanThread thread = RescanThread::Yes);
  // Lets every node go, unplugs every stack and unloads the filter (which fails while the
  // program still holds the filter's control device open).
  Status Stop();
  void Rescan();

  KernelMachine* Kernel() const { return m_kernel.get(); }
  // Event nodes of the family that have a stack now.
  std::vector<std::string> PluggedNodes() const;

private:
  struct Mouse;
  void Unplug(Mouse& mouse);

  input::InputSystem& m_system;
  input::VirtualDevices& m_devices;
  const std::vector<input::ProductId> m_family;
  std::unique_ptr<KernelMachine> m_kernel;
  std::mutex m_scanLock;                         // one rescan at a time; taken before m_lock
  std::set<std::string> m_reported;              // nodes whose failure was logged; guarded by m_scanLock
  mutable std::mutex m_lock;
  std::vector<std::unique_ptr<Mouse>> m_mice;    // guarded by m_lock
  input::RescanLoop m_rescans{kRescanMs};
};

}  // namespace corvane::kernel
