/*
 * Keeps two views of the same devices: files and links on disk for code that searches sysfs, and
 * maps under one mutex for code that opens handles. AddUsbDevice fills both, and Unplug takes the
 * files away and ends the nodes. Events travel from Send or Report through a socket pair to
 * ReadEvents, while WriteEvents stores what the code under test emits for Written to return. USB
 * handles lead to a small register model that answers control transfers. Tests set up devices
 * first, then read the records.
 */
#pragma once
// A fake of everything the mouse family's Linux forms reach: a sysfs tree in the real layout
// under a temporary folder, event nodes that deliver input_event records written by the test
// (a socket pair each), a recorder of opens, grabs, virtual devices and what is written to them,
// and USB devices that answer vendor requests like the mouse's sensor. Never touches /sys or /dev.

#include "platform/input/InputSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <ostream>
#include <poll.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace corvane::input::test {

// Real-time guard for waits on reader threads; a healthy run never reaches it.
inline constexpr int kIoGuardMs = 5000;

// Checks the condition about once a millisecond and gives up only after a failed check past the
// deadline. The condition runs on the caller's thread, so it must take whatever locks its data
// needs.
template <typename Cond>
bool WaitFor(Cond cond, int guardMs = kIoGuardMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

struct FakeNodeLayout {
  unsigned number;     // eventN
  unsigned interface;  // bInterfaceNumber of its USB interface
  bool pointer;        // relative X/Y and buttons; otherwise keys
};

// An input_event without its time, so that tests can compare events by type, code and value alone.
struct WrittenEvent {
  std::uint16_t type;
  std::uint16_t code;
  std::int32_t value;
  bool operator==(const WrittenEvent&) const = default;
};
// Found by GoogleTest through the argument's namespace, to show events readably in failure
// messages.
inline void PrintTo(const WrittenEvent& e, std::ostream* os) { *os << "{" << e.type << ", " << e.code << ", " << e.value << "}"; }

class FakeInputSystem final : public InputSystem {
public:
  FakeInputSystem() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/corvane-input-XXXXXX";
    // mkdtemp writes the folder's final name over the X's, so it needs a writable buffer with its
    // own terminating null.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    char* made = ::mkdtemp(buffer.data());
    EXPECT_NE(made, nullptr);
    m_root = made != nullptr ? made : "/nonexistent-corvane-test";
    std::filesystem::create_directories(m_root / "sys/class/input");
    std::filesystem::create_directories(m_root / "sys/devices/virtual/input");
    std::filesystem::create_directories(m_root / "dev/input");
  }
  ~FakeInputSystem() override {
    std::lock_guard lock(m_mutex);
    for (auto& [number, node] : m_nodes) node.CloseBoth();
    // The overload with an error code doesn't throw, which would end the process from a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
  }

  std::filesystem::path SysfsRoot() const override { return m_root / "sys"; }
  std::filesystem::path DeviceRoot() const override { return m_root / "dev"; }

  // A USB device "1-<port>" with its HID interfaces' event nodes.
  void AddUsbDevice(unsigned port, std::uint16_t vendorId, std::uint16_t productId, std::uint8_t address,
                    const std::vector<FakeNodeLayout>& nodes) {
    // The port names the folder, while the address is the devnum and the key for USB calls. For
    // port 2, address 7 and node {4, 0, true} the folder is usb1/1-2, its interface 1-2:1.0, and
    // the node input104/event4 below it.
    const std::string usbName = "1-" + std::to_string(port);
    const std::filesystem::path usb = m_root / "sys/devices/pci0000:00/0000:00:14.0/usb1" / usbName;
    std::filesystem::create_directories(usb);
    Write(usb / "idVendor", Hex4(vendorId));
    Write(usb / "idProduct", Hex4(productId));
    Write(usb / "busnum", "1");
    Write(usb / "devnum", std::to_string(address));
    Write(usb / "bcdDevice", "0105");
    for (const FakeNodeLayout& layout : nodes) {
      const std::filesystem::path iface = usb / (usbName + ":1." + std::to_string(layout.interface));
      Write(iface / "bInterfaceNumber", Hex2(layout.interface));
      const std::filesystem::path input = iface / ("0003:" + Hex4(vendorId) + ":" + Hex4(productId) + ".000" +
                                                   std::to_string(layout.interface)) /
                                          "input" / ("input" + std::to_string(layout.number + 100));
      const std::filesystem::path event = input / ("event" + std::to_string(layout.number));
      std::filesystem::create_directories(event);
      // The rel mask tells the two kinds apart: non-zero for a pointer, 0 for a key node.
      if (layout.pointer) {
        Write(input / "capabilities/ev", "17");
        Write(input / "capabilities/rel", "903");
        Write(input / "capabilities/key", "1f0000 0 0 0 0");
      } else {
        Write(input / "capabilities/ev", "120013");
        Write(input / "capabilities/rel", "0");
        Write(input / "capabilities/key", "1000000000007 ff9f207ac14057ff febeffdfffefffff fffffffffffffffe");
      }
      // Following the link leads to the folder below the USB device, so a search can climb to
      // idVendor and idProduct. Creating a link that exists throws, so a number can be used again
      // only after Unplug removed it.
      std::filesystem::create_directory_symlink(event, m_root / "sys/class/input" / ("event" + std::to_string(layout.number)));
      std::lock_guard lock(m_mutex);
      Node& node = m_nodes[layout.number];
      // After an unplug the old entry still holds its read end, which would leak if it were
      // overwritten.
      node.CloseBoth();
      int fds[2];
      // A packet socket keeps each Send whole, so one report arrives in one read, and a closed
      // write end shows up as a read of 0 bytes.
      EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
      node.readEnd = fds[0];
      node.writeEnd = fds[1];
      node.ids = {vendorId, productId};
    }
    std::lock_guard lock(m_mutex);
    UsbDevice& device = m_usb[{1, address}];
    // A device plugged in again at the same address starts with zeroed registers and no transfers.
    // If its generation goes from 1 to 2, a handle that kept 1 is answered with Gone.
    device = UsbDevice{vendorId, productId, {}, {}, false};
    device.generation = ++m_usbGenerations;  // handles opened on an earlier device there are dead
  }
  // A node the system made for itself (a laptop's touchpad, say) with no USB parent.
  void AddVirtualNode(unsigned number) {
    // Exists in the sysfs tree only. No socket pair is made for it, so it can be found by a search
    // but not opened.
    const std::filesystem::path input = m_root / "sys/devices/virtual/input" / ("input" + std::to_string(number + 100));
    std::filesystem::create_directories(input / ("event" + std::to_string(number)));
    Write(input / "capabilities/ev", "7");
    Write(input / "capabilities/rel", "3");
    std::filesystem::create_directory_symlink(input / ("event" + std::to_string(number)),
                                              m_root / "sys/class/input" / ("event" + std::to_string(number)));
  }
  // The device is pulled out: its nodes end and its sysfs entries go.
  void Unplug(unsigned port, const std::vector<unsigned>& nodes, std::uint8_t address) {
    // The files go before the nodes end, so code that reacts to the end of a node no longer finds
    // it in sysfs.
    std::filesystem::remove_all(m_root / "sys/devices/pci0000:00/0000:00:14.0/usb1" / ("1-" + std::to_string(port)));
    for (unsigned number : nodes) std::filesystem::remove(m_root / "sys/class/input" / ("event" + std::to_string(number)));
    std::lock_guard lock(m_mutex);
    for (unsigned number : nodes) {
      auto it = m_nodes.find(number);
      if (it == m_nodes.end()) continue;
      // Only the write end is closed. The reader may be polling the other end, whose descriptor
      // number could be reused if it were closed here; it still gets the queued events and then
      // the end.
      if (it->second.writeEnd >= 0) ::close(it->second.writeEnd);
      it->second.writeEnd = -1;
    }
    // The entry stays in the map, so a test can still ask for the transfers made before the
    // unplug.
    m_usb[{1, address}].gone = true;
  }

  // The node's number goes to another device while its sysfs entry still names the old one.
  void GiveNodeTo(unsigned number, ProductId ids) {
    std::lock_guard lock(m_mutex);
    // Changes only the ids that OpenEventNode compares; a handle already open keeps reading.
    m_nodes[number].ids = ids;
  }

  // The device end of node eventN: records as the kernel would deliver them.
  bool Send(unsigned number, const std::vector<WrittenEvent>& events) {
    std::vector<input_event> records;
    for (const WrittenEvent& e : events) records.push_back(MakeInputEvent(e.type, e.code, e.value));
    int fd = -1;
    {
      // The lock covers only the lookup. A send that blocks on a full socket must not hold it,
      // because ReadEvents needs it to find its descriptor and drain the socket.
      std::lock_guard lock(m_mutex);
      fd = m_nodes[number].writeEnd;
    }
    const std::size_t bytes = records.size() * sizeof(input_event);
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE. The result is
    // false for a number that was unplugged or never added.
    return fd >= 0 && ::send(fd, records.data(), bytes, MSG_NOSIGNAL) == static_cast<ssize_t>(bytes);
  }
  // One report of a pointer node: the events and SYN_REPORT.
  bool Report(unsigned number, std::vector<WrittenEvent> events) {
    events.push_back({EV_SYN, SYN_REPORT, 0});
    return Send(number, events);
  }

  // Records.
  std::vector<std::string> Opened() const {
    std::lock_guard lock(m_mutex);
    return m_opened;
  }
  std::set<std::string> Grabbed() const {
    std::lock_guard lock(m_mutex);
    return m_grabbed;
  }
  std::size_t OpenNodes() const {
    std::lock_guard lock(m_mutex);
    // Counts handles, not nodes: a node opened twice counts as two.
    return m_openHandles.size();
  }
  std::size_t VirtualDeviceCount() const {
    std::lock_guard lock(m_mutex);
    // Counts devices that still exist, since DestroyVirtualDevice erases the layout.
    return m_virtualLayouts.size();
  }
  std::size_t OpenUsbDevices() const {
    std::lock_guard lock(m_mutex);
    return m_usbHandles.size();
  }
  // Events written to the virtual device whose name contains the word, without SYN_REPORTs.
  std::vector<WrittenEvent> Written(const std::string& word) const {
    std::lock_guard lock(m_mutex);
    std::vector<WrittenEvent> out;
    // Goes by handle, so events of several matching devices come out one device after the other in
    // order of creation, not in the order they were written.
    for (const auto& [handle, name] : m_names) {
      if (name.find(word) == std::string::npos) continue;
      for (const WrittenEvent& e : m_written.at(handle))
        if (e.type != EV_SYN) out.push_back(e);
    }
    return out;
  }
  std::vector<WrittenEvent> Keyboard() const { return Written("keyboard"); }
  std::vector<WrittenEvent> Mouse() const { return Written("mouse"); }
  // Batches written to any virtual device so far.
  std::size_t Writes() const { return m_writes.load(std::memory_order_acquire); }
  void ClearWritten() {
    std::lock_guard lock(m_mutex);
    // Empties the lists but keeps their keys, which Written looks up with at(). The Writes count
    // goes on.
    for (auto& [handle, events] : m_written) events.clear();
  }

  // USB: the transfers a device took, and its sensor's registers (bank 0 or 1).
  std::vector<UsbSetup> Transfers(std::uint8_t address) const {
    std::lock_guard lock(m_mutex);
    auto it = m_usb.find({1, address});
    return it == m_usb.end() ? std::vector<UsbSetup>{} : it->second.transfers;
  }
  std::uint8_t Register(std::uint8_t address, int bank, std::uint8_t reg) const {
    std::lock_guard lock(m_mutex);
    // Reads the stored byte directly: no transfer is recorded and the selected bank plays no part.
    // An address that was never added throws.
    return m_usb.at({1, address}).banks[bank][reg];
  }
  void SetRegister(std::uint8_t address, int bank, std::uint8_t reg, std::uint8_t value) {
    std::lock_guard lock(m_mutex);
    // Bypasses the write lock that a transfer would have to open first.
    m_usb[{1, address}].banks[bank][reg] = value;
  }
  // Reads that found their node gone.
  std::size_t Disconnects() const { return m_disconnects.load(); }
  void DenyVirtualDevices(bool deny) { m_denyVirtual = deny; }
  // Opening any event node fails as without the udev rule (the open is still recorded).
  void DenyEventNodes(bool deny) { m_denyNodes = deny; }
  void DenyUsb(bool deny) { m_denyUsb = deny; }

  // InputSystem.
  Result<int> OpenEventNode(const std::filesystem::path& path, ProductId expected) override {
    std::lock_guard lock(m_mutex);
    // Recorded before any check, so refused opens show up in Opened too.
    m_opened.push_back(path.filename().string());
    if (m_denyNodes) return MakeError(ErrorCode::AccessDenied, "no access to " + path.string());
    // Any path outside the fake's own folder is refused, so a real device node can't be reached.
    if (path.parent_path() != DeviceRoot() / "input") return MakeError(ErrorCode::NotFound, "not a node of the fake");
    const std::string name = path.filename().string();
    for (auto& [number, node] : m_nodes) {
      if ("event" + std::to_string(number) != name) continue;
      if (node.readEnd < 0) return MakeError(ErrorCode::NotFound, "gone");
      // Compares the node's present ids, not those in sysfs, so a node that changed hands after a
      // search is refused.
      if (node.ids.vendorId != expected.vendorId || node.ids.productId != expected.productId)
        return MakeError(ErrorCode::NotFound, "another device's node");
      const int handle = m_next++;
      m_openHandles[handle] = number;
      return handle;
    }
    return MakeError(ErrorCode::NotFound, "no such node");
  }
  Status GrabEventNode(int handle, bool grab) override {
    std::lock_guard lock(m_mutex);
    auto it = m_openHandles.find(handle);
    if (it == m_openHandles.end()) return MakeError(ErrorCode::NotFound, "not open");
    const std::string name = "event" + std::to_string(it->second);
    // Kept by node name, not by handle, and grabbing again is no error.
    if (grab) m_grabbed.insert(name);
    else m_grabbed.erase(name);
    return Status::Ok();
  }
  Result<std::size_t> ReadEvents(int handle, std::span<input_event> out, int timeoutMs) override {
    int fd = -1;
    {
      std::lock_guard lock(m_mutex);
      auto it = m_openHandles.find(handle);
      if (it == m_openHandles.end()) return MakeError(ErrorCode::NotFound, "not open");
      // Copied under the lock, which is then released: a poll of up to timeoutMs must not hold up
      // Send or Unplug.
      fd = m_nodes[it->second].readEnd;
    }
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    // A timeout is a successful read of no events, so the caller can check whether to stop and
    // read again.
    if (ready == 0) return std::size_t{0};
    // Takes one packet and doesn't block if poll returned without data. A packet longer than the
    // buffer loses its tail, so what one Send carries must fit the reader's batch.
    const ssize_t n = ::recv(fd, out.data(), out.size_bytes(), MSG_DONTWAIT);
    // The write end is closed and all queued packets have been read.
    if (n == 0) {
      m_disconnects.fetch_add(1);
      return MakeError(ErrorCode::Disconnected, "the node is gone");
    }
    if (n < 0) return std::size_t{0};
    return static_cast<std::size_t>(n) / sizeof(input_event);
  }
  void CloseEventNode(int handle) override {
    std::lock_guard lock(m_mutex);
    auto it = m_openHandles.find(handle);
    if (it == m_openHandles.end()) return;
    m_grabbed.erase("event" + std::to_string(it->second));  // closing ends a grab
    // Only the handle goes. The socket pair stays with the node, which can be opened again.
    m_openHandles.erase(it);
  }
  Result<int> CreateVirtualDevice(const VirtualDeviceLayout& layout) override {
    if (m_denyVirtual) return MakeError(ErrorCode::AccessDenied, "no access to /dev/uinput");
    std::lock_guard lock(m_mutex);
    const int handle = m_next++;
    m_virtualLayouts[handle] = layout;
    m_names[handle] = layout.name;
    // Creates the empty list, so Written finds one even for a device that was never written to.
    m_written[handle];
    return handle;
  }
  Status WriteEvents(int handle, std::span<const input_event> events) override {
    std::lock_guard lock(m_mutex);
    if (m_virtualLayouts.count(handle) == 0) return MakeError(ErrorCode::NotFound, "no such virtual device");
    for (const input_event& e : events) m_written[handle].push_back({e.type, e.code, e.value});
    // Counted after the events are stored, so a test that sees the new count finds them in
    // Written.
    m_writes.fetch_add(1, std::memory_order_release);
    return Status::Ok();
  }
  void DestroyVirtualDevice(int handle) override {
    std::lock_guard lock(m_mutex);
    // The name and the written events stay, so tests can check them after the device is gone.
    // Later writes to the handle fail.
    m_virtualLayouts.erase(handle);
  }
  Result<int> OpenUsbDevice(std::uint8_t bus, std::uint8_t address, std::uint16_t vendorId,
                            std::uint16_t productId) override {
    if (m_denyUsb) return MakeError(ErrorCode::AccessDenied, "no access to the USB device");
    std::lock_guard lock(m_mutex);
    auto it = m_usb.find({bus, address});
    if (it == m_usb.end() || it->second.gone || it->second.vendorId != vendorId || it->second.productId != productId)
      return MakeError(ErrorCode::NotFound, "no such USB device");
    const int handle = m_next++;
    // Keeps the key and generation rather than a pointer, so a later device at the same address
    // isn't mistaken for this one.
    m_usbHandles[handle] = {{bus, address}, it->second.generation};
    return handle;
  }
  UsbTransferResult ControlTransfer(int handle, const UsbSetup& setup, std::span<std::uint8_t> data,
                                    unsigned) override {
    std::lock_guard lock(m_mutex);
    auto h = m_usbHandles.find(handle);
    if (h == m_usbHandles.end()) return {UsbFailure::Gone, 0};
    UsbDevice& device = m_usb[h->second.first];
    if (device.gone || device.generation != h->second.second) return {UsbFailure::Gone, 0};
    // Recorded before it is answered, so requests that end in a stall count too.
    device.transfers.push_back(setup);
    return device.Answer(setup, data);
  }
  void CloseUsbDevice(int handle) override {
    std::lock_guard lock(m_mutex);
    m_usbHandles.erase(handle);
  }

private:
  // An end of -1 is closed, so CloseBoth can be called again or on a new entry without effect.
  struct Node {
    ProductId ids;
    int readEnd = -1;
    int writeEnd = -1;
    void CloseBoth() {
      if (readEnd >= 0) ::close(readEnd);
      if (writeEnd >= 0) ::close(writeEnd);
      readEnd = writeEnd = -1;
    }
  };
  // The sensor's two register banks behind their write lock, as the mouse answers them.
  struct UsbDevice {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::vector<UsbSetup> transfers;
    std::array<std::array<std::uint8_t, 256>, 2> banks{};
    bool gone = false;
    unsigned generation = 0;
    // Answers one request from the register banks; a request it doesn't know stalls. Register 0x7F
    // selects the bank and 0x09 holds the write lock, which is open while it contains 0x5A.
    UsbTransferResult Answer(const UsbSetup& setup, std::span<std::uint8_t> data) {
      // Only vendor requests pass: 0x40 and 0xC0 both leave 0x40 under the mask, while a standard
      // request leaves 0.
      if ((setup.requestType & 0x60) != 0x40) return {UsbFailure::Stall, 0};
      if (setup.request == 6 || (setup.request == 1 && setup.value == 0)) return {UsbFailure::None, 0};
      if (setup.request != 1 || setup.value != 0x0100) return {UsbFailure::Stall, 0};
      // The index carries both parts: 0x5A09 means register 0x09 and value 0x5A.
      const auto reg = static_cast<std::uint8_t>(setup.index & 0xFF);
      const auto value = static_cast<std::uint8_t>(setup.index >> 8);
      // Only the value 1 selects bank 1; any other value means bank 0.
      const int bank = banks[0][0x7F] == 1 ? 1 : 0;
      if (setup.IsDeviceToHost()) {
        // A read returns one byte at most, and none into an empty buffer.
        if (data.empty()) return {UsbFailure::None, 0};
        data[0] = reg == 0x7F ? banks[0][0x7F] : banks[bank][reg];
        return {UsbFailure::None, 1};
      }
      if (reg == 0x7F || reg == 0x09) {
        // Both registers are written whether or not the lock is open, and into both banks, so they
        // read the same whichever bank is selected.
        banks[0][reg] = value;
        banks[1][reg] = value;
      } else if (banks[0][0x09] == 0x5A) {
        // After 0x017F and 0x5A09, index 0x1020 puts 0x10 into register 0x20 of bank 1. With the
        // lock closed the value is dropped.
        banks[bank][reg] = value;
      }
      // A dropped write reports success as well, so a caller learns of it only by reading the
      // register back.
      return {UsbFailure::None, 0};
    }
  };

  static std::string Hex4(std::uint16_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", v);
    return text;
  }
  static std::string Hex2(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x", v);
    return text;
  }
  // Makes the parent folders as needed and ends the text with a newline, as sysfs attributes do,
  // so readers have to strip it.
  static void Write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text << "\n";
  }

  std::filesystem::path m_root;
  // Guards the maps, sets and lists below. It isn't recursive, so a method that holds it must not
  // call another that locks it.
  mutable std::mutex m_mutex;
  // One counter serves nodes, virtual devices and USB devices, so a handle passed to the wrong
  // kind of call isn't found.
  int m_next = 3;
  // Entries outlive an unplug, with the write end at -1, so open handles can read to the end.
  std::map<unsigned, Node> m_nodes;
  std::map<int, unsigned> m_openHandles;
  std::vector<std::string> m_opened;
  std::set<std::string> m_grabbed;
  std::map<int, VirtualDeviceLayout> m_virtualLayouts;
  std::map<int, std::string> m_names;  // kept after a device is destroyed
  std::map<int, std::vector<WrittenEvent>> m_written;
  std::map<std::pair<std::uint8_t, std::uint8_t>, UsbDevice> m_usb;
  std::map<int, std::pair<std::pair<std::uint8_t, std::uint8_t>, unsigned>> m_usbHandles;  // device, generation
  unsigned m_usbGenerations = 0;
  std::atomic<std::size_t> m_disconnects{0};
  std::atomic<std::size_t> m_writes{0};
  // These switches are atomic because tests may change them while other threads make calls, and
  // they are set without the mutex.
  std::atomic<bool> m_denyVirtual{false};
  std::atomic<bool> m_denyNodes{false};
  std::atomic<bool> m_denyUsb{false};
};

}  // namespace corvane::input::test
