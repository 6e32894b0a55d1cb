/*
 * Hands out window message ids by name and answers lookups in both directions. One process-wide
 * registry, guarded by its mutex, holds a map from folded name to id and a list of names whose
 * position gives the id; entries are added but not removed, so an id stays valid for the life of
 * the process. The Win32 functions at the end turn a 0 from Register into a last error.
 */
#include "platform/os/RegisteredMessages.h"

#include "platform/os/CaseFold.h"
#include "platform/os/LastError.h"
#include "platform/os/TextConvert.h"

#include <map>
#include <mutex>
#include <vector>

namespace corvane::os {
namespace {

constexpr UINT kLastRegisteredMessage = 0xFFFF;

struct Registry {
  std::mutex mutex;
  std::map<std::wstring, UINT> byName;  // folded name
  std::vector<std::wstring> names;      // index = id - kFirstRegisteredMessage
};

// A function-local static, so registrations from other files' static initialisers find it built.
Registry& State() {
  static Registry* registry = new Registry;  // never destroyed: static destructors may still ask
  return *registry;
}

}  // namespace

UINT RegisteredMessages::Register(std::wstring_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return 0;
  Registry& r = State();
  std::wstring key = FoldCase(name);
  std::lock_guard lock(r.mutex);
  auto it = r.byName.find(key);
  if (it != r.byName.end()) return it->second;
  // With 0x3FFF names the next id is 0xFFFF, the last one; with 0x4000 the sum is 0x10000 and the
  // name is refused.
  if (kFirstRegisteredMessage + r.names.size() > kLastRegisteredMessage) return 0;
  const UINT id = kFirstRegisteredMessage + static_cast<UINT>(r.names.size());
  r.names.emplace_back(name);
  r.byName.emplace(std::move(key), id);
  return id;
}

UINT RegisteredMessages::Find(std::wstring_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return 0;
  Registry& r = State();
  std::wstring key = FoldCase(name);
  std::lock_guard lock(r.mutex);
  auto it = r.byName.find(key);
  return it == r.byName.end() ? 0 : it->second;
}

std::optional<std::wstring> RegisteredMessages::NameOf(UINT id) {
  // Checked before the subtraction below, which is unsigned and would wrap for a smaller id.
  if (id < kFirstRegisteredMessage) return std::nullopt;
  Registry& r = State();
  std::lock_guard lock(r.mutex);
  const std::size_t index = id - kFirstRegisteredMessage;
  if (index >= r.names.size()) return std::nullopt;
  return r.names[index];
}

}  // namespace corvane::os

UINT RegisterWindowMessageW(LPCWSTR name) {
  const UINT id = name != nullptr ? corvane::os::RegisteredMessages::Register(name) : 0;
  if (id == 0) SetLastError(ERROR_INVALID_PARAMETER);
  return id;
}

UINT RegisterWindowMessageA(LPCSTR name) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return RegisterWindowMessageW(corvane::os::Utf8ToWide(name).c_str());
}
