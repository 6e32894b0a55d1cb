/*
 * Serves strings, menus, accelerators and dialogs by number from one table that Install fills.
 * Lookups copy the entry out under the table's mutex, so a result stays valid when another thread
 * installs a new table. LoadStringW reads from that table, while LoadIconW and LoadCursorW know
 * one stock object each and do not consult it.
 */
#include "platform/os/ProgramResources.h"

#include "platform/os/LastError.h"

#include <algorithm>
#include <mutex>

namespace corvane::os {
namespace {

struct Table {
  std::mutex mutex;
  ProgramResources resources;  // guarded by mutex
};

Table& TheTable() {
  static auto* table = new Table();  // never destroyed: windows of detached threads may still load
  return *table;
}

template <typename Value>
std::optional<Value> Find(const std::map<WORD, Value>& map, WORD id) {
  auto found = map.find(id);
  if (found == map.end()) return std::nullopt;
  return found->second;
}

// Stock objects are addresses of these, so they are unique and never null.
struct StockObject {
  int unused = 0;
};
StockObject g_applicationIcon;
StockObject g_arrowCursor;

}  // namespace

// Replaces the whole table; ids that the new one lacks are gone, not merged in from the old one.
void ResourceTable::Install(ProgramResources resources) {
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  table.resources = std::move(resources);
}

std::optional<std::wstring> ResourceTable::String(WORD id) {
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  return Find(table.resources.strings, id);
}

std::optional<std::vector<MenuItemResource>> ResourceTable::Menu(WORD id) {
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  return Find(table.resources.menus, id);
}

std::optional<std::vector<ACCEL>> ResourceTable::Accelerators(WORD id) {
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  return Find(table.resources.accelerators, id);
}

std::optional<DialogResource> ResourceTable::Dialog(WORD id) {
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  return Find(table.resources.dialogs, id);
}

std::optional<WORD> ResourceTable::IdOf(LPCWSTR name) {
  // Null needs its own test, since IS_INTRESOURCE would accept it as id 0.
  if (name == nullptr || !IS_INTRESOURCE(name)) return std::nullopt;
  return static_cast<WORD>(reinterpret_cast<std::uintptr_t>(name));
}

}  // namespace corvane::os

using namespace corvane::os;

int LoadStringW(HINSTANCE, UINT id, LPWSTR buffer, int bufferMax) {
  // The id is checked before it is narrowed to a WORD; 0x10001 would otherwise load string 1.
  if (buffer == nullptr || bufferMax <= 0 || id > 0xFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Emptied before the lookup, so an unknown id leaves a valid empty string behind.
  buffer[0] = L'\0';
  std::optional<std::wstring> text = ResourceTable::String(static_cast<WORD>(id));
  if (!text) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  // One place is kept for the terminator: "Settings" with bufferMax 5 is cut to "Sett" and returns
  // 4. An empty string that was found returns 0 as well, but leaves the last error alone.
  const std::size_t count = std::min(text->size(), static_cast<std::size_t>(bufferMax - 1));
  std::copy_n(text->data(), count, buffer);
  buffer[count] = L'\0';
  return static_cast<int>(count);
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
  // A null or textual name has no id and so does not equal the stock icon's. The address returned
  // is just an identity; there is no image behind it.
  if (instance == nullptr && ResourceTable::IdOf(name) == ResourceTable::IdOf(IDI_APPLICATION))
    return reinterpret_cast<HICON>(&g_applicationIcon);
  SetLastError(instance == nullptr ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  // Works as LoadIconW does: the arrow is found with a null instance, and a module's own cursors
  // are reported as a missing resource type.
  if (instance == nullptr && ResourceTable::IdOf(name) == ResourceTable::IdOf(IDC_ARROW))
    return reinterpret_cast<HCURSOR>(&g_arrowCursor);
  SetLastError(instance == nullptr ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}
