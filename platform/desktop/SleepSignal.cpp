/*
 * Follows logind's sleep announcements over a bus connection of its own and hands each one to the
 * sink as a bool. Create connects, installs the handler, adds the match rules and then asks who
 * owns logind's name. From then on Handle, on the dispatch thread, keeps m_owner current from the
 * daemon's announcements and passes on a signal just when its sender is that owner. m_ownerMutex
 * guards the owner, which both threads write.
 */
#include "platform/desktop/SleepSignal.h"

#include "platform/desktop/DbusMessage.h"
#include "platform/desktop/SessionBus.h"

#include <sys/stat.h>

#include <cstdlib>

namespace corvane::desktop {

namespace {

constexpr const char* kStandardSocket = "/run/dbus/system_bus_socket";

std::string SleepMatch() {
  return std::string("type='signal',sender='") + SleepSignal::kLogindName + "',path='" + SleepSignal::kLogindPath +
         "',interface='" + SleepSignal::kManagerInterface + "',member='" + SleepSignal::kSignalName + "'";
}

}  // namespace

std::string SleepSignal::SystemBusAddress() {
  const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  // A variable that is set but empty counts as unset and falls through to the socket.
  if (address && *address) return address;
  struct stat st {};
  if (stat(kStandardSocket, &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
  return std::string("unix:path=") + kStandardSocket;
}

std::unique_ptr<SleepSignal> SleepSignal::Create(const std::string& address, Sink sink) {
  auto connected = SessionBus::Connect(address);
  if (!connected.IsOk()) return nullptr;
  std::unique_ptr<SleepSignal> signal(new SleepSignal(std::move(connected).Value(), std::move(sink)));
  SessionBus& bus = *signal->m_bus;
  // Matches first, so an owner that changes meanwhile is heard.
  signal->m_handlerId = bus.AddHandler([raw = signal.get()](DBusMessage& m) { return raw->Handle(m); });
  // On refusal the half-built object is destroyed here, and its destructor takes the handler off
  // again.
  if (!bus.AddMatch(NameOwnerMatch(kLogindName)).IsOk() || !bus.AddMatch(SleepMatch()).IsOk()) return nullptr;
  auto owner = bus.NameOwner(kLogindName);
  // A failed lookup is not fatal: m_owner stays empty, and Handle drops sleep signals until the
  // daemon announces an owner.
  if (owner.IsOk()) {
    // The dispatch thread may meanwhile have heard a change after the daemon answered.
    std::lock_guard lock(signal->m_ownerMutex);
    if (!signal->m_ownerHeard) signal->m_owner = owner.Value();
  }
  return signal;
}

SleepSignal::SleepSignal(std::unique_ptr<SessionBus> bus, Sink sink) : m_bus(std::move(bus)), m_sink(std::move(sink)) {}

SleepSignal::~SleepSignal() {
  // The connection goes with the object; the handler must not run once this is half gone.
  if (m_handlerId != 0) m_bus->RemoveHandler(m_handlerId);
}

const std::string& SleepSignal::UniqueName() const { return m_bus->UniqueName(); }

bool SleepSignal::Handle(DBusMessage& message) {
  const char* sender = dbus_message_get_sender(&message);
  if (!sender) return false;
  // Only the bus daemon says who owns a name.
  if (std::optional<NameOwnerChange> change = DaemonNameOwnerChanged(message, kLogindName)) {
    std::lock_guard lock(m_ownerMutex);
    // Empty when logind left the bus, so nothing passes the sender check until a new owner
    // appears.
    m_owner = change->newOwner;
    m_ownerHeard = true;
    return false;
  }
  if (!dbus_message_is_signal(&message, kManagerInterface, kSignalName)) return false;
  const char* path = dbus_message_get_path(&message);
  if (!path || std::string(path) != kLogindPath) return false;
  {
    // The lock ends with this block, so the sink runs without it.
    std::lock_guard lock(m_ownerMutex);
    if (m_owner.empty() || m_owner != sender) return false;
  }
  dbus_bool_t sleeping = FALSE;
  if (!dbus_message_get_args(&message, nullptr, DBUS_TYPE_BOOLEAN, &sleeping, DBUS_TYPE_INVALID)) return false;
  if (m_sink) m_sink(sleeping != FALSE);
  return true;
}

}  // namespace corvane::desktop
