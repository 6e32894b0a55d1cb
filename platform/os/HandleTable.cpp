/*
 * Maps small integer handles to counted objects in one process-wide table, and builds the Win32
 * handle calls on it. Insert stores a reference with its access mask and returns the slot as a
 * handle; Lookup turns the handle back into a reference, and Close empties the slot. Readers share
 * the table lock, while Insert and Close hold it alone. Each object also counts its open handles,
 * apart from its references, so that it can be told when the last one closes.
 */
#include "platform/os/HandleTable.h"

#include "platform/os/LastError.h"

#include <mutex>
#include <shared_mutex>
#include <unistd.h>
#include <deque>
#include <vector>

namespace corvane::os {
namespace {

struct Slot {
  // A null object marks a free slot; the lookups and Close rely on this.
  RefPtr<Object> object;
  DWORD access = 0;
};

struct Table {
  mutable std::shared_mutex mutex;
  std::vector<Slot> slots;
  // Freed slots wait in arrival order and are reused only once many are free, so a stale handle
  // kept in some record is unlikely to name a new, unrelated object soon after.
  std::deque<std::size_t> freeSlots;
  std::size_t used = 0;
};

Table& TheTable() {
  static auto* table = new Table();  // never destroyed: detached threads may outlive main
  return *table;
}

// Handles are (slot + 1) * 4: never null, never negative, always a multiple of 4.
bool SlotOf(HANDLE handle, std::size_t* slot) {
  const auto value = reinterpret_cast<std::intptr_t>(handle);
  // Handle 12 gives 12 / 4 - 1 = slot 2. Null, negative and unaligned values stop here and never
  // reach the table.
  if (value <= 0 || value % 4 != 0) return false;
  *slot = static_cast<std::size_t>(value / 4 - 1);
  return true;
}

constexpr std::size_t kReuseAfter = 1024;

}  // namespace

HandleTable& HandleTable::Instance() {
  static HandleTable table;
  return table;
}

HANDLE HandleTable::Insert(const RefPtr<Object>& object, DWORD access) {
  if (!object) return nullptr;
  Table& t = TheTable();
  std::unique_lock lock(t.mutex);
  std::size_t slot;
  // With 1024 free slots the table still grows; the 1025th makes the oldest one reusable. Once the
  // table has kMaxHandles slots, any free slot is taken at once.
  if (t.freeSlots.size() > kReuseAfter || (!t.freeSlots.empty() && t.slots.size() >= kMaxHandles)) {
    slot = t.freeSlots.front();
    t.freeSlots.pop_front();
  } else {
    if (t.slots.size() >= kMaxHandles) return nullptr;
    slot = t.slots.size();
    t.slots.emplace_back();
  }
  t.slots[slot] = Slot{object, access};
  ++t.used;
  // Each handle counts, so an object inserted twice must be closed twice before LastHandleClosed
  // runs.
  object->HandleCount().fetch_add(1, std::memory_order_relaxed);
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>((slot + 1) * 4));
}

RefPtr<Object> HandleTable::Lookup(HANDLE handle) const {
  std::size_t slot;
  if (!SlotOf(handle, &slot)) return nullptr;
  Table& t = TheTable();
  std::shared_lock lock(t.mutex);
  if (slot >= t.slots.size()) return nullptr;
  // The reference is copied under the lock, so the object stays alive for the caller even if
  // another thread closes the handle right after.
  return t.slots[slot].object;
}

DWORD HandleTable::GrantedAccess(HANDLE handle) const {
  std::size_t slot;
  if (!SlotOf(handle, &slot)) return 0;
  Table& t = TheTable();
  std::shared_lock lock(t.mutex);
  if (slot >= t.slots.size() || !t.slots[slot].object) return 0;
  return t.slots[slot].access;
}

bool HandleTable::Close(HANDLE handle) {
  std::size_t slot;
  if (!SlotOf(handle, &slot)) return false;
  // Declared outside the locked block, so a reference that turns out to be the last is also
  // released after the table is unlocked.
  RefPtr<Object> object;
  {
    Table& t = TheTable();
    std::unique_lock lock(t.mutex);
    if (slot >= t.slots.size() || !t.slots[slot].object) return false;
    object = std::move(t.slots[slot].object);
    // Clears the access mask as well and leaves the slot marked free before its index is queued.
    t.slots[slot] = Slot{};
    t.freeSlots.push_back(slot);
    --t.used;
  }
  // Outside the table lock: the object may call back into the layer.
  if (object->HandleCount().fetch_sub(1, std::memory_order_acq_rel) == 1) object->LastHandleClosed();
  return true;
}

std::size_t HandleTable::Count() const {
  Table& t = TheTable();
  std::shared_lock lock(t.mutex);
  return t.used;
}

}  // namespace corvane::os

using corvane::os::HandleTable;

BOOL CloseHandle(HANDLE handle) {
  if (!HandleTable::Instance().Close(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

// The pseudo handle -1 is no table entry; SlotOf refuses it as negative.
HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)); }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

// Makes a second handle to the same object with its own access mask, so either handle can be
// closed without ending the other. Both process arguments must be the pseudo handle of this
// process.
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target, DWORD access,
                     BOOL /*inherit*/, DWORD options) {
  if (sourceProcess != GetCurrentProcess() || targetProcess != GetCurrentProcess() || target == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HandleTable& table = HandleTable::Instance();
  // Holding this reference keeps the object alive until Insert has taken its own, even if the
  // source is closed meanwhile.
  auto object = table.Lookup(source);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const DWORD granted = (options & DUPLICATE_SAME_ACCESS) ? table.GrantedAccess(source) : access;
  *target = table.Insert(object, granted);
  return *target != nullptr ? TRUE : FALSE;
}
