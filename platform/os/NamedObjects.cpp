#include "platform/os/NamedObjects.h"

#include <mutex>
#include <unordered_map>

namespace corvane::os {
namespace {

struct Namespace {
  std::mutex mutex;
  std::unordered_map<std::wstring, Object*> objects;
};

Namespace& TheNamespace() {
  static auto* ns = new Namespace();  // never destroyed: detached threads may outlive main
  return *ns;
}

}  // namespace

RefPtr<Object> NamedObjects::Find(const std::wstring& name) {
  Namespace& ns = TheNamespace();
  std::lock_guard lock(ns.mutex);
  auto it = ns.objects.find(name);
  if (it == ns.objects.end() || !it->second->TryAddRef()) return nullptr;
  return RefPtr<Object>::Adopt(it->second);
}

bool NamedObjects::Insert(Object* object) {
  Namespace& ns = TheNamespace();
  RefPtr<Object> holder;  // dropped after the lock: it may be the last reference, whose removal locks
  std::lock_guard lock(ns.mutex);
  auto [it, inserted] = ns.objects.try_emplace(object->Name(), object);
  if (inserted) return true;
  // An entry whose object is already dying no longer holds the name.
  if (it->second->TryAddRef()) {
    holder = RefPtr<Object>::Adopt(it->second);
    return false;
  }
  it->second = object;
  return true;
}

void NamedObjects::Remove(Object* object) {
  Namespace& ns = TheNamespace();
  std::lock_guard lock(ns.mutex);
  auto it = ns.objects.find(object->Name());
  if (it != ns.objects.end() && it->second == object) ns.objects.erase(it);
}

}  // namespace corvane::os
