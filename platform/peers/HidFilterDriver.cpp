/*
 * Acts as a HID filter driver with two jobs: passing USB control transfers to an attached handler
 * and matching input reports against a map that can drop them and signal events. Control
 * dispatches the requests; SetReportMap installs the map that FilterInputReport later consults.
 * One mutex guards the map, the key state, the handler and the log, while the handler and the
 * events are called outside it. Load empties the map and the log before the device appears, but
 * leaves an attached handler in place.
 */
#include "platform/peers/HidFilterDriver.h"

#include <cstring>

namespace corvane::peers {
namespace {

// Needs at least 8 bytes, which ControlTransfer checks first. The 16-bit fields are low byte
// first: 34 12 becomes 0x1234.
UsbSetupPacket DecodeSetup(std::span<const std::uint8_t> bytes) {
  UsbSetupPacket setup{};
  setup.bmRequestType = bytes[0];
  setup.bRequest = bytes[1];
  setup.wValue = static_cast<std::uint16_t>(bytes[2] | (bytes[3] << 8));
  setup.wIndex = static_cast<std::uint16_t>(bytes[4] | (bytes[5] << 8));
  setup.wLength = static_cast<std::uint16_t>(bytes[6] | (bytes[7] << 8));
  return setup;
}

std::uint32_t PatternLength(const std::uint8_t* pattern) {
  std::uint32_t length = 0;
  // Copied rather than cast, so the pattern needs no particular alignment.
  std::memcpy(&length, pattern, sizeof(length));
  return length;
}

bool Matches(const std::uint8_t* pattern, std::span<const std::uint8_t> report) {
  const std::uint32_t length = PatternLength(pattern);
  // A prefix match: a 3-byte pattern 02 23 02 matches a 7-byte report that starts with those
  // bytes. Length 0 marks an unused pattern and matches nothing. SetReportMap has limited the
  // length to 28, which keeps the comparison inside the 32-byte slot.
  return length != 0 && report.size() >= length && std::memcmp(report.data(), pattern + 4, length) == 0;
}

}  // namespace

HidFilterDriver& HidFilterDriver::Instance() {
  static auto* driver = new HidFilterDriver();  // never destroyed: handles may outlive main
  return *driver;
}

void HidFilterDriver::AttachDevice(ControlTransferHandler handler) {
  // Shared ownership lets a transfer already running finish with the old handler after it is
  // replaced. An empty handler detaches the device, and transfers then fail with
  // ERROR_DEVICE_NOT_CONNECTED.
  auto shared = handler ? std::make_shared<const ControlTransferHandler>(std::move(handler)) : nullptr;
  std::lock_guard lock(m_mutex);
  m_handler = std::move(shared);
}

std::vector<HidFilterDriver::TransferRecord> HidFilterDriver::Transfers() const {
  std::lock_guard lock(m_mutex);
  return {m_log.begin(), m_log.end()};
}

std::uint64_t HidFilterDriver::DroppedTransferRecords() const {
  std::lock_guard lock(m_mutex);
  return m_droppedRecords;
}

HidFilterDriver::ReportMap HidFilterDriver::CurrentReportMap() const {
  std::lock_guard lock(m_mutex);
  return m_map;
}

std::uint64_t HidFilterDriver::ReportMapRequests() const {
  std::lock_guard lock(m_mutex);
  return m_mapRequests;
}

DWORD HidFilterDriver::Control(DWORD code, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                               DWORD* returned) {
  *returned = 0;
  switch (code) {
    case IOCTL_HIDFILTR_CONTROL_TRANSFER: return ControlTransfer(in, out, returned);
    case IOCTL_HIDFILTR_SET_REPORT_MAP: return SetReportMap(in);
    default: return ERROR_INVALID_FUNCTION;
  }
}

// Input: the SETUP packet followed by wLength bytes (the data of a host-to-device request,
// room for the reply otherwise). Output: the reply of a device-to-host request.
DWORD HidFilterDriver::ControlTransfer(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                                       DWORD* returned) {
  if (in.size() < kUsbSetupPacketSize) return ERROR_INVALID_PARAMETER;
  const UsbSetupPacket setup = DecodeSetup(in);
  // The size must be exact: wLength 20 needs 28 input bytes, in either direction.
  if (setup.wLength > kMaxDataStage || in.size() != kUsbSetupPacketSize + setup.wLength) return ERROR_INVALID_PARAMETER;
  // Checked before the handler runs, so a request whose reply would not fit never reaches the
  // device.
  if (setup.IsDeviceToHost() && out.size() < setup.wLength) return ERROR_INSUFFICIENT_BUFFER;

  TransferRecord record;
  record.setup = setup;
  if (!setup.IsDeviceToHost()) record.data.assign(in.begin() + kUsbSetupPacketSize, in.end());
  std::shared_ptr<const ControlTransferHandler> handler;
  {
    std::lock_guard lock(m_mutex);
    // Copied so the call runs without the lock; a slow handler then does not hold up report
    // filtering, and it may call this driver's getters.
    handler = m_handler;
  }
  std::vector<std::uint8_t> reply(setup.IsDeviceToHost() ? setup.wLength : 0);
  DWORD replied = 0;
  record.error = handler ? (*handler)(setup, record.data, reply, &replied) : ERROR_DEVICE_NOT_CONNECTED;
  if (record.error == ERROR_SUCCESS) {
    // Caps what the handler claims to have written at the reply buffer. That buffer is wLength
    // bytes, or none for host-to-device requests, so the copy into out stays within bounds.
    replied = replied <= reply.size() ? replied : static_cast<DWORD>(reply.size());
    reply.resize(replied);
    if (replied != 0) std::memcpy(out.data(), reply.data(), replied);
    *returned = replied;
    record.reply = std::move(reply);
  }
  const DWORD error = record.error;
  // Failed transfers are logged as well, with their error and no reply. Requests refused by the
  // size checks above leave no record.
  Log(std::move(record));
  return error;
}

void HidFilterDriver::Log(TransferRecord record) {
  std::lock_guard lock(m_mutex);
  // A full log loses its oldest record, and m_droppedRecords tells readers how many are gone.
  if (m_log.size() == kTransferLogLength) {
    m_log.pop_front();
    ++m_droppedRecords;
  }
  m_log.push_back(std::move(record));
}

DWORD HidFilterDriver::SetReportMap(std::span<const std::uint8_t> in) {
  if (in.size() != kHidMapEntrySize) return ERROR_INVALID_PARAMETER;
  ReportMap map;
  std::memcpy(&map.entry, in.data(), kHidMapEntrySize);
  const HID_MAP_ENTRY& entry = map.entry;
  // Everything is validated before the swap, so a refused request leaves the current map in force.
  if (entry.HasEvent > 1 || entry.Action > FILTR_ACTION_DROP || entry.ReleaseFlag > 1) return ERROR_INVALID_PARAMETER;
  for (const auto& pattern : entry.Pattern) {
    if (PatternLength(pattern) > kHidPatternMaxBytes) return ERROR_INVALID_PARAMETER;
  }
  // Without HasEvent the two handle values are not looked at. With it, a zero handle is still
  // accepted and leaves that event empty, so the matching key change signals nothing.
  if (entry.HasEvent == 1) {
    EventReference first = ReferenceEvent(entry.Event1);
    EventReference second = ReferenceEvent(entry.Event2);
    if (first.error != ERROR_SUCCESS) return first.error;
    if (second.error != ERROR_SUCCESS) return second.error;
    map.event1 = first.event;
    map.event2 = second.event;
  }
  // Receives the previous map and outlives the lock scope, so its event references are dropped
  // after the mutex is released.
  ReportMap old;
  {
    std::lock_guard lock(m_mutex);
    old = std::exchange(m_map, std::move(map));
    // A key pressed under the old map counts as up under the new one, so its release passes unless
    // a press comes first.
    m_keyDown = false;
    ++m_mapRequests;
  }
  return ERROR_SUCCESS;
}

// Patterns 1 and 3 are presses of the mapped key, 2 and 4 its release; a release counts only
// after a press, so the idle report of other keys passes untouched.
FilterVerdict HidFilterDriver::FilterInputReport(std::span<const std::uint8_t> report) {
  if (!IsPresent()) return FilterVerdict::Pass;
  os::RefPtr<os::Event> event;
  FilterVerdict verdict = FilterVerdict::Pass;
  {
    std::lock_guard lock(m_mutex);
    const HID_MAP_ENTRY& entry = m_map.entry;
    const bool press = Matches(entry.Pattern[0], report) || Matches(entry.Pattern[2], report);
    // A press pattern wins when a report matches both kinds. Take press pattern 02 23 02 and
    // release pattern 02 00 00: the first idle report passes, the press sets m_keyDown, the next
    // idle report is the release, and later ones pass again.
    const bool release = !press && m_keyDown && (Matches(entry.Pattern[1], report) || Matches(entry.Pattern[3], report));
    if (press) {
      m_keyDown = true;
      if (entry.HasEvent == 1) event = m_map.event1;
    } else if (release) {
      m_keyDown = false;
      // ReleaseFlag governs the signal alone; the release is still dropped or kept by Action.
      if (entry.HasEvent == 1 && entry.ReleaseFlag == 1) event = m_map.event2;
    }
    // Anything but keep takes the report out, and the release is treated like its press.
    if ((press || release) && entry.Action != FILTR_ACTION_KEEP) verdict = FilterVerdict::Drop;
  }
  // Set after unlocking, from a reference taken under the lock, so a map change in between cannot
  // destroy the event.
  if (event) event->Set();
  return verdict;
}

void HidFilterDriver::Load() {
  ReportMap old;
  {
    std::lock_guard lock(m_mutex);
    old = std::exchange(m_map, ReportMap{});
    m_log.clear();
    m_droppedRecords = 0;
    m_mapRequests = 0;
    m_keyDown = false;
  }
  SetShareChecks(false);
  // Comes last, so no program can open the device before the state is cleared.
  SetPresent(true);
}

// The log and the last map stay readable after the unload; the next load starts empty.
void HidFilterDriver::Unload() { SetPresent(false); }

void InstallHidFilterDriver() { HidFilterDriver::Instance().Load(); }
void UninstallHidFilterDriver() { HidFilterDriver::Instance().Unload(); }

}  // namespace corvane::peers
