/*
 * Connects Win32-style file calls to the device stacks of hosted drivers. Open turns a path into a
 * referenced device, checks access, sends the create request and hands the reference to a
 * KernelFile. That object then carries device controls through a temporary system buffer and, when
 * closed, sends cleanup and close before it drops the reference. The count of open files and the
 * driver's own note of them rise in the KernelFile constructor and fall in Close, so the two stay
 * in step.
 */
#include "platform/kernel/UserBridge.h"

#include "platform/kernel/Bugcheck.h"
#include "platform/kernel/DriverHost.h"
#include "platform/kernel/IoManager.h"
#include "platform/kernel/IrpRequests.h"
#include "platform/kernel/Irql.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

namespace corvane::kernel {
namespace {

constexpr DWORD kErrorNoSystemResources = 1450;
constexpr unsigned char kStaleByte = 0xA5;
std::atomic<std::size_t> g_openFiles{0};

// Owns the device reference that Open took. A null m_device marks the file as closed.
class KernelFile final : public os::FileObject {
public:
  explicit KernelFile(PDEVICE_OBJECT device) : m_device(device) {
    DriverHost::NoteFileOpened(device->DriverObject);
    g_openFiles.fetch_add(1);
  }
  ~KernelFile() override { Close(); }

  DWORD IoControl(DWORD code, const void* in, DWORD inLength, void* out, DWORD outLength, OVERLAPPED* overlapped) override {
    CheckIrqlAtMost(PASSIVE_LEVEL, "DeviceIoControl");
    // The system buffer is exactly the larger length, so a driver that writes past it is caught
    // by the address sanitizer; what the input does not fill holds stale bytes, as pool does.
    const std::size_t size = std::max<std::size_t>(inLength, outLength);
    // With both lengths zero the driver gets a null system buffer. Otherwise one buffer serves
    // both directions: 16 bytes in and 4 out give 16 bytes, and the driver's output overwrites the
    // input from the start.
    std::unique_ptr<unsigned char[]> buffer(size > 0 ? new unsigned char[size] : nullptr);
    if (size > 0) std::memset(buffer.get(), kStaleByte, size);
    if (inLength > 0 && in != nullptr) std::memcpy(buffer.get(), in, inLength);
    // The top of the stack is looked up for each request, so a device attached after the open also
    // sees later requests.
    const IrpResult result =
        SendDeviceControl(IoGetAttachedDevice(m_device), code, buffer.get(), inLength, outLength, UserMode);
    // On failure the caller's output buffer stays untouched and the OVERLAPPED is not completed
    // here; the error is just returned.
    if (!NT_SUCCESS(result.status)) return UserBridge::Win32ErrorOf(result.status);
    // The I/O manager copies Information bytes back: more than the caller's buffer holds is the
    // driver's fault, not something to cut short silently.
    if (result.information > outLength) {
      char text[160];
      std::snprintf(text, sizeof text, "device control completed with Information %llu above its output length %lu",
                    static_cast<unsigned long long>(result.information), static_cast<unsigned long>(outLength));
      Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION, text);
    }
    // Information is at most outLength here, so narrowing it to a DWORD loses nothing.
    const DWORD bytes = static_cast<DWORD>(result.information);
    if (bytes > 0 && out != nullptr) std::memcpy(out, buffer.get(), bytes);
    CompleteOverlapped(overlapped, ERROR_SUCCESS, bytes);
    return ERROR_SUCCESS;
  }

  void LastHandleClosed() override { Close(); }

private:
  // Reached from both LastHandleClosed and the destructor; the null check makes the second call do
  // nothing, so the driver sees one cleanup and one close.
  void Close() {
    if (m_device == nullptr) return;
    PDEVICE_OBJECT top = IoGetAttachedDevice(m_device);
    SendSimple(top, IRP_MJ_CLEANUP, UserMode);
    SendSimple(top, IRP_MJ_CLOSE, UserMode);
    // This must come before ReleaseDevice, because it reads the driver through m_device and the
    // reference may be what keeps the device alive.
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
  // What follows the prefix must be a single name: "Foo" is looked up, while "Foo\Bar" or an empty
  // name is reported as not found.
  if (name.empty() || name.find(L'\\') != std::wstring::npos) return ERROR_FILE_NOT_FOUND;
  // The lookup returns a referenced device. Each failing path below has to release it; on success
  // the KernelFile takes it over.
  PDEVICE_OBJECT device = IoManager::ReferenceByName(L"\\DosDevices\\" + name);
  if (device == nullptr) return ERROR_FILE_NOT_FOUND;
  const SecurityDescriptor* security = IoManager::SecurityOf(device);
  if (security != nullptr && !security->AccessCheck(CallerToken(), access)) {
    IoManager::ReleaseDevice(device);
    return ERROR_ACCESS_DENIED;
  }
  const IrpResult created = SendSimple(IoGetAttachedDevice(device), IRP_MJ_CREATE, UserMode);
  // A refused create never becomes a KernelFile, so the driver gets no cleanup or close for it.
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
    // A status without its own case, including a success code other than STATUS_SUCCESS, becomes
    // the general failure, so test with NT_SUCCESS before calling.
    default: return ERROR_GEN_FAILURE;
  }
}

std::size_t UserBridge::OpenFiles() { return g_openFiles.load(); }

}  // namespace corvane::kernel
