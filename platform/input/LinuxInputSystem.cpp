/*
 * Keeps open event nodes, virtual devices and USB devices in three tables, and hands out integers
 * for them. A call copies the shared pointer out of its table under m_mutex and then works on the
 * device without that lock, so a slow transfer or poll does not hold up the others. Event nodes
 * and virtual devices add a mutex of their own around libevdev calls. Closing a handle removes the
 * table entry; the device itself is freed when the last call using it returns.
 */
#include "platform/input/LinuxInputSystem.h"

#include "platform/input/EvdevReadLoop.h"

#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <libusb.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace corvane::input {

// Owns both the descriptor and the libevdev state, since libevdev_free does not close the
// descriptor. Early returns in OpenEventNode rely on this destructor.
struct LinuxInputSystem::Node {
  int fd = -1;
  libevdev* device = nullptr;
  std::mutex mutex;    // libevdev keeps state per device
  EvdevReadLoop loop;  // guarded by mutex; a state change may span reads
  ~Node() {
    if (device != nullptr) libevdev_free(device);
    if (fd >= 0) ::close(fd);
  }
};

// The uinput device goes first, then the description it was made from.
struct LinuxInputSystem::Virtual {
  libevdev* device = nullptr;
  libevdev_uinput* uinput = nullptr;
  std::mutex mutex;
  ~Virtual() {
    if (uinput != nullptr) libevdev_uinput_destroy(uinput);
    if (device != nullptr) libevdev_free(device);
  }
};

struct LinuxInputSystem::Usb {
  libusb_device_handle* handle = nullptr;
  ~Usb() {
    if (handle != nullptr) libusb_close(handle);
  }
};

LinuxInputSystem& LinuxInputSystem::Instance() {
  static auto* system = new LinuxInputSystem();  // never destroyed: readers may end late
  return *system;
}

LinuxInputSystem::~LinuxInputSystem() {
  m_nodes.clear();
  m_virtuals.clear();
  // The USB handles must be closed before libusb_exit ends their context, so no transfer may still
  // be running here.
  m_usbDevices.clear();
  if (m_usbContext != nullptr) libusb_exit(static_cast<libusb_context*>(m_usbContext));
}

// Test runs set this so that nothing can reach the machine's real devices.
Status LinuxInputSystem::CheckAllowed() const {
  // Checked where handles are made; the other calls need such a handle and do not ask again. Only
  // a value starting with '1' forbids; unset, empty or "0" allows.
  if (const char* forbid = std::getenv("CORVANE_FORBID_REAL_HIDRAW"); forbid != nullptr && *forbid == '1')
    return MakeError(ErrorCode::AccessDenied, "real input devices are forbidden here");
  return Status::Ok();
}

template <typename T>
std::shared_ptr<T> LinuxInputSystem::Find(const std::map<int, std::shared_ptr<T>>& table, int handle) const {
  // The copy made under the lock keeps the device alive even if another thread closes the handle
  // right after.
  std::lock_guard lock(m_mutex);
  auto it = table.find(handle);
  return it == table.end() ? nullptr : it->second;
}

Result<int> LinuxInputSystem::OpenEventNode(const std::filesystem::path& path, ProductId expected) {
  if (Status allowed = CheckAllowed(); !allowed.IsOk()) return allowed.GetError();
  auto node = std::make_shared<Node>();
  // O_NONBLOCK is needed because the read loop runs until libevdev reports -EAGAIN; a blocking
  // read would wait there with the node's mutex held.
  node->fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (node->fd < 0) {
    return MakeError(errno == EACCES || errno == EPERM ? ErrorCode::AccessDenied : ErrorCode::NotFound,
                     "cannot open " + path.string() + ": " + std::strerror(errno));
  }
  if (const int rc = libevdev_new_from_fd(node->fd, &node->device); rc < 0) {
    // Leaves ~Node nothing to free but the descriptor.
    node->device = nullptr;
    return MakeError(ErrorCode::BadData, path.string() + " is not an event node: " + std::strerror(-rc));
  }
  // Asked of the open descriptor, which stays with its device even if the path is given to another
  // one later.
  if (libevdev_get_id_vendor(node->device) != expected.vendorId || libevdev_get_id_product(node->device) != expected.productId)
    return MakeError(ErrorCode::NotFound, path.string() + " now belongs to another device");
  std::lock_guard lock(m_mutex);
  // One counter serves the three tables, so a handle of one kind is not found in the table of
  // another.
  const int handle = m_next++;
  m_nodes.emplace(handle, std::move(node));
  return handle;
}

