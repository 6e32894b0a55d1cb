/*
 * Runs HidrawBackend against a fake sysfs tree and fake devices, so no real hardware is involved.
 * A test adds a node with a report descriptor, puts a FakeDevice at its device path, and lets the
 * backend find it through Start or a direct Rescan. The backend plugs one interface per top-level
 * collection into HidBus, which the tests then open with the usual Win32-style calls. Input
 * travels from the fake device through the backend's thread to the open handles, and output
 * reports go the other way.
 */
#include "platform/hid/HidrawBackend.h"

#include "platform/hid/HidBackend.h"
#include "platform/hid/HidClass.h"
#include "platform/os/DebugOutputSink.h"
#include "platform/os/Event.h"
#include "platform/os/FileObject.h"
#include "platform/os/HandleTable.h"
#include "platform/os/LastError.h"
#include "tests/platform/hid/FakeHidraw.h"
#include "tests/platform/hid/TestDescriptors.h"

#include <gtest/gtest.h>

namespace corvane::hid {
namespace {

using test::FakeDevice;
using test::FakeSysfs;

// The HID device interface class GUID, which ends each path the backend makes.
const wchar_t kGuid[] = L"#{4d1e55b2-f16f-11cf-88cb-001111000030}";

class HidrawBackendTest : public ::testing::Test {
protected:
  void TearDown() override {
    for (HANDLE h : m_handles) CloseHandle(h);
    // Stopped before the bus is emptied, so that a running backend cannot plug anything in again.
    // The pointer is null if the test never created one.
    if (m_backend) m_backend->Stop();
    HidBus::Instance().UnplugAll();
  }
  // Nodes must be added before this call: the first scan is complete when Start returns, and tests
  // read the bus paths right after it.
  void StartBackend() {
    m_backend = MUST(HidrawBackend::Create(m_sysfs.Roots()));
    ASSERT_TRUE(m_backend->Start().IsOk());
  }
  HANDLE Open(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    m_handles.push_back(h);
    return h;
  }
  // Reads one report, waiting at most the I/O guard for the backend's thread to deliver it.
  static std::optional<std::vector<std::uint8_t>> ReadReport(HANDLE h, std::size_t length, DWORD* error = nullptr) {
    std::vector<std::uint8_t> buffer(length, 0xEE);
    OVERLAPPED o{};
    o.hEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    DWORD bytes = 0;
    std::optional<std::vector<std::uint8_t>> result;
    BOOL ok = ReadFile(h, buffer.data(), static_cast<DWORD>(length), &bytes, &o);
    if (!ok && GetLastError() == ERROR_IO_PENDING) {
      // If the guard time passes, the read is cancelled, so the wait on the next line ends and the
      // test fails instead of hanging.
      if (WaitForSingleObject(o.hEvent, test::kIoGuardMs) != WAIT_OBJECT_0) CancelIoEx(h, &o);
      // Waits for the end in either case, because the request refers to the local buffer and
      // OVERLAPPED.
      ok = GetOverlappedResult(h, &o, &bytes, TRUE);
    }
    // Taken before CloseHandle below, which could replace the last error.
    if (error) *error = ok ? ERROR_SUCCESS : GetLastError();
    if (ok) {
      // Cut to the bytes really read, so that a comparison also catches a wrong length.
      buffer.resize(bytes);
      result = buffer;
    }
    CloseHandle(o.hEvent);
    return result;
  }

