#pragma once
// A fake sysfs tree and device folder in a temporary folder, and a device played by this test
// over a UNIX socket at the device node's path. Never touches the real /sys or /dev.

#include "platform/hid/HidrawScanner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace corvane::hid::test {

// Real-time guard for waits on the backend's reader thread; a healthy run never reaches it.
inline constexpr int kIoGuardMs = 5000;

class FakeSysfs {
public:
  FakeSysfs() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/corvane-hidraw-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    char* made = ::mkdtemp(buffer.data());
    EXPECT_NE(made, nullptr);
    m_root = made != nullptr ? made : "/nonexistent-corvane-test";
    std::filesystem::create_directories(m_root / "sys/class/hidraw");
    std::filesystem::create_directories(m_root / "dev");
  }
  ~FakeSysfs() {
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
  }

  HidrawRoots Roots() const { return {m_root / "sys/class/hidraw", m_root / "dev"}; }
  const std::filesystem::path& Root() const { return m_root; }

  // Adds hidraw<number> for a HID device under a USB interface folder ("1-2:1.<mi>") or, with
  // no interface number, under a Bluetooth-like folder with no USB interface in its path.
  void AddNode(unsigned number, const std::string& hidId, const std::vector<std::uint8_t>& descriptor,
               std::optional<unsigned> mi, const std::string& bcdDevice = "0105") {
    const std::string name = "hidraw" + std::to_string(number);
    std::filesystem::path hid;
    if (mi) {
      const std::filesystem::path usb = m_root / "sys/devices/pci0000:00/0000:00:14.0/usb1/1-2";
      std::filesystem::create_directories(usb);
      Write(usb / "bcdDevice", bcdDevice + "\n");
      hid = usb / ("1-2:1." + std::to_string(*mi)) / ("0003:" + name);
    } else {
      hid = m_root / "sys/devices/virtual/bt/hci0" / ("0005:" + name);
    }
    std::filesystem::create_directories(hid / "hidraw" / name);
    Write(hid / "uevent", "DRIVER=hid-generic\nHID_ID=" + hidId + "\nHID_NAME=Test Device " + name +
                              "\nHID_PHYS=usb-0000:00:14.0-2/input0\nHID_UNIQ=\nMODALIAS=hid:b0003\n");
    Write(hid / "report_descriptor", std::string(descriptor.begin(), descriptor.end()));
    const std::filesystem::path entry = Roots().sysfs / name;
    std::filesystem::create_directories(entry);
    std::filesystem::create_directory_symlink(hid, entry / "device");
  }
  void RemoveNode(unsigned number) {
    std::filesystem::remove_all(Roots().sysfs / ("hidraw" + std::to_string(number)));
  }
  static void Write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }

private:
  std::filesystem::path m_root;
};

// The device end: listens at the node's path; the backend connects when it opens the node.
class FakeDevice {
public:
  explicit FakeDevice(const std::filesystem::path& path) : m_path(path) {
    m_listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    EXPECT_LT(text.size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, text.c_str(), std::min(text.size() + 1, sizeof(address.sun_path) - 1));
    EXPECT_EQ(::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(::listen(m_listener, 4), 0);
  }
  ~FakeDevice() {
    Disconnect();
    if (m_listener >= 0) ::close(m_listener);
    ::unlink(m_path.c_str());
  }

  // Takes the backend's connection (it is already queued once the backend opened the node).
  bool Accept() {
    pollfd p{m_listener, POLLIN, 0};
    if (::poll(&p, 1, kIoGuardMs) != 1) return false;
    m_connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    return m_connection >= 0;
  }
  bool Send(const std::vector<std::uint8_t>& report) {
    return ::send(m_connection, report.data(), report.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(report.size());
  }
  std::optional<std::vector<std::uint8_t>> Receive() {
    pollfd p{m_connection, POLLIN, 0};
    if (::poll(&p, 1, kIoGuardMs) != 1) return std::nullopt;
    std::vector<std::uint8_t> buffer(4096);
    const ssize_t n = ::recv(m_connection, buffer.data(), buffer.size(), 0);
    if (n < 0) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
  }
  // The device goes away: its connection and its node.
  void Disconnect() {
    if (m_connection >= 0) ::close(m_connection);
    m_connection = -1;
  }
  void CloseListener() {
    if (m_listener >= 0) ::close(m_listener);
    m_listener = -1;
    ::unlink(m_path.c_str());
  }

private:
  std::filesystem::path m_path;
  int m_listener = -1;
  int m_connection = -1;
};

}  // namespace corvane::hid::test
