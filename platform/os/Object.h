#pragma once
// Reference-counted kernel objects shared by the user-mode layer and the hosted kernel layer:
// an event the program creates is the very object the driver references by handle.

#include <atomic>
#include <string>
#include <utility>

namespace corvane::os {

enum class ObjectType { Event, Mutex, Thread, Process, File, Semaphore, Other };

class Object {
public:
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  void AddRef() { m_refs.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    // acq_rel: the last release must see every write made through other references.
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  int RefCount() const { return m_refs.load(std::memory_order_relaxed); }
  // Adds a reference only while the object is still alive (for weak look-ups by name).
  bool TryAddRef() {
    int n = m_refs.load(std::memory_order_relaxed);
    while (n > 0) {
      if (m_refs.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel)) return true;
    }
    return false;
  }

  // Called by the handle table when the last handle to the object is closed (references held
  // by the kernel layer or by pending requests may keep it alive longer).
  virtual void LastHandleClosed() {}
  std::atomic<int>& HandleCount() { return m_handles; }

  virtual ObjectType Type() const = 0;
  const std::wstring& Name() const { return m_name; }
  void SetName(std::wstring name) { m_name = std::move(name); }

protected:
  Object() = default;
  virtual ~Object() = default;

private:
  std::atomic<int> m_refs{1};
  std::atomic<int> m_handles{0};
  std::wstring m_name;
};

// Owning reference. Adopt() takes over an existing reference; Retain() adds one.
template <typename T>
class RefPtr {
public:
  RefPtr() = default;
  RefPtr(std::nullptr_t) {}
  RefPtr(const RefPtr& other) : m_ptr(other.m_ptr) {
    if (m_ptr) m_ptr->AddRef();
  }
  RefPtr(RefPtr&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
  template <typename U>
  RefPtr(const RefPtr<U>& other) : m_ptr(other.Get()) {
    if (m_ptr) m_ptr->AddRef();
  }
  ~RefPtr() {
    if (m_ptr) m_ptr->Release();
  }
  RefPtr& operator=(RefPtr other) {
    std::swap(m_ptr, other.m_ptr);
    return *this;
  }

  static RefPtr Adopt(T* ptr) {
    RefPtr r;
    r.m_ptr = ptr;
    return r;
  }
  static RefPtr Retain(T* ptr) {
    if (ptr) ptr->AddRef();
    return Adopt(ptr);
  }
  template <typename... Args>
  static RefPtr Make(Args&&... args) {
    return Adopt(new T(std::forward<Args>(args)...));
  }

  T* Get() const { return m_ptr; }
  T* operator->() const { return m_ptr; }
  T& operator*() const { return *m_ptr; }
  explicit operator bool() const { return m_ptr != nullptr; }
  T* Leak() { return std::exchange(m_ptr, nullptr); }

private:
  T* m_ptr = nullptr;
};

template <typename T, typename U>
RefPtr<T> StaticRefCast(const RefPtr<U>& p) {
  return RefPtr<T>::Retain(static_cast<T*>(p.Get()));
}

}  // namespace corvane::os
