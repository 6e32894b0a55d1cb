/*
 * Client-side calls for driving a tray menu over the session bus. They are used in order: the path
 * from MenuPath goes into MenuItems, and an id found there goes into ClickMenuItem. Each makes one
 * call on the caller's bus and keeps nothing between calls. A failed call gives an empty path or
 * an empty list, while the click hands back the status.
 */
#pragma once
// Reads an exported menu (com.canonical.dbusmenu) as a tray that shows only that would: the
// path from the item's Menu property, the root's entries with their labels, and a click.

#include "platform/desktop/DbusMessage.h"
#include "platform/desktop/SessionBus.h"
#include "platform/desktop/StatusNotifierItem.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace desktoptest {

// The id is what ClickMenuItem takes; the label stays empty for an entry that has none.
struct MenuItem {
  std::int32_t id;
  std::string label;
};

inline std::string MenuPath(corvane::desktop::SessionBus& bus, const std::string& service) {
  auto call = corvane::desktop::NewMethodCall(service, corvane::desktop::StatusNotifierItem::kItemPath,
                                              "org.freedesktop.DBus.Properties", "Get");
  corvane::desktop::AppendStrings(call.get(), {corvane::desktop::StatusNotifierItem::kItemInterface, "Menu"});
  auto reply = bus.Call(std::move(call));
  if (!reply.IsOk()) return {};
  DBusMessageIter it, inner;
  dbus_message_iter_init(reply.Value().get(), &it);
  // A property is returned wrapped in a variant, so the path can be read only after stepping into
  // it.
  if (!corvane::desktop::IntoVariant(it, inner)) return {};
  return corvane::desktop::StringAt(inner).value_or("");
}

// The root's entries, in order; empty when the layout cannot be read.
inline std::vector<MenuItem> MenuItems(corvane::desktop::SessionBus& bus, const std::string& service,
                                       const std::string& path) {
  std::vector<MenuItem> items;
  auto call = corvane::desktop::NewMethodCall(service, path, "com.canonical.dbusmenu", "GetLayout");
  dbus_int32_t parent = 0;
  // Parent 0 is the root of the menu, and a depth of -1 asks for all levels below it.
  dbus_int32_t depth = -1;
  DBusMessageIter in, names;
  dbus_message_iter_init_append(call.get(), &in);
  dbus_message_iter_append_basic(&in, DBUS_TYPE_INT32, &parent);
  dbus_message_iter_append_basic(&in, DBUS_TYPE_INT32, &depth);
  // The argument must be present even when empty; an empty list of names asks for every property.
  dbus_message_iter_open_container(&in, DBUS_TYPE_ARRAY, "s", &names);
  dbus_message_iter_close_container(&in, &names);
  auto reply = bus.Call(std::move(call));
  if (!reply.IsOk()) return items;
  DBusMessageIter it, root, children;
  dbus_message_iter_init(reply.Value().get(), &it);
  dbus_message_iter_next(&it);  // the revision
  dbus_message_iter_recurse(&it, &root);
  dbus_message_iter_next(&root);  // the root's id
  dbus_message_iter_next(&root);  // its properties
  dbus_message_iter_recurse(&root, &children);
  // Each child is a variant around its own structure of id, properties and children. The type test
  // ends the loop, since it no longer matches past the last child.
  for (; dbus_message_iter_get_arg_type(&children) == DBUS_TYPE_VARIANT; dbus_message_iter_next(&children)) {
    DBusMessageIter variant, node, props;
    dbus_message_iter_recurse(&children, &variant);
    dbus_message_iter_recurse(&variant, &node);
    MenuItem item{0, {}};
    dbus_message_iter_get_basic(&node, &item.id);
    dbus_message_iter_next(&node);
    dbus_message_iter_recurse(&node, &props);
    for (; dbus_message_iter_get_arg_type(&props) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&props)) {
      DBusMessageIter entry, value;
      dbus_message_iter_recurse(&props, &entry);
      const std::string key = corvane::desktop::StringAt(entry).value_or("");
      // Moves from the key to its value; the entry must stand there before the variant is opened.
      dbus_message_iter_next(&entry);
      if (key == "label" && corvane::desktop::IntoVariant(entry, value)) {
        item.label = corvane::desktop::StringAt(value).value_or("");
      }
    }
    items.push_back(item);
  }
  return items;
}

inline corvane::Status ClickMenuItem(corvane::desktop::SessionBus& bus, const std::string& service,
                                     const std::string& path, std::int32_t id) {
  auto call = corvane::desktop::NewMethodCall(service, path, "com.canonical.dbusmenu", "Event");
  DBusMessageIter in, data;
  dbus_message_iter_init_append(call.get(), &in);
  // libdbus takes the address of the value to append, so the id is copied into a variable of its
  // own type.
  dbus_int32_t which = id;
  dbus_message_iter_append_basic(&in, DBUS_TYPE_INT32, &which);
  corvane::desktop::AppendString(in, "clicked");
  // Event takes four arguments in a fixed order: id, event name, a variant of data and a
  // timestamp. A click needs no data, but the variant must still hold something, hence the empty
  // string, and the timestamp is sent as 0.
  dbus_message_iter_open_container(&in, DBUS_TYPE_VARIANT, "s", &data);
  corvane::desktop::AppendString(data, "");
  dbus_message_iter_close_container(&in, &data);
  corvane::desktop::AppendUint32(in, 0);
  return bus.Call(std::move(call)).ToStatus();
}

}  // namespace desktoptest
