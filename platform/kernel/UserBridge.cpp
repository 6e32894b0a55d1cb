#include "platform/kernel/UserBridge.h"

#include "platform/kernel/DriverHost.h"
#include "platform/kernel/IoManager.h"
#include "platform/kernel/IrpRequests.h"
#include "platform/kernel/Irql.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace corvane::kernel {
namespace {

constexpr DWORD kErrorNoSystemResources = 1450;
std::atomic<std::size_t> g_openFiles{0};

class KernelFile final : public os::FileObject {
public:
  explicit KernelFile(PDEVICE_OBJECT device) : m_device(device) {
    DriverHost::NoteFileOpened(device->DriverObject);
    g_openFiles.fetch_add(1);
  }
  ~KernelFile() override { Close(); }

  DWORD IoControl(DWORD code, const void* in, DWORD inLength, void* out, DWORD outLength, OVERLAPPED* overlapped) override {
    CheckIrqlAtMost(PASSIVE_LEVEL, "DeviceIoControl");
    // The system buffer: large enough for either direction, 8-byte aligned.
    const std::size_t size = std::max<std::size_t>(inLength, outLength);
    std::vector<std::uint64_t> buffer((size + 7) / 8 + 1, 0);
    if (inLength > 0 && in != nullptr) std::memcpy(buffer.data(), in, inLength);
    void* systemBuffer = size > 0 ? buffer.data() : nullptr;
    const IrpResult result =
        SendDeviceControl(IoGetAttachedDevice(m_device), code, systemBuffer, inLength, outLength, UserMode);
    if (!NT_SUCCESS(result.status)) return UserBridge::Win32ErrorOf(result.status);
    const DWORD bytes = static_cast<DWORD>(std::min<ULONG_PTR>(result.information, outLength));
    if (bytes > 0 && out != nullptr) std::memcpy(out, buffer.data(), bytes);
    CompleteOverlapped(overlapped, ERROR_SUCCESS, bytes);
    return ERROR_SUCCESS;
  }

  void LastHandleClosed() override { Close(); }

private:
  void Close() {
    if (m_device == nullptr) return;
    PDEVICE_OBJECT top = IoGetAttachedDevice(m_device);
    SendSimple(top, IRP_MJ_CLEANUP, UserMode);
    SendSimple(top, IRP_MJ_CLOSE, UserMode);
    DriverHost::NoteFileClosed(m_device->DriverObject);
    IoManager::ReleaseDevice(m_device);
    m_device = nullptr;
    g_openFiles.fetch_sub(1);
  }

  PDEVICE_OBJECT m_device;
};

}  // namespace

UserBridge::UserBridge() { os::RegisterDevicePrefix(L"\\\\.\\", this); }

UserBridge::~UserBridge() { os::UnregisterDevicePrefix(L"\\\\.\\"); }

DWORD UserBridge::Open(const std::wstring& path, DWORD access, DWORD, DWORD, os::RefPtr<os::FileObject>* file) {
  const std::wstring prefix = L"\\\\.\\";
  const std::wstring name = path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path;
  if (name.empty() || name.find(L'\\') != std::wstring::npos) return ERROR_FILE_NOT_FOUND;
  PDEVICE_OBJECT device = IoManager::ReferenceByName(L"\\DosDevices\\" + name);
  if (device == nullptr) return ERROR_FILE_NOT_FOUND;
  const SecurityDescriptor* security = IoManager::SecurityOf(device);
  if (security != nullptr && !security->AccessCheck(CallerToken(), access)) {
    IoManager::ReleaseDevice(device);
    return ERROR_ACCESS_DENIED;
  }
  const IrpResult created = SendSimple(IoGetAttachedDevice(device), IRP_MJ_CREATE, UserMode);
  if (!NT_SUCCESS(created.status)) {
    IoManager::ReleaseDevice(device);
    return Win32ErrorOf(created.status);
  }
  *file = os::RefPtr<KernelFile>::Make(device);
  return ERROR_SUCCESS;
}

DWORD UserBridge::Win32ErrorOf(std::int32_t status) {
  switch (status) {
    case STATUS_SUCCESS: return ERROR_SUCCESS;
    case STATUS_INVALID_PARAMETER: return ERROR_INVALID_PARAMETER;
    case STATUS_INVALID_DEVICE_REQUEST:
    case STATUS_NOT_IMPLEMENTED: return ERROR_INVALID_FUNCTION;
    case STATUS_UNSUCCESSFUL: return ERROR_GEN_FAILURE;
    case STATUS_ACCESS_DENIED: return ERROR_ACCESS_DENIED;
    case STATUS_INSUFFICIENT_RESOURCES: return kErrorNoSystemResources;
    case STATUS_BUFFER_TOO_SMALL: return ERROR_INSUFFICIENT_BUFFER;
    case STATUS_DEVICE_NOT_CONNECTED: return ERROR_DEVICE_NOT_CONNECTED;
    case STATUS_INVALID_HANDLE: return ERROR_INVALID_HANDLE;
    case STATUS_OBJECT_NAME_NOT_FOUND: return ERROR_FILE_NOT_FOUND;
    default: return ERROR_GEN_FAILURE;
  }
}

std::size_t UserBridge::OpenFiles() { return g_openFiles.load(); }

}  // namespace corvane::kernel
