#pragma once
// The layer's record of one plugged interface: its parsed layout, its open handles with their
// access and share modes, and the fan-out of input reports to them. Any thread.

#include "platform/hid/HidBackend.h"
#include "platform/hid/PreparsedData.h"
#include "platform/os/FileObject.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace corvane::hid {

class HidFileObject;

class InterfaceState final : public InputReportSink, public std::enable_shared_from_this<InterfaceState> {
public:
  InterfaceState(std::shared_ptr<HidInterface> hidInterface, std::shared_ptr<const PreparsedData> layout)
      : m_interface(std::move(hidInterface)), m_layout(std::move(layout)) {}

  const std::shared_ptr<HidInterface>& Interface() const { return m_interface; }
  const std::shared_ptr<const PreparsedData>& Layout() const { return m_layout; }
  bool IsPlugged() const { return m_plugged.load(std::memory_order_acquire); }

  // CreateFileW on this interface: the share check against every open handle, then a new handle.
  DWORD Open(DWORD access, DWORD share, DWORD flags, os::RefPtr<os::FileObject>* file);
  // A handle was closed: it no longer takes part in share checks or gets reports.
  void Detach(HidFileObject* file);
  // Fails every pending request of every handle; later requests and opens fail too.
  void Unplug();

  void OnInputReport(std::span<const std::uint8_t> report) override;

  void CountOverflow() { m_queueOverflow.fetch_add(1, std::memory_order_relaxed); }
  HidBus::DropCounts Drops() const {
    return {m_queueOverflow.load(std::memory_order_relaxed), m_malformed.load(std::memory_order_relaxed)};
  }

private:
  struct OpenRecord {
    HidFileObject* file;
    DWORD access;  // GENERIC_READ and GENERIC_WRITE bits only
    DWORD share;
  };
  std::vector<os::RefPtr<HidFileObject>> LiveFiles();

  const std::shared_ptr<HidInterface> m_interface;
  const std::shared_ptr<const PreparsedData> m_layout;
  std::atomic<bool> m_plugged{true};
  std::atomic<std::uint64_t> m_queueOverflow{0};
  std::atomic<std::uint64_t> m_malformed{0};
  std::mutex m_lock;
  std::vector<OpenRecord> m_opens;  // guarded by m_lock
};

}  // namespace corvane::hid
