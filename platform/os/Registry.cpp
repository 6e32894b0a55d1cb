/*
 * Implements the registry calls as short transactions on the store file: take the lock, resolve
 * the handle, load the file, act, and for a change save it again. An open handle is only a path
 * and the access asked for at opening, so each query or set checks anew that the key still exists.
 * A store that fails to load ends the call before any save, which keeps a damaged file from being
 * overwritten. Registry::CreateKey follows the same order and lock for set-up code.
 */
#include "platform/os/Registry.h"

#include "platform/os/DebugOutputSink.h"
#include "platform/os/RegistryStore.h"
#include "platform/os/TextConvert.h"

#include <cstring>
#include <map>
#include <mutex>

namespace corvane::os {
namespace {

struct OpenKey {
  std::wstring path;
  REGSAM access;
};

struct Keys {
  std::mutex mutex;  // guards the handle map and every load/save of the store file
  std::map<std::uintptr_t, OpenKey> open;
  // Handles run 0x1000, 0x1004, 0x1008 and so on: not null, and as multiples of 4 not equal to the
  // odd HKEY_CURRENT_USER value. They are not reused after closing.
  std::uintptr_t next = 0x1000;
};

Keys& TheKeys() {
  static auto* keys = new Keys();  // never destroyed: detached threads may outlive main
  return *keys;
}

// The key path and access behind a handle; the root stands for itself with full access.
std::optional<OpenKey> Resolve(Keys& keys, HKEY key) {
  if (key == HKEY_CURRENT_USER) return OpenKey{L"", KEY_ALL_ACCESS};
  auto it = keys.open.find(reinterpret_cast<std::uintptr_t>(key));
  if (it == keys.open.end()) return std::nullopt;
  return it->second;
}

// Loads the store; a damaged store is reported once per call and left as it is.
std::optional<RegistryStore> LoadStore() {
  auto store = RegistryStore::Load();
  if (store) return std::move(store).Value();
  OutputDebugStringW(Utf8ToWide("registry store unreadable, left untouched: " + store.GetError().context).c_str());
  return std::nullopt;
}

// Expects a failed status. Only AccessDenied keeps its meaning; the other codes become
// ERROR_GEN_FAILURE.
LONG ErrorOfStatus(const Status& status) {
  OutputDebugStringW(Utf8ToWide("registry store not written: " + status.GetError().context).c_str());
  return status.Code() == ErrorCode::AccessDenied ? ERROR_ACCESS_DENIED : ERROR_GEN_FAILURE;
}

std::wstring Join(const std::wstring& base, std::wstring_view sub) {
  if (base.empty()) return std::wstring(sub);
  if (sub.empty()) return base;
  return base + L'\\' + std::wstring(sub);
}

}  // namespace

Status Registry::CreateKey(std::wstring_view path) {
  // RegistryStore::CreateKey ignores a bad path without a word, so it has to be caught here to be
  // reported.
  if (!RegistryStore::SplitPath(path)) return MakeError(ErrorCode::InvalidArgument, "bad registry key path");
  Keys& keys = TheKeys();
  std::lock_guard lock(keys.mutex);
  RegistryStore store = TRY(RegistryStore::Load());
  store.CreateKey(path);
  return store.Save();
}

std::size_t Registry::OpenKeyCount() {
  Keys& keys = TheKeys();
  std::lock_guard lock(keys.mutex);
  return keys.open.size();
}

}  // namespace corvane::os

using namespace corvane::os;

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM desired, PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Keys& keys = TheKeys();
  std::lock_guard lock(keys.mutex);
  auto base = Resolve(keys, key);
  if (!base) return ERROR_INVALID_HANDLE;
  auto components = RegistryStore::SplitPath(subKey == nullptr ? L"" : subKey);
  if (!components) return ERROR_FILE_NOT_FOUND;
  std::wstring path = Join(base->path, RegistryStore::JoinPath(*components));
  auto store = LoadStore();
  if (!store) return ERROR_BADDB;
  if (!store->HasKey(path)) return ERROR_FILE_NOT_FOUND;
  std::uintptr_t id = keys.next;
  keys.next += 4;
  // The access is recorded, not judged, here; the query and set calls test its bits later.
  keys.open.emplace(id, OpenKey{store->KeySpelling(path), desired});
  *result = reinterpret_cast<HKEY>(id);
  return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  if (reserved != nullptr || (data != nullptr && dataSize == nullptr)) return ERROR_INVALID_PARAMETER;
  Keys& keys = TheKeys();
  std::lock_guard lock(keys.mutex);
  auto open = Resolve(keys, key);
  if (!open) return ERROR_INVALID_HANDLE;
  if ((open->access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
  auto store = LoadStore();
  if (!store) return ERROR_BADDB;
  if (!store->HasKey(open->path)) return ERROR_KEY_DELETED;
  auto text = store->FindValue(open->path, valueName == nullptr ? L"" : valueName);
  if (!text) return ERROR_FILE_NOT_FOUND;
  if (type != nullptr) *type = REG_SZ;
  // Bytes, terminator included: abc needs (3 + 1) * 4 = 16 where wchar_t has four bytes.
  DWORD needed = static_cast<DWORD>((text->size() + 1) * sizeof(wchar_t));
  if (dataSize == nullptr) return ERROR_SUCCESS;
  if (data == nullptr) {
    *dataSize = needed;
    return ERROR_SUCCESS;
  }
  // Nothing is copied when the buffer is short; the caller gets the size to retry with, and the
  // type is already set.
  if (*dataSize < needed) {
    *dataSize = needed;
    return ERROR_MORE_DATA;
  }
  std::memcpy(data, text->c_str(), needed);
  *dataSize = needed;
  return ERROR_SUCCESS;
}

LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize) {
  if (reserved != 0) return ERROR_INVALID_PARAMETER;
  if (type != REG_SZ) return ERROR_NOT_SUPPORTED;
  if (data == nullptr && dataSize != 0) return ERROR_NOACCESS;
  Keys& keys = TheKeys();
  std::lock_guard lock(keys.mutex);
  auto open = Resolve(keys, key);
  if (!open) return ERROR_INVALID_HANDLE;
  if ((open->access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
  std::wstring text;
  // Whole characters only: with a four-byte wchar_t and dataSize 10, the loop reads at 0 and 4 and
  // leaves the last two bytes. memcpy is used because data need not be aligned.
  for (std::size_t i = 0; i + sizeof(wchar_t) <= dataSize; i += sizeof(wchar_t)) {
    wchar_t c;
    std::memcpy(&c, data + i, sizeof c);
    if (c == L'\0') break;
    text += c;
  }
  auto store = LoadStore();
  if (!store) return ERROR_BADDB;
  if (!store->HasKey(open->path)) return ERROR_KEY_DELETED;
  store->SetValue(open->path, valueName == nullptr ? L"" : valueName, std::move(text));
  corvane::Status saved = store->Save();
  return saved ? ERROR_SUCCESS : ErrorOfStatus(saved);
}

LONG RegCloseKey(HKEY key) {
  if (key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
  Keys& keys = TheKeys();
  std::lock_guard lock(keys.mutex);
  return keys.open.erase(reinterpret_cast<std::uintptr_t>(key)) != 0 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