Status LinuxInputSystem::GrabEventNode(int handle, bool grab) {
  const std::shared_ptr<Node> node = Find(m_nodes, handle);
  if (!node) return MakeError(ErrorCode::NotFound, "no such event node");
  std::lock_guard lock(node->mutex);
  const int rc = libevdev_grab(node->device, grab ? LIBEVDEV_GRAB : LIBEVDEV_UNGRAB);
  // Reported as Busy whatever the errno; the text carries the actual reason.
  if (rc < 0) return MakeError(ErrorCode::Busy, std::string("EVIOCGRAB failed: ") + std::strerror(-rc));
  return Status::Ok();
}

Result<std::size_t> LinuxInputSystem::ReadEvents(int handle, std::span<input_event> out, int timeoutMs) {
  const std::shared_ptr<Node> node = Find(m_nodes, handle);
  if (!node) return MakeError(ErrorCode::NotFound, "no such event node");
  bool pending = false;
  {
    // What libevdev holds already (the rest of a state change, or of a read that filled the
    // last batch) does not make the node readable again.
    std::lock_guard lock(node->mutex);
    pending = node->loop.Syncing() || libevdev_has_event_pending(node->device) > 0;
  }
  // The wait runs without the node's mutex, so a grab or close from another thread need not sit
  // out timeoutMs.
  if (!pending) {
    pollfd p{node->fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    // A signal counts as a time-out: the caller gets 0 events and simply calls again.
    if (ready < 0) return errno == EINTR ? Result<std::size_t>(std::size_t{0}) : MakeError(ErrorCode::IoError, "poll failed");
    if (ready == 0) return std::size_t{0};
    // Tested before reading, so a hang-up wins even when POLLIN is set as well.
    if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return MakeError(ErrorCode::Disconnected, "the node is gone");
  }
  std::lock_guard lock(node->mutex);
  return node->loop.Read(
      [device = node->device](unsigned flags, input_event& event) { return libevdev_next_event(device, flags, &event); },
      out);
}

void LinuxInputSystem::CloseEventNode(int handle) {
  std::shared_ptr<Node> node;
  {
    std::lock_guard lock(m_mutex);
    auto it = m_nodes.find(handle);
    if (it == m_nodes.end()) return;
    // Out of the table first, so new calls no longer find the node; the lock below then waits for
    // a read in progress.
    node = std::move(it->second);
    m_nodes.erase(it);
  }
  // Ungrabbed explicitly, because a reader still holding the node would keep the descriptor, and
  // the grab with it, open. The lock is declared after node and so is released before the mutex
  // can be destroyed.
  std::lock_guard lock(node->mutex);
  (void)libevdev_grab(node->device, LIBEVDEV_UNGRAB);
}

Result<int> LinuxInputSystem::CreateVirtualDevice(const VirtualDeviceLayout& layout) {
  if (Status allowed = CheckAllowed(); !allowed.IsOk()) return allowed.GetError();
  auto made = std::make_shared<Virtual>();
  made->device = libevdev_new();
  if (made->device == nullptr) return MakeError(ErrorCode::Internal, "libevdev_new failed");
  libevdev_set_name(made->device, layout.name.c_str());
  libevdev_set_id_bustype(made->device, BUS_VIRTUAL);
  libevdev_set_id_vendor(made->device, layout.vendorId);
  libevdev_set_id_product(made->device, layout.productId);
  for (const EventCode& code : layout.codes) {
    // With no extra data passed, libevdev refuses EV_ABS and EV_REP codes, so a layout with one
    // ends here as InvalidArgument.
    if (libevdev_enable_event_code(made->device, code.type, code.code, nullptr) != 0)
      return MakeError(ErrorCode::InvalidArgument, "event code cannot be enabled");
  }
  // In managed mode libevdev opens /dev/uinput itself and closes it again on destroy.
  const int rc = libevdev_uinput_create_from_device(made->device, LIBEVDEV_UINPUT_OPEN_MANAGED, &made->uinput);
  if (rc < 0) {
    made->uinput = nullptr;
    return MakeError(rc == -EACCES || rc == -EPERM ? ErrorCode::AccessDenied : ErrorCode::IoError,
                     std::string("cannot create a uinput device: ") + std::strerror(-rc));
  }
  std::lock_guard lock(m_mutex);
  const int handle = m_next++;
  m_virtuals.emplace(handle, std::move(made));
  return handle;
}

Status LinuxInputSystem::WriteEvents(int handle, std::span<const input_event> events) {
  const std::shared_ptr<Virtual> device = Find(m_virtuals, handle);
  if (!device) return MakeError(ErrorCode::NotFound, "no such virtual device");
  // Held for the whole batch, so events of two callers do not mix within a frame. A failure midway
  // leaves the earlier events sent.
  std::lock_guard lock(device->mutex);
  for (const input_event& event : events) {
    const int rc = libevdev_uinput_write_event(device->uinput, event.type, event.code, event.value);
    if (rc < 0) return MakeError(ErrorCode::IoError, std::string("uinput write failed: ") + std::strerror(-rc));
  }
  return Status::Ok();
}

void LinuxInputSystem::DestroyVirtualDevice(int handle) {
  std::lock_guard lock(m_mutex);
  m_virtuals.erase(handle);
}

Result<int> LinuxInputSystem::OpenUsbDevice(std::uint8_t bus, std::uint8_t address, std::uint16_t vendorId,
                                            std::uint16_t productId) {
  if (Status allowed = CheckAllowed(); !allowed.IsOk()) return allowed.GetError();
  libusb_context* context = nullptr;
  {
    std::lock_guard lock(m_mutex);
    // One context is made at first use and shared by later opens. A failed init leaves the member
    // null, so the next call tries again.
    if (m_usbContext == nullptr) {
      libusb_context* made = nullptr;
      if (libusb_init(&made) != 0) return MakeError(ErrorCode::IoError, "libusb_init failed");
      m_usbContext = made;
    }
    context = static_cast<libusb_context*>(m_usbContext);
  }
  libusb_device** list = nullptr;
  const ssize_t count = libusb_get_device_list(context, &list);
  if (count < 0) return MakeError(ErrorCode::IoError, "no USB device list");
  auto usb = std::make_shared<Usb>();
  int error = LIBUSB_ERROR_NOT_FOUND;
  for (ssize_t i = 0; i < count; ++i) {
    libusb_device* device = list[i];
    if (libusb_get_bus_number(device) != bus || libusb_get_device_address(device) != address) continue;
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(device, &descriptor) != 0 || descriptor.idVendor != vendorId ||
        descriptor.idProduct != productId)
      break;  // another device took the address
    error = libusb_open(device, &usb->handle);
    break;
  }
  // Must follow libusb_open: the 1 drops the list's reference to each device, and the open handle
  // holds one of its own.
  libusb_free_device_list(list, 1);
  if (error != 0 || usb->handle == nullptr) {
    usb->handle = nullptr;
    return MakeError(error == LIBUSB_ERROR_ACCESS ? ErrorCode::AccessDenied : ErrorCode::NotFound,
                     std::string("cannot open the USB device: ") + libusb_error_name(error));
  }
  std::lock_guard lock(m_mutex);
  const int handle = m_next++;
  m_usbDevices.emplace(handle, std::move(usb));
  return handle;
}

