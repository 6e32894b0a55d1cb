/*
 * Keeps the process-wide list of plugged HID interfaces and serves device opens on their paths.
 * Plugging parses the report descriptor, wraps the interface and its one collection in an
 * InterfaceState, lists that state and then attaches it as the interface's report sink; unplugging
 * takes it off the list first, then detaches the sink. Opens and lookups share one case-blind
 * search that hands out a shared pointer, so a state once found stays alive while another thread
 * unplugs it. The list lock is released before OnOpen, SetSink or an InterfaceState's Open, Unplug
 * or Drops is called.
 */
#include "platform/hid/HidBackend.h"

#include "platform/hid/InterfaceState.h"
#include "platform/hid/ReportDescriptorParser.h"
#include "platform/os/CaseFold.h"

#include <cstdio>

namespace corvane::hid {

namespace {

constexpr wchar_t kPathPrefix[] = L"\\\\?\\hid#";

class HidDeviceProvider final : public os::DeviceProvider {
public:
  DWORD Open(const std::wstring& path, DWORD access, DWORD share, DWORD flags,
             os::RefPtr<os::FileObject>* file) override;
};

struct BusState {
  // This body runs after the members are built, and the destructor's body before they go, so the
  // registered pointer is withdrawn while the provider still exists.
  BusState() { os::RegisterDevicePrefix(kPathPrefix, &provider); }
  ~BusState() { os::UnregisterDevicePrefix(kPathPrefix); }

  HidDeviceProvider provider;
  mutable std::mutex lock;
  std::vector<std::shared_ptr<InterfaceState>> interfaces;  // plug order; guarded by lock

  std::shared_ptr<InterfaceState> Find(const std::wstring& path) const {
    std::lock_guard guard(lock);
    for (const auto& state : interfaces) {
      if (os::EqualsCaseBlind(state->Interface()->Description().path, path)) return state;
    }
    return nullptr;
  }
};

BusState& Bus() {
  static BusState bus;
  return bus;
}

DWORD HidDeviceProvider::Open(const std::wstring& path, DWORD access, DWORD share, DWORD flags,
                              os::RefPtr<os::FileObject>* file) {
  std::shared_ptr<InterfaceState> state = Bus().Find(path);
  if (!state) return ERROR_FILE_NOT_FOUND;
  // No bus lock is held here, so the interface may unplug itself or another from inside OnOpen;
  // with the non-recursive mutex held, that would lock it twice on one thread.
  const DWORD refused = state->Interface()->OnOpen();
  if (refused != ERROR_SUCCESS) return refused;
  return state->Open(access, share, flags, file);
}

// Makes a path fit for error text: each character outside 0x20..0x7E becomes one '?'.
std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
  return out;
}

}  // namespace

void HidInterface::SetSink(std::shared_ptr<InputReportSink> sink) {
  std::lock_guard lock(m_sinkLock);
  m_sink = std::move(sink);
}

void HidInterface::DeliverInputReport(std::span<const std::uint8_t> report) {
  std::shared_ptr<InputReportSink> sink;
  {
    std::lock_guard lock(m_sinkLock);
    // The sink is copied out and called unlocked, since an unplug from inside OnInputReport comes
    // back to SetSink and this same mutex. The copy also keeps the sink alive, so a delivery
    // already under way can still reach it after SetSink(nullptr) has returned.
    sink = m_sink;
  }
  if (sink) sink->OnInputReport(report);
}

HidBus& HidBus::Instance() {
  static HidBus bus;
  // Builds BusState, and so registers the path prefix, before the first caller gets the bus.
  Bus();
  return bus;
}