  FakeSysfs m_sysfs;
  std::unique_ptr<HidrawBackend> m_backend;
  std::vector<HANDLE> m_handles;
};

TEST_F(HidrawBackendTest, SplitsTopLevelCollectionsIntoOnePathEach) {
  // One node with two top-level collections gives two paths. Interface number 1 becomes mi_01, and
  // the collections become col01 and col02 with the endings 0000 and 0001.
  m_sysfs.AddNode(0, "0003:00001A2C:00000E25", test::kKeyboardWithConsumer, 1u);
  // Bus 0005 is Bluetooth on Linux. Without an interface number the path has no mi part, and with
  // a single collection it has no col part.
  m_sysfs.AddNode(1, "0005:00001A2C:00000E24", test::kVendorCommand, std::nullopt);
  FakeDevice keyboard(m_sysfs.Roots().devices / "hidraw0");
  FakeDevice vendor(m_sysfs.Roots().devices / "hidraw1");
  StartBackend();
  const std::vector<std::wstring> expected = {
      std::wstring(L"\\\\?\\hid#vid_1a2c&pid_0e25&mi_01&col01#hidraw0&0&0000") + kGuid,
      std::wstring(L"\\\\?\\hid#vid_1a2c&pid_0e25&mi_01&col02#hidraw0&0&0001") + kGuid,
      std::wstring(L"\\\\?\\hid#vid_1a2c&pid_0e24#hidraw1&0&0000") + kGuid,
  };
  EXPECT_EQ(HidBus::Instance().Paths(), expected);
  HANDLE consumer = Open(expected[1]);
  HIDD_ATTRIBUTES attributes{};
  ASSERT_TRUE(HidD_GetAttributes(consumer, &attributes));
  EXPECT_EQ(attributes.VendorID, 0x1A2C);
  EXPECT_EQ(attributes.ProductID, 0x0E25);
  EXPECT_EQ(attributes.VersionNumber, 0x0105);
  PHIDP_PREPARSED_DATA preparsed = nullptr;
  ASSERT_TRUE(HidD_GetPreparsedData(consumer, &preparsed));
  HIDP_CAPS caps{};
  EXPECT_EQ(HidP_GetCaps(preparsed, &caps), HIDP_STATUS_SUCCESS);
  // Usage page 0x0C is Consumer, which proves that col02 carries the second collection's
  // descriptor and not the keyboard's.
  EXPECT_EQ(caps.UsagePage, 0x0C);
  HidD_FreePreparsedData(preparsed);
}

TEST_F(HidrawBackendTest, RoutesInputReportsByIdAndWritesOutputReports) {
  m_sysfs.AddNode(0, "0003:00001A2C:00000E25", test::kKeyboardWithConsumer, 1u);
  FakeDevice device(m_sysfs.Roots().devices / "hidraw0");
  StartBackend();
  ASSERT_TRUE(device.Accept());
  const auto paths = HidBus::Instance().Paths();
  ASSERT_EQ(paths.size(), 2u);
  HANDLE keyboard = Open(paths[0]);
  // Both handles are open before anything is sent, as each one has its own queue.
  HANDLE consumer = Open(paths[1]);

  // Sent first on purpose: once the two later reports have been read, this one has been handled
  // too, so the count below needs no extra wait.
  ASSERT_TRUE(device.Send({0x09, 0x01}));        // an id no collection has: counted, not delivered
  ASSERT_TRUE(device.Send({0x02, 0xE9, 0x00}));  // consumer: volume up
  ASSERT_TRUE(device.Send({0x01, 0x02, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00}));  // keyboard: shift + a
  // The id picks the collection: 0x02 goes to the consumer handle and 0x01 to the keyboard handle,
  // and neither sees the other's report.
  EXPECT_EQ(ReadReport(consumer, 3), (std::vector<std::uint8_t>{0x02, 0xE9, 0x00}));
  EXPECT_EQ(ReadReport(keyboard, 9), (std::vector<std::uint8_t>{0x01, 0x02, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ(m_backend->UnroutedReports(), 1u);

  std::uint8_t leds[2] = {0x01, 0x03};  // id 1: num lock and caps lock
  EXPECT_TRUE(HidD_SetOutputReport(keyboard, leds, sizeof(leds)));
  EXPECT_EQ(device.Receive(), (std::vector<std::uint8_t>{0x01, 0x03}));
}

TEST_F(HidrawBackendTest, UnnumberedReportsGetAZeroIdByte) {
  m_sysfs.AddNode(0, "0003:0000046D:0000C077", test::kBootMouse, 0u);
  FakeDevice device(m_sysfs.Roots().devices / "hidraw0");
  StartBackend();
  ASSERT_TRUE(device.Accept());
  HANDLE mouse = Open(HidBus::Instance().Paths().at(0));
  ASSERT_TRUE(device.Send({0x01, 0x10, 0xF0}));  // button 1, X +16, Y -16
  // The device sends 3 bytes, but the reader needs room for 4: a descriptor without report ids
  // still gives reports a leading id byte, which is 0.
  EXPECT_EQ(ReadReport(mouse, 4), (std::vector<std::uint8_t>{0x00, 0x01, 0x10, 0xF0}));
}

TEST_F(HidrawBackendTest, DeviceGoneFailsPendingReadsAndUnplugs) {
  m_sysfs.AddNode(0, "0003:00001A2C:00000E24", test::kVendorCommand, 2u);
  FakeDevice device(m_sysfs.Roots().devices / "hidraw0");
  StartBackend();
  ASSERT_TRUE(device.Accept());
  const std::wstring path = HidBus::Instance().Paths().at(0);
  HANDLE h = Open(path);
  // The listener and the node go before the disconnect. By the time the backend notices the loss,
  // it can neither reconnect nor find the node in a new scan.
  device.CloseListener();  // no way back in
  m_sysfs.RemoveNode(0);
  device.Disconnect();
  DWORD error = 0;
  // The disconnect may be noticed before or after this read is issued. It is then refused at once
  // or fails while pending, with the same error either way.
  EXPECT_FALSE(ReadReport(h, 64, &error).has_value());
  EXPECT_EQ(error, ERROR_DEVICE_NOT_CONNECTED);
  // The path must already be off the bus when the read has failed, as nothing waits in between.
  EXPECT_TRUE(HidBus::Instance().Paths().empty());
  EXPECT_EQ(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
}

TEST_F(HidrawBackendTest, RescanPlugsNewNodesAndUnplugsVanishedOnes) {
  m_backend = MUST(HidrawBackend::Create(m_sysfs.Roots()));
  // Start is not called, so each scan happens on the test's own thread and its effect can be
  // checked at once. An empty tree plugs nothing.
  m_backend->Rescan();
  EXPECT_TRUE(HidBus::Instance().Paths().empty());
  m_sysfs.AddNode(4, "0003:00001A2C:00000E24", test::kVendorCommand, 2u);
  FakeDevice device(m_sysfs.Roots().devices / "hidraw4");
  m_backend->Rescan();
  EXPECT_EQ(m_backend->PluggedPaths().size(), 1u);
  EXPECT_EQ(HidBus::Instance().Paths(), m_backend->PluggedPaths());
  // No disconnect is made here: the node missing from the tree is enough for the next scan to
  // unplug the device.
  m_sysfs.RemoveNode(4);
  m_backend->Rescan();
  EXPECT_TRUE(HidBus::Instance().Paths().empty());
  EXPECT_TRUE(m_backend->PluggedPaths().empty());
}

TEST_F(HidrawBackendTest, RefusesNodesThatAreNoDeviceAndBadDescriptors) {
  m_sysfs.AddNode(0, "0003:00001A2C:00000E24", test::kVendorCommand, 2u);
  // Replaces the device with a regular file, so the descriptor is fine but opening the device
  // fails.
  FakeSysfs::Write(m_sysfs.Roots().devices / "hidraw0", "a plain file is no device");
  m_sysfs.AddNode(1, "0003:00001A2C:00000E25", {0xA1, 0x01}, 2u);  // collection never closed
  FakeDevice device(m_sysfs.Roots().devices / "hidraw1");
  // Drops lines left by earlier tests, which would spoil the counts below.
  os::DebugOutputSink::Clear();
  m_backend = MUST(HidrawBackend::Create(m_sysfs.Roots()));
  m_backend->Rescan();
  // The second scan meets the same two bad nodes again and must not repeat its messages.
  m_backend->Rescan();
  EXPECT_TRUE(HidBus::Instance().Paths().empty());
  // Said once, not on every rescan.
  auto count = [](const std::wstring& fragment) {
    std::size_t n = 0;
    // The comparison adds 1 for each line that contains the fragment, wherever it stands.
    for (const std::wstring& line : os::DebugOutputSink::Lines()) n += line.find(fragment) != std::wstring::npos;
    return n;
  };
  EXPECT_EQ(count(L"hidraw: hidraw0: cannot open"), 1u);
  EXPECT_EQ(count(L"hidraw: hidraw1: the device's report descriptor is unusable"), 1u);
}

TEST(HidrawBackend, RefusesTheSystemFoldersWhenTestsForbidThem) {
  ::setenv("CORVANE_FORBID_REAL_HIDRAW", "1", 1);
  // Both calls are made while the variable is set, and it is removed before the checks so that
  // later tests do not inherit it.
  auto refused = HidrawBackend::Create(HidrawRoots::System());
  FakeSysfs sysfs;
  // The variable blocks only the system folders; a fake tree is still accepted while it is set.
  auto allowed = HidrawBackend::Create(sysfs.Roots());
  ::unsetenv("CORVANE_FORBID_REAL_HIDRAW");
  EXPECT_EQ(refused.Code(), ErrorCode::AccessDenied);
  EXPECT_TRUE(allowed.IsOk());
}

}  // namespace
}  // namespace corvane::hid
