/*
 * Gives a filter driver a named control device that programs open and send requests to. Open
 * checks presence, name and sharing, counts the handle and returns a ControlFile, which forwards
 * requests to the driver's Control and returns its share of the counts through Release exactly
 * once. The presence flag is atomic and the counts sit under a mutex. ReferenceEvent serves
 * drivers that receive event handles inside their request data.
 */
#include "platform/peers/FilterControlDevice.h"

#include "platform/os/CaseFold.h"
#include "platform/os/HandleTable.h"

namespace corvane::peers {
namespace {

class ControlFile final : public os::FileObject {
public:
  ControlFile(FilterControlDevice& device, FilterControlDevice::ShareGrant grant) : m_device(device), m_grant(grant) {}

  DWORD IoControl(DWORD code, const void* in, DWORD inLength, void* out, DWORD outLength,
                  OVERLAPPED* overlapped) override {
    // A null buffer is accepted when its length is zero.
    if ((in == nullptr && inLength != 0) || (out == nullptr && outLength != 0)) return ERROR_INVALID_PARAMETER;
    // An unloaded driver leaves its handles without a device behind them.
    if (!m_device.IsPresent()) return ERROR_DEVICE_NOT_CONNECTED;
    DWORD returned = 0;
    const DWORD error = m_device.Control(code, {static_cast<const std::uint8_t*>(in), inLength},
                                         {static_cast<std::uint8_t*>(out), outLength}, &returned);
    if (error != ERROR_SUCCESS) return error;
    // The reported count is capped at the output size, so a driver that claims 40 bytes for a
    // 16-byte buffer completes with 16. Failed requests return above without completing the
    // overlapped structure.
    CompleteOverlapped(overlapped, ERROR_SUCCESS, returned <= outLength ? returned : outLength);
    return ERROR_SUCCESS;
  }

  void LastHandleClosed() override {
    // Both the last close and the destructor come here; the exchange lets the first one release
    // the grant and makes the other do nothing, so the counts drop once.
    if (!m_released.exchange(true)) m_device.Release(m_grant);
  }

  ~ControlFile() override {
    if (!m_released.exchange(true)) m_device.Release(m_grant);
  }

private:
  FilterControlDevice& m_device;  // the stand-ins live for the whole process
  const FilterControlDevice::ShareGrant m_grant;
  std::atomic<bool> m_released{false};
};

}  // namespace

// Counts opens without read or write access as well.
std::size_t FilterControlDevice::OpenHandles() const {
  std::lock_guard lock(m_mutex);
  return m_opens;
}

DWORD FilterControlDevice::Open(const std::wstring& path, DWORD access, DWORD share, DWORD,
                                os::RefPtr<os::FileObject>* file) {
  // The prefix matched; anything after the device name names no device.
  if (!m_present.load() || !os::EqualsCaseBlind(path, m_deviceName)) return ERROR_FILE_NOT_FOUND;
  ShareGrant grant;
  grant.read = (access & (GENERIC_READ | GENERIC_ALL)) != 0;
  grant.write = (access & (GENERIC_WRITE | GENERIC_ALL)) != 0;
  grant.sharesRead = (share & FILE_SHARE_READ) != 0;
  grant.sharesWrite = (share & FILE_SHARE_WRITE) != 0;
  {
    std::lock_guard lock(m_mutex);
    if (grant.read || grant.write) {
      // A sharer count below the number of access opens means some earlier handle refuses that
      // kind of sharing. After one open that shares nothing, m_accessOpens is 1 and m_readSharers
      // 0, so a second read open conflicts. The last two tests cover the reverse: the new open
      // must share what earlier handles already use.
      const bool conflict = (grant.read && m_readSharers < m_accessOpens) ||
                            (grant.write && m_writeSharers < m_accessOpens) || (m_readers > 0 && !grant.sharesRead) ||
                            (m_writers > 0 && !grant.sharesWrite);
      // The counts below are kept even with checks off, so handles opened earlier take part once
      // checks are switched on.
      if (conflict && m_shareChecks.load()) return ERROR_SHARING_VIOLATION;
      ++m_accessOpens;
      m_readers += grant.read ? 1 : 0;
      m_writers += grant.write ? 1 : 0;
      m_readSharers += grant.sharesRead ? 1 : 0;
      m_writeSharers += grant.sharesWrite ? 1 : 0;
    }
    ++m_opens;
  }
  *file = os::RefPtr<ControlFile>::Make(*this, grant);
  return ERROR_SUCCESS;
}

// Mirrors the counting in Open, so it needs the same grant that Open recorded.
void FilterControlDevice::Release(const ShareGrant& grant) {
  std::lock_guard lock(m_mutex);
  if (m_opens > 0) --m_opens;
  if (!grant.read && !grant.write) return;
  if (m_accessOpens > 0) --m_accessOpens;
  if (grant.read && m_readers > 0) --m_readers;
  if (grant.write && m_writers > 0) --m_writers;
  if (grant.sharesRead && m_readSharers > 0) --m_readSharers;
  if (grant.sharesWrite && m_writeSharers > 0) --m_writeSharers;
}

void FilterControlDevice::SetPresent(bool present) {
  if (present) {
    os::RegisterDevicePrefix(m_deviceName, this);
    m_present.store(true);
  } else {
    // Cleared before the name goes, so an open arriving in between fails with
    // ERROR_FILE_NOT_FOUND.
    m_present.store(false);
    os::UnregisterDevicePrefix(m_deviceName);
  }
}

EventReference ReferenceEvent(std::uint64_t handleValue) {
  if (handleValue == 0) return {};
  // Only a sign-extended 32-bit value is a handle of the caller.
  const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(handleValue));
  // 0x100000004 truncates to 4 and no longer equals the input, so it is refused. A value of all
  // one bits survives the round trip as -1 but is refused for being negative.
  if (static_cast<std::uint64_t>(static_cast<std::int64_t>(low)) != handleValue || low < 0)
    return {ERROR_INVALID_HANDLE, nullptr};
  HANDLE handle = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(low));
  os::HandleTable& table = os::HandleTable::Instance();
  os::RefPtr<os::Event> event = table.LookupAs<os::Event>(handle, os::ObjectType::Event);
  if (!event || (table.GrantedAccess(handle) & EVENT_MODIFY_STATE) == 0) return {ERROR_INVALID_HANDLE, nullptr};
  return {ERROR_SUCCESS, event};
}

}  // namespace corvane::peers
