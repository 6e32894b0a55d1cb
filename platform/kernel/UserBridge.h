#pragma once
// The user-mode side of hosted drivers' devices: CreateFileW on "\\.\Name" resolves the link
// "\DosDevices\Name", checks the caller's token against the device's security descriptor and
// sends IRP_MJ_CREATE; DeviceIoControl becomes a METHOD_BUFFERED IRP_MJ_DEVICE_CONTROL in the
// caller's thread; closing the last handle sends IRP_MJ_CLEANUP and IRP_MJ_CLOSE.
// Kernel statuses come back as Win32 errors.

#include "platform/os/FileObject.h"

#include <cstddef>

namespace corvane::kernel {

class UserBridge final : public os::DeviceProvider {
public:
  // Registers the "\\.\" prefix for as long as the bridge lives.
  UserBridge();
  ~UserBridge() override;
  UserBridge(const UserBridge&) = delete;
  UserBridge& operator=(const UserBridge&) = delete;

  DWORD Open(const std::wstring& path, DWORD access, DWORD share, DWORD flags, os::RefPtr<os::FileObject>* file) override;

  static DWORD Win32ErrorOf(std::int32_t status);
  // Files open through the bridge (teardown check).
  static std::size_t OpenFiles();
};

}  // namespace corvane::kernel
