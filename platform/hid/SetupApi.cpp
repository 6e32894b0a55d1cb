/*
 * Emulates the SetupAPI enumeration calls on top of HidBus. SetupDiGetClassDevsW stores the bus's
 * current paths under a new handle, SetupDiEnumDeviceInterfaces turns a member index into
 * interface data, SetupDiGetDeviceInterfaceDetailW turns that data back into a path, and
 * SetupDiDestroyDeviceInfoList drops the set. Sets and injected errors sit in one process-wide
 * registry behind one mutex, so a handle works from any thread until it is destroyed.
 */
#include "platform/hid/SetupApi.h"

#include "platform/hid/HidBackend.h"
#include "platform/os/LastError.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct DeviceInfoSet {
  std::vector<std::wstring> paths;
};

struct SetRegistry {
  std::mutex lock;
  std::map<HDEVINFO, std::unique_ptr<DeviceInfoSet>> sets;  // guarded by lock
  std::map<DWORD, DWORD> injectedErrors;                      // guarded by lock
  // Grows by 4 for each set and is not wound back on destroy, so a stale handle fails the lookup
  // instead of naming a newer set: 0x5E70, then 0x5E74.
  std::uintptr_t nextHandle = 0x5E70;                         // guarded by lock
};

SetRegistry& Registry() {
  static SetRegistry registry;
  return registry;
}

GUID HidGuid() {
  GUID guid;
  HidD_GetHidGuid(&guid);
  return guid;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, LPCWSTR, HWND, DWORD flags) {
  auto set = std::make_unique<DeviceInfoSet>();
  // Only HID interfaces live here; any other class, or a device (not interface) query, is empty.
  if (classGuid != nullptr && *classGuid == HidGuid() && (flags & DIGCF_DEVICEINTERFACE) != 0) {
    // Read before the registry lock is taken, so the bus is not called with it held.
    set->paths = corvane::hid::HidBus::Instance().Paths();
  }
  SetRegistry& registry = Registry();
  std::lock_guard guard(registry.lock);
  auto handle = reinterpret_cast<HDEVINFO>(registry.nextHandle);
  registry.nextHandle += 4;
  registry.sets.emplace(handle, std::move(set));
  SetLastError(ERROR_SUCCESS);
  return handle;
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO deviceInfoSet, PSP_DEVINFO_DATA, const GUID* interfaceClassGuid,
                                 DWORD memberIndex, PSP_DEVICE_INTERFACE_DATA deviceInterfaceData) {
  if (interfaceClassGuid == nullptr || deviceInterfaceData == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (deviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) return Fail(ERROR_INVALID_PARAMETER);
  SetRegistry& registry = Registry();
  std::lock_guard guard(registry.lock);
  auto it = registry.sets.find(deviceInfoSet);
  if (it == registry.sets.end()) return Fail(ERROR_INVALID_HANDLE);
  const bool hid = *interfaceClassGuid == HidGuid();
  if (!hid || memberIndex >= it->second->paths.size()) return Fail(ERROR_NO_MORE_ITEMS);
  // Looked up after the range check, so an injected error cannot hide the end of the list: with 3
  // paths, an error for index 5 has no effect and index 3 still ends the loop.
  if (auto injected = registry.injectedErrors.find(memberIndex); injected != registry.injectedErrors.end()) {
    return Fail(injected->second);
  }
  deviceInterfaceData->InterfaceClassGuid = *interfaceClassGuid;
  deviceInterfaceData->Flags = SPINT_ACTIVE;
  // Carries the index to the detail call, one up so that 0 marks data no enumeration filled:
  // member 0 is stored as 1.
  deviceInterfaceData->Reserved = static_cast<ULONG_PTR>(memberIndex) + 1;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO deviceInfoSet, PSP_DEVICE_INTERFACE_DATA deviceInterfaceData,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD detailSize,
                                      DWORD* requiredSize, PSP_DEVINFO_DATA) {
  if (deviceInterfaceData == nullptr || deviceInterfaceData->Reserved == 0) return Fail(ERROR_INVALID_PARAMETER);
  // Copied out under the lock, so the work below runs without it and a concurrent destroy cannot
  // free the string.
  std::wstring path;
  {
    SetRegistry& registry = Registry();
    std::lock_guard guard(registry.lock);
    auto it = registry.sets.find(deviceInfoSet);
    if (it == registry.sets.end()) return Fail(ERROR_INVALID_HANDLE);
    const std::size_t index = deviceInterfaceData->Reserved - 1;
    if (index >= it->second->paths.size()) return Fail(ERROR_INVALID_PARAMETER);
    path = it->second->paths[index];
  }
  // Starts from the offset of DevicePath, as sizeof the struct already holds one WCHAR: a
  // 10-character path needs that offset plus 11 WCHARs, terminator included.
  const std::size_t needed = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) + (path.size() + 1) * sizeof(WCHAR);
  // Set before the buffer checks, so the sizing call with a null detail and size 0 gets it along
  // with ERROR_INSUFFICIENT_BUFFER.
  if (requiredSize != nullptr) *requiredSize = static_cast<DWORD>(needed);
  if (detail == nullptr) return Fail(detailSize == 0 ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_PARAMETER);
  if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return Fail(ERROR_INVALID_PARAMETER);
  if (detailSize < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(reinterpret_cast<std::uint8_t*>(detail) + offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath),
              path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO deviceInfoSet) {
  SetRegistry& registry = Registry();
  std::lock_guard guard(registry.lock);
  if (registry.sets.erase(deviceInfoSet) == 0) return Fail(ERROR_INVALID_HANDLE);
  return TRUE;
}

namespace corvane::hid {

void InjectEnumerationError(DWORD memberIndex, DWORD error) {
  SetRegistry& registry = Registry();
  std::lock_guard guard(registry.lock);
  registry.injectedErrors[memberIndex] = error;
}

void ClearEnumerationErrors() {
  SetRegistry& registry = Registry();
  std::lock_guard guard(registry.lock);
  registry.injectedErrors.clear();
}

}  // namespace corvane::hid
