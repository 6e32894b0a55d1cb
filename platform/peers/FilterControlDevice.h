#pragma once
// The control device of an outside filter driver, opened by its exact name ("\\.\KbFiltr_Orv").
// Like most control devices it is not exclusive: the program opens it without sharing at every
// arrival of the mouse and may keep the earlier handle. With share checks switched on (another
// program holding the driver, in a test), opens follow the share rules of a file instead.
// Requests run in the caller's thread and complete at once. Any thread.

#include "platform/os/Event.h"
#include "platform/os/FileObject.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>

namespace corvane::peers {

class FilterControlDevice : public os::DeviceProvider {
public:
  explicit FilterControlDevice(std::wstring deviceName) : m_deviceName(std::move(deviceName)) {}

  const std::wstring& DeviceName() const { return m_deviceName; }
  bool IsPresent() const { return m_present.load(); }
  // Handles open on the control device.
  std::size_t OpenHandles() const;
  void SetShareChecks(bool on) { m_shareChecks.store(on); }

  DWORD Open(const std::wstring& path, DWORD access, DWORD share, DWORD flags,
             os::RefPtr<os::FileObject>* file) override;

  // One device-control request; returns ERROR_SUCCESS with *returned set, or a Win32 error.
  virtual DWORD Control(DWORD code, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                        DWORD* returned) = 0;

  // Share bookkeeping of one open handle.
  struct ShareGrant {
    bool read = false;
    bool write = false;
    bool sharesRead = false;
    bool sharesWrite = false;
  };
  void Release(const ShareGrant& grant);

protected:
  // Registers or removes the device name in the layer's device namespace.
  void SetPresent(bool present);

private:
  const std::wstring m_deviceName;
  std::atomic<bool> m_present{false};
  std::atomic<bool> m_shareChecks{false};
  mutable std::mutex m_mutex;
  // Guarded by m_mutex. Only opens with read or write access take part in sharing.
  std::size_t m_opens = 0;
  std::size_t m_accessOpens = 0;
  std::size_t m_readers = 0;
  std::size_t m_writers = 0;
  std::size_t m_readSharers = 0;
  std::size_t m_writeSharers = 0;
};

// References an event by the handle value a table carries (the caller's 32-bit handle
// sign-extended to 64 bits), as a driver does: the handle must name an event that grants
// EVENT_MODIFY_STATE. A zero value references nothing and is not an error.
struct EventReference {
  DWORD error = ERROR_SUCCESS;
  os::RefPtr<os::Event> event;
};
EventReference ReferenceEvent(std::uint64_t handleValue);

}  // namespace corvane::peers