UsbTransferResult LinuxInputSystem::ControlTransfer(int handle, const UsbSetup& setup, std::span<std::uint8_t> data,
                                                    unsigned timeoutMs) {
  const std::shared_ptr<Usb> usb = Find(m_usbDevices, handle);
  if (!usb) return {UsbFailure::Gone, 0};
  // The smaller of the two keeps libusb within the buffer: a setup length of 64 with 8 bytes of
  // data asks for 8. The result fits 16 bits because setup.length does.
  const std::uint16_t length = static_cast<std::uint16_t>(std::min<std::size_t>(setup.length, data.size()));
  const int rc = libusb_control_transfer(usb->handle, setup.requestType, setup.request, setup.value, setup.index,
                                         data.data(), length, timeoutMs);
  // rc is the number of bytes moved and may be less than asked; a short transfer is still a
  // success.
  if (rc >= 0) return {UsbFailure::None, static_cast<std::size_t>(rc)};
  switch (rc) {
    // A stall is how a device turns down a control request, so it is kept apart from a lost
    // device.
    case LIBUSB_ERROR_PIPE: return {UsbFailure::Stall, 0};
    case LIBUSB_ERROR_NO_DEVICE: return {UsbFailure::Gone, 0};
    case LIBUSB_ERROR_TIMEOUT: return {UsbFailure::Timeout, 0};
    default: return {UsbFailure::Other, 0};
  }
}

void LinuxInputSystem::CloseUsbDevice(int handle) {
  std::lock_guard lock(m_mutex);
  // A transfer in progress holds its own reference, so the handle closes once that returns.
  m_usbDevices.erase(handle);
}

}  // namespace corvane::input