Status HidBus::Plug(std::shared_ptr<HidInterface> hidInterface) {
  if (!hidInterface) return MakeError(ErrorCode::InvalidArgument, "hid bus: no interface");
  const HidInterfaceDescription& description = hidInterface->Description();
  const std::string where = "hid bus: " + Narrow(description.path) + ": ";
  // The prefix is 8 characters without its terminator, so a path needs at least 9; the bare prefix
  // is refused as well.
  if (description.path.size() <= std::size(kPathPrefix) - 1 ||
      !os::EqualsCaseBlind(std::wstring_view(description.path).substr(0, std::size(kPathPrefix) - 1), kPathPrefix)) {
    return MakeError(ErrorCode::InvalidArgument, where + "path does not start with \\\\?\\hid#");
  }
  Result<ReportDescriptor> parsed = ReportDescriptorParser::Parse(description.reportDescriptor);
  // A descriptor that exceeds a parser limit is reported as BadData like any other bad descriptor;
  // other codes pass through, with the path put before the parser's context.
  if (!parsed) return MakeError(parsed.GetError().code == ErrorCode::LimitExceeded ? ErrorCode::BadData : parsed.GetError().code,
                                where + parsed.GetError().context);
  if (description.topLevelCollection >= parsed.Value().collections.size()) {
    return MakeError(ErrorCode::BadData, where + "descriptor has no top-level collection " +
                                             std::to_string(description.topLevelCollection));
  }
  auto layout = PreparsedData::Create(std::move(parsed.Value().collections[description.topLevelCollection]));
  auto state = std::make_shared<InterfaceState>(hidInterface, std::move(layout));
  BusState& bus = Bus();
  {
    // The search and the push_back share one lock, so two threads plugging the same path cannot
    // both succeed.
    std::lock_guard guard(bus.lock);
    for (const auto& other : bus.interfaces) {
      if (os::EqualsCaseBlind(other->Interface()->Description().path, description.path)) {
        return MakeError(ErrorCode::AlreadyExists, where + "path already plugged");
      }
      if (other->Interface() == hidInterface) return MakeError(ErrorCode::AlreadyExists, where + "interface already plugged");
    }
    bus.interfaces.push_back(state);
  }
  // The state is listed by now, so an open may already find it; a report delivered before this
  // line finds no sink and is dropped.
  hidInterface->SetSink(state);
  return Status::Ok();
}

bool HidBus::Unplug(const std::wstring& path) {
  BusState& bus = Bus();
  std::shared_ptr<InterfaceState> state;
  {
    std::lock_guard guard(bus.lock);
    for (auto it = bus.interfaces.begin(); it != bus.interfaces.end(); ++it) {
      if (os::EqualsCaseBlind((*it)->Interface()->Description().path, path)) {
        state = *it;
        bus.interfaces.erase(it);
        break;
      }
    }
  }
  if (!state) return false;
  // Only the thread that erased the entry gets here. The sink goes first, so new reports stop
  // before the state is told to unplug.
  state->Interface()->SetSink(nullptr);
  state->Unplug();
  return true;
}

void HidBus::UnplugAll() {
  // Works on a snapshot, because Unplug takes the list lock itself. A path removed meanwhile just
  // makes Unplug return false; an interface plugged after the snapshot stays.
  for (const std::wstring& path : Paths()) Unplug(path);
}

std::vector<std::wstring> HidBus::Paths() const {
  BusState& bus = Bus();
  std::lock_guard guard(bus.lock);
  std::vector<std::wstring> paths;
  paths.reserve(bus.interfaces.size());
  for (const auto& state : bus.interfaces) paths.push_back(state->Interface()->Description().path);
  return paths;
}

std::shared_ptr<HidInterface> HidBus::Find(const std::wstring& path) const {
  std::shared_ptr<InterfaceState> state = Bus().Find(path);
  return state ? state->Interface() : nullptr;
}

std::optional<HidBus::DropCounts> HidBus::Drops(const std::wstring& path) const {
  std::shared_ptr<InterfaceState> state = Bus().Find(path);
  if (!state) return std::nullopt;
  return state->Drops();
}

std::wstring MakeInterfacePath(std::uint16_t vendorId, std::uint16_t productId, std::optional<unsigned> interfaceNumber,
                               std::optional<unsigned> collectionNumber, const std::wstring& instance) {
  wchar_t ids[64];
  std::swprintf(ids, std::size(ids), L"vid_%04x&pid_%04x", vendorId, productId);
  std::wstring path = kPathPrefix;
  path += ids;
  // Tests presence, not value: interface 0 still gives "&mi_00". The mask keeps the field at two
  // digits, so 0x102 gives "&mi_02".
  if (interfaceNumber) {
    std::swprintf(ids, std::size(ids), L"&mi_%02x", *interfaceNumber & 0xFFu);
    path += ids;
  }
  if (collectionNumber) {
    std::swprintf(ids, std::size(ids), L"&col%02x", *collectionNumber & 0xFFu);
    path += ids;
  }
  path += L'#';
  path += instance;
  path += L"#{4d1e55b2-f16f-11cf-88cb-001111000030}";
  return path;
}

}  // namespace corvane::hid
