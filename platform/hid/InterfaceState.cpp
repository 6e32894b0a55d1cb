#include "platform/hid/InterfaceState.h"

#include "platform/hid/HidFileObject.h"

#include <algorithm>

namespace corvane::hid {

namespace {

constexpr DWORD DataAccess(DWORD access) {
  DWORD bits = access & (GENERIC_READ | GENERIC_WRITE);
  if (access & GENERIC_ALL) bits |= GENERIC_READ | GENERIC_WRITE;
  return bits;
}

// The original platform's rule in both directions: what the new opener wants must be shared by
// every open handle, and what every open handle holds must be shared by the new opener.
bool SharesWith(DWORD access, DWORD share, DWORD otherAccess, DWORD otherShare) {
  if ((access & GENERIC_READ) && !(otherShare & FILE_SHARE_READ)) return false;
  if ((access & GENERIC_WRITE) && !(otherShare & FILE_SHARE_WRITE)) return false;
  if ((otherAccess & GENERIC_READ) && !(share & FILE_SHARE_READ)) return false;
  if ((otherAccess & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return false;
  return true;
}

}  // namespace

DWORD InterfaceState::Open(DWORD access, DWORD share, DWORD flags, os::RefPtr<os::FileObject>* file) {
  const DWORD data = DataAccess(access);
  std::lock_guard lock(m_lock);
  if (!IsPlugged()) return ERROR_DEVICE_NOT_CONNECTED;
  // A handle without read or write rights (attribute queries, presence probes) neither checks
  // nor restricts sharing.
  if (data != 0) {
    for (const OpenRecord& open : m_opens) {
      if (open.access != 0 && !SharesWith(data, share, open.access, open.share)) return ERROR_SHARING_VIOLATION;
    }
  }
  auto hidFile = os::RefPtr<HidFileObject>::Make(shared_from_this(), data);
  hidFile->SetOpenParameters(access, flags);
  m_opens.push_back(OpenRecord{hidFile.Get(), data, share});
  *file = hidFile;
  return ERROR_SUCCESS;
}

void InterfaceState::Detach(HidFileObject* file) {
  std::lock_guard lock(m_lock);
  std::erase_if(m_opens, [&](const OpenRecord& open) { return open.file == file; });
}

std::vector<os::RefPtr<HidFileObject>> InterfaceState::LiveFiles() {
  std::vector<os::RefPtr<HidFileObject>> files;
  std::lock_guard lock(m_lock);
  files.reserve(m_opens.size());
  for (const OpenRecord& open : m_opens) {
    // A handle whose last reference is going away is skipped; its destructor detaches it.
    if (open.file->TryAddRef()) files.push_back(os::RefPtr<HidFileObject>::Adopt(open.file));
  }
  return files;
}

void InterfaceState::Unplug() {
  m_plugged.store(false, std::memory_order_release);
  for (const auto& file : LiveFiles()) file->Disconnect();
}

void InterfaceState::OnInputReport(std::span<const std::uint8_t> report) {
  if (!IsPlugged()) return;
  const TopLevelCollection& tlc = m_layout->Collection();
  const std::uint16_t fullLength = m_layout->Caps().InputReportByteLength;
  const std::uint16_t idLength = report.empty() ? 0 : tlc.ReportByteLength(ReportType::Input, report[0]);
  if (idLength == 0 || report.size() > fullLength) {
    m_malformed.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  // Readers always get the collection's input report length, as the original class driver gives.
  std::vector<std::uint8_t> padded(fullLength, 0);
  std::copy(report.begin(), report.end(), padded.begin());
  for (const auto& file : LiveFiles()) file->QueueInputReport(padded);
}

}  // namespace corvane::hid
