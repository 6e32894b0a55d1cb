/*
 * Ties handle values to shared objects through one mutex-guarded table, and gives each request the
 * libcurl multi handle its transfer runs on. A lookup hands out a shared owner, so an object that
 * another thread removes from the table lives on until the last call using it lets go.
 */
#include "platform/http/InternetObjects.h"

#include "platform/os/LastError.h"

#include <algorithm>

namespace corvane::http {

void EnsureCurlInitialized() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

RequestObject::RequestObject() {
  EnsureCurlInitialized();
  multi = curl_multi_init();
}

RequestObject::~RequestObject() {
  transfer.reset();  // removes its easy handle from the multi first
  if (multi != nullptr) curl_multi_cleanup(multi);
}

void RequestObject::Cancel() {
  // The flag is stored before the wake-up, so a poll that returns because of it already finds the
  // request cancelled.
  cancelled.store(true, std::memory_order_release);
  if (multi != nullptr) curl_multi_wakeup(multi);
}

InternetHandleTable& InternetHandleTable::Instance() {
  static InternetHandleTable table;
  return table;
}

HINTERNET InternetHandleTable::Insert(std::shared_ptr<InternetObject> object) {
  std::lock_guard lock(m_mutex);
  if (m_entries.size() >= kMaxHandles) return nullptr;
  // Advancing before use makes the first handle 0x10004; a full table returns null without using
  // up a value.
  m_next += 4;
  m_entries.emplace_back(m_next, std::move(object));
  return reinterpret_cast<HINTERNET>(m_next);
}

std::shared_ptr<InternetObject> InternetHandleTable::Lookup(HINTERNET handle) const {
  const auto key = reinterpret_cast<std::uintptr_t>(handle);
  std::lock_guard lock(m_mutex);
  auto it = std::find_if(m_entries.begin(), m_entries.end(), [key](const auto& e) { return e.first == key; });
  return it == m_entries.end() ? nullptr : it->second;
}

std::shared_ptr<InternetObject> InternetHandleTable::Remove(HINTERNET handle) {
  const auto key = reinterpret_cast<std::uintptr_t>(handle);
  std::lock_guard lock(m_mutex);
  auto it = std::find_if(m_entries.begin(), m_entries.end(), [key](const auto& e) { return e.first == key; });
  if (it == m_entries.end()) return nullptr;
  // Moving the object out before the erase keeps its destructor from running under the table lock.
  std::shared_ptr<InternetObject> object = std::move(it->second);
  m_entries.erase(it);
  return object;
}

}  // namespace corvane::http

namespace corvane::http {

BOOL FailWith(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace corvane::http
