#pragma once
// The simulated machine a hosted filter driver runs in: the PnP manager that builds mouse stacks
// (bus PDO, port, the filter under test, mouse class on top), starts and connects them and tears
// them down, the user-mode bridge, and the teardown check that finds what a test left behind.
// Plug, Unplug and the filter's load and unload run at PASSIVE_LEVEL on the calling thread.

#include "platform/kernel/SimulatedMouseClass.h"
#include "platform/kernel/SimulatedMousePort.h"
#include "platform/kernel/UserBridge.h"
#include "platform/os/Result.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace corvane::kernel {

// The hardware ids of a HID mouse collection, first id first.
std::vector<std::wstring> HidMouseHardwareIds(const std::wstring& vidPidRev = L"VID_1CBE&PID_0114&REV_0100");

struct MouseStackOptions {
  PortMode mode = PortMode::Hid;
  std::vector<std::wstring> hardwareIds = HidMouseHardwareIds();
  Completion startCompletion = Completion::Synchronous;
  NTSTATUS startStatus = STATUS_SUCCESS;
  bool connect = true;
  // i8042 mode: send the hook request; with an upper hook the class installs its own ISR first.
  bool upperHook = false;
  BOOLEAN upperResult = TRUE;
  BOOLEAN upperContinue = TRUE;
  // The class hands every packet here instead of recording it (a real machine's stacks).
  SimulatedMouseClass::PacketSink classSink;
};

class MouseStack {
public:
  PDEVICE_OBJECT Pdo() const { return m_pdo; }
  PDEVICE_OBJECT FilterDevice() const { return m_filter; }
  PDEVICE_OBJECT Top() const;
  SimulatedMousePort& Port() { return *m_port; }
  SimulatedMouseClass& Class() { return *m_class; }
  bool Removed() const { return m_removed.load(); }

private:
  friend class KernelMachine;
  PDEVICE_OBJECT m_pdo = nullptr;
  PDEVICE_OBJECT m_filter = nullptr;
  std::unique_ptr<SimulatedMousePort> m_port;
  std::unique_ptr<SimulatedMouseClass> m_class;
  std::atomic<bool> m_removed{false};
};

struct PlugResult {
  NTSTATUS status;  // AddDevice's, or the start request's
  std::shared_ptr<MouseStack> stack;  // null when the stack could not be built or started
};

class KernelMachine {
public:
  KernelMachine();
  ~KernelMachine();
  KernelMachine(const KernelMachine&) = delete;
  KernelMachine& operator=(const KernelMachine&) = delete;

  NTSTATUS LoadFilter(PDRIVER_INITIALIZE entry);
  // Unplugs nothing: fails while stacks are plugged or files open.
  Status UnloadFilter();
  PDRIVER_OBJECT Filter() const { return m_filter; }

  PlugResult Plug(const MouseStackOptions& options = {});
  void Unplug(const std::shared_ptr<MouseStack>& stack);
  void UnplugAll();
  std::vector<std::shared_ptr<MouseStack>> Stacks() const;

  // Everything a test must leave clean: pool, device objects, links, object references, IRPs,
  // open files, the IRQL of this thread and spin locks anywhere. Empty when clean.
  static std::vector<std::string> TeardownProblems();

private:
  void Dismantle(MouseStack& stack, bool started);

  UserBridge m_bridge;
  PDRIVER_OBJECT m_filter = nullptr;
  mutable std::mutex m_mutex;
  std::vector<std::shared_ptr<MouseStack>> m_stacks;  // guarded by m_mutex
};

}  // namespace corvane::kernel
