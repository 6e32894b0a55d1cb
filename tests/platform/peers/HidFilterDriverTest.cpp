/*
 * Checks a HID filter driver through the calls a program makes: CreateFileW on its device name,
 * then DeviceIoControl with one of two control codes. The first carries a USB control transfer to
 * an attached callback, here a FakeSensor, and the driver logs the transfers that pass its checks.
 * The second installs a report map, which FilterInputReport applies to each input report by
 * passing or dropping it and by signalling a press or release event. The fixture installs the
 * driver before opening it and owns the events, whose handle values travel inside the map.
 */
#include "platform/peers/HidFilterDriver.h"

#include "platform/os/Event.h"
#include "platform/os/HandleTable.h"
#include "platform/os/LastError.h"
#include "platform/os/WaitableObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

namespace corvane::peers {
namespace {

constexpr wchar_t kName[] = L"\\\\.\\HidFiltr_Orv";

// Keeps the low 32 bits of the handle and extends their sign to 64. A handle of 0x14 stays 0x14,
// while low bits of 0xFFFFFFF0 become 0xFFFFFFFFFFFFFFF0.
std::uint64_t HandleValue(HANDLE h) {
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(h))));
}

// A sensor behind the USB device: vendor request 1 reads or writes register wIndex low byte.
struct FakeSensor {
  // Reading a register that was never set creates it with the value 0.
  std::map<std::uint8_t, std::uint8_t> registers;
  DWORD Handle(const UsbSetupPacket& setup, std::span<const std::uint8_t>, std::span<std::uint8_t> reply,
               DWORD* replied) {
    const auto reg = static_cast<std::uint8_t>(setup.wIndex & 0xFF);
    // A register write has no data stage: wIndex carries the value in its high byte and the
    // register in its low byte, so 0x9504 puts 0x95 into register 4.
    if (setup.bmRequestType == 0x40 && setup.bRequest == 1 && setup.wValue == 0x0100) {
      registers[reg] = static_cast<std::uint8_t>(setup.wIndex >> 8);
      return ERROR_SUCCESS;
    }
    // The top bit of bmRequestType gives the direction, so 0xC0 is a read. With no room for a
    // reply it falls through to the stall.
    if (setup.bmRequestType == 0xC0 && setup.bRequest == 1 && setup.wValue == 0x0100 && !reply.empty()) {
      reply[0] = registers[reg];
      *replied = 1;
      return ERROR_SUCCESS;
    }
    // Other vendor writes succeed without changing a register. Tests that just need a transfer to
    // go through send request 1 with wValue 0 and end up here.
    if (setup.bmRequestType == 0x40 && (setup.bRequest == 1 || setup.bRequest == 6)) return ERROR_SUCCESS;
    return ERROR_GEN_FAILURE;  // a stall
  }
};

class HidFilterDriverTest : public ::testing::Test {
protected:
  HidFilterDriverTest() {
    InstallHidFilterDriver();
    HidFilterDriver::Instance().AttachDevice(
        [this](const UsbSetupPacket& s, std::span<const std::uint8_t> d, std::span<std::uint8_t> r, DWORD* n) {
          return m_sensor.Handle(s, d, r, n);
        });
    // Share mode 0 makes this an exclusive open, which the sharing check in the first test relies
    // on.
    m_file = CreateFileW(kName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // Both events reset themselves and start unsignalled, so a successful wait also clears the
    // event for the next check.
    m_press = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_release = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  }
  ~HidFilterDriverTest() override {
    // The callback holds a pointer to this fixture and the driver singleton outlives it, so the
    // device is detached before m_sensor goes away.
    HidFilterDriver::Instance().AttachDevice(nullptr);
    CloseHandle(m_file);
    CloseHandle(m_press);
    CloseHandle(m_release);
    UninstallHidFilterDriver();
  }

  // The register channel's transfer: SETUP packet, then wLength bytes.
  BOOL Transfer(std::vector<std::uint8_t> request, std::vector<std::uint8_t>* reply, DWORD outLength = 256) {
    // Callers read GetLastError after this method returns, so no step that could change the last
    // error may be put behind the DeviceIoControl call.
    std::vector<std::uint8_t> out(outLength);
    DWORD returned = 0;
    BOOL ok = DeviceIoControl(m_file, IOCTL_HIDFILTR_CONTROL_TRANSFER, request.data(),
                              static_cast<DWORD>(request.size()), out.data(), outLength, &returned, nullptr);
    // Cut to the count the driver returned, so that tests can compare a reply exactly, length
    // included.
    out.resize(returned);
    if (reply) *reply = out;
    return ok;
  }

  // The map the mouse sends for a software function on its consumer key.
  HID_MAP_ENTRY EventMap(std::uint8_t hasEvent = 1, std::uint8_t action = 1, std::uint8_t release = 1) const {
    // Zeroes the reserved bytes and the pattern tails. The tails are compared too: a 7-byte
    // pattern takes 4 + 7 = 11 bytes, and only the first 8 are copied in below.
    HID_MAP_ENTRY entry{};
    entry.HasEvent = hasEvent;
    entry.Action = action;
    entry.ReleaseFlag = release;
    entry.Event1 = HandleValue(m_press);
    entry.Event2 = HandleValue(m_release);
    // Byte 0 is the number of report bytes to compare, and the report itself begins at byte 4. The
    // first row is the press and the second the idle report that ends it.
    const std::uint8_t patterns[4][8] = {
        {0x07, 0, 0, 0, 0x02, 0x23, 0x02, 0x00},  // 7 bytes: report 2, usage 0x0223
        {0x07, 0, 0, 0, 0x02, 0x00, 0x00, 0x00},  // 7 bytes: report 2, nothing pressed
        {0x07, 0, 0, 0, 0x02, 0x01, 0xFF, 0x00},
        {0x07, 0, 0, 0, 0x02, 0x00, 0x00, 0x00},
    };
    for (int p = 0; p < 4; ++p) std::memcpy(entry.Pattern[p], patterns[p], 8);
    return entry;
  }

  // Takes raw bytes and a separate length, so that a test can send a map of the wrong size.
  BOOL SendMap(const void* bytes, DWORD length) {
    // DeviceIoControl requires this pointer when no OVERLAPPED is given, even though nothing is
    // returned.
    DWORD returned = 0;
    return DeviceIoControl(m_file, IOCTL_HIDFILTR_SET_REPORT_MAP, const_cast<void*>(bytes), length, nullptr, 0,
                           &returned, nullptr);
  }

  FakeSensor m_sensor;
  HANDLE m_file = INVALID_HANDLE_VALUE;
  HANDLE m_press = nullptr;
  HANDLE m_release = nullptr;
};

TEST_F(HidFilterDriverTest, AbsentDriverCannotBeOpened) {
  ASSERT_NE(m_file, INVALID_HANDLE_VALUE);
  // Held by another program that opened it without sharing.
  HidFilterDriver::Instance().SetShareChecks(true);
  // m_file is still open without sharing, so the second open meets a name that exists but is in
  // use.
  EXPECT_EQ(CreateFileW(kName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  UninstallHidFilterDriver();
  // With the driver gone the name itself is unknown, which gives a different error from a name in
  // use.
  EXPECT_EQ(CreateFileW(kName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // The handle opened earlier outlives the driver: a transfer on it fails with an error of its
  // own, and the fixture can still close it.
  EXPECT_FALSE(Transfer({0x40, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
}

TEST_F(HidFilterDriverTest, RegisterWritesAndReadsReachTheDevice) {
  m_sensor.registers[0x04] = 0x35;
  std::vector<std::uint8_t> reply;
  // Read register 4: C0 01 00 01 04 00 01 00, then one zero byte of room.
  ASSERT_TRUE(Transfer({0xC0, 0x01, 0x00, 0x01, 0x04, 0x00, 0x01, 0x00, 0x00}, &reply));
  EXPECT_EQ(reply, (std::vector<std::uint8_t>{0x35}));
  // Write register 4 := 0x95: 40 01 00 01 04 95 00 00.
  ASSERT_TRUE(Transfer({0x40, 0x01, 0x00, 0x01, 0x04, 0x95, 0x00, 0x00}, &reply));
  // wLength is 0 for a write of this kind, so nothing comes back.
  EXPECT_TRUE(reply.empty());
  EXPECT_EQ(m_sensor.registers[0x04], 0x95);

  std::vector<HidFilterDriver::TransferRecord> log = HidFilterDriver::Instance().Transfers();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].setup.bmRequestType, 0xC0);
  EXPECT_EQ(log[0].setup.wIndex, 0x0004);
  EXPECT_EQ(log[0].setup.wLength, 1);
  EXPECT_EQ(log[0].reply, (std::vector<std::uint8_t>{0x35}));
  // The setup packet is little-endian: the bytes 04 95 are read as 0x9504.
  EXPECT_EQ(log[1].setup.wIndex, 0x9504);
}

TEST_F(HidFilterDriverTest, BadTransfersFailWithoutReachingTheDevice) {
  // The last two bytes are wLength, low byte first: 00 04 is 0x0400. The resize adds a data stage
  // of just that length, so only the limit itself is under test.
  std::vector<std::uint8_t> atLimit = {0x40, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04};  // wLength 1024
  atLimit.resize(8 + 1024);
  std::vector<std::uint8_t> pastLimit = {0x40, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x04};  // wLength 1025
  pastLimit.resize(8 + 1025);
  // The request has to be 8 + wLength bytes long, for reads as well: a read of one byte sent as 8
  // bytes fails, as 9 bytes it passes. The output buffer must also hold wLength bytes, so asking
  // for 2 with room for 1 is an insufficient buffer.
  struct Row {
    const char* name;
    std::vector<std::uint8_t> request;
    DWORD outLength;
    DWORD error;
  } rows[] = {
      {"short packet", {0x40, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}, 256, ERROR_INVALID_PARAMETER},
      {"data stage missing", {0xC0, 0x01, 0x00, 0x01, 0x04, 0x00, 0x01, 0x00}, 256, ERROR_INVALID_PARAMETER},
      {"data stage longer than wLength", {0x40, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xAA}, 256,
       ERROR_INVALID_PARAMETER},
      {"reply buffer too small", {0xC0, 0x01, 0x00, 0x01, 0x04, 0x00, 0x02, 0x00, 0x00, 0x00}, 1,
       ERROR_INSUFFICIENT_BUFFER},
      {"data stage past the limit", pastLimit, 256, ERROR_INVALID_PARAMETER},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(Transfer(row.request, nullptr, row.outLength));
    EXPECT_EQ(GetLastError(), row.error);
  }
  // Refused requests are not logged. This has to be checked before the next transfer, which adds
  // the first record.
  EXPECT_TRUE(HidFilterDriver::Instance().Transfers().empty());
  EXPECT_TRUE(Transfer(atLimit, nullptr));  // a host-to-device stage of the largest size
  ASSERT_EQ(HidFilterDriver::Instance().Transfers().size(), 1u);
  EXPECT_EQ(HidFilterDriver::Instance().Transfers()[0].data.size(), 1024u);
}

TEST_F(HidFilterDriverTest, DeviceFailuresComeBackAsTheRequestsError) {
  // Request type 0x21 fits no branch of FakeSensor, so its stall error is what the caller gets.
  EXPECT_FALSE(Transfer({0x21, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, nullptr));  // stalled
  EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
  HidFilterDriver::Instance().AttachDevice(nullptr);
  EXPECT_FALSE(Transfer({0x40, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
  // A device that claims more than was asked for returns only what fits.
  HidFilterDriver::Instance().AttachDevice([](const UsbSetupPacket&, std::span<const std::uint8_t>,
                                              std::span<std::uint8_t> reply, DWORD* replied) {
    // The span is one byte long here, as wLength asks, while the count claims 200; the driver has
    // to cut the count down to the one byte.
    std::memset(reply.data(), 0x5A, reply.size());
    *replied = 200;
    return ERROR_SUCCESS;
  });
  std::vector<std::uint8_t> reply;
  ASSERT_TRUE(Transfer({0xC0, 0x01, 0x00, 0x01, 0x02, 0x00, 0x01, 0x00, 0x00}, &reply));
  EXPECT_EQ(reply, (std::vector<std::uint8_t>{0x5A}));
  std::vector<HidFilterDriver::TransferRecord> log = HidFilterDriver::Instance().Transfers();
  // Transfers that reached the device stage are logged even when they fail: the stall, the one
  // with no device attached, and the overlong claim.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].error, ERROR_GEN_FAILURE);
  EXPECT_EQ(log[1].error, ERROR_DEVICE_NOT_CONNECTED);
}

TEST_F(HidFilterDriverTest, TransferLogIsBounded) {
  // Three more than the log holds, so the size stays at the limit and the counter of dropped
  // records shows the 3.
  for (std::size_t i = 0; i < HidFilterDriver::kTransferLogLength + 3; ++i)
    ASSERT_TRUE(Transfer({0x40, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, nullptr));
  EXPECT_EQ(HidFilterDriver::Instance().Transfers().size(), HidFilterDriver::kTransferLogLength);
  EXPECT_EQ(HidFilterDriver::Instance().DroppedTransferRecords(), 3u);
}

TEST_F(HidFilterDriverTest, ReportMapByFunction) {
  // Byte 0 is the report number, then the usage with its low byte first: 23 02 is 0x0223. All 7
  // bytes match the first pattern of EventMap.
  const std::vector<std::uint8_t> press = {0x02, 0x23, 0x02, 0x00, 0x00, 0x00, 0x00};
  const std::vector<std::uint8_t> idle = {0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  const std::vector<std::uint8_t> other = {0x02, 0xE9, 0x00, 0x00, 0x00, 0x00, 0x00};
  // Action 0 passes the matched reports and 2 drops them silently; the row with action 1 drops
  // them and signals both events.
  struct Row {
    const char* name;
    std::uint8_t hasEvent, action, release;
    FilterVerdict verdict;
    bool pressEvent, releaseEvent;
  } rows[] = {
      {"keep (function 0)", 0, 0, 0, FilterVerdict::Pass, false, false},
      {"disable (function 1)", 0, 2, 0, FilterVerdict::Drop, false, false},
      {"software function (2 to 10)", 1, 1, 1, FilterVerdict::Drop, true, true},
  };
  auto& driver = HidFilterDriver::Instance();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HID_MAP_ENTRY map = EventMap(row.hasEvent, row.action, row.release);
    ASSERT_TRUE(SendMap(&map, kHidMapEntrySize));
    // Before the press, an idle report is no release and other keys pass.
    EXPECT_EQ(driver.FilterInputReport(idle), FilterVerdict::Pass);
    EXPECT_EQ(driver.FilterInputReport(other), FilterVerdict::Pass);
    EXPECT_EQ(driver.FilterInputReport(press), row.verdict);
    // A zero timeout only looks at the event, and a signalled one is cleared by looking, so each
    // row starts afresh.
    EXPECT_EQ(WaitForSingleObject(m_press, 0) == WAIT_OBJECT_0, row.pressEvent);
    // The same idle report that passed before now counts as the release, because the driver
    // remembers the press.
    EXPECT_EQ(driver.FilterInputReport(idle), row.verdict);
    EXPECT_EQ(WaitForSingleObject(m_release, 0) == WAIT_OBJECT_0, row.releaseEvent);
    // The release ended the remembered press, so a second idle report passes again.
    EXPECT_EQ(driver.FilterInputReport(idle), FilterVerdict::Pass);
    const std::uint8_t shortReport[] = {0x02};  // shorter than any pattern
    EXPECT_EQ(driver.FilterInputReport(shortReport), FilterVerdict::Pass);
  }
  EXPECT_EQ(driver.ReportMapRequests(), 3u);
}

TEST_F(HidFilterDriverTest, BadReportMapsFailAndKeepTheOldMap) {
  HID_MAP_ENTRY good = EventMap();
  ASSERT_TRUE(SendMap(&good, kHidMapEntrySize));
  // Each row departs from a valid map in one respect, either a field or the length. The two handle
  // rows switch HasEvent on as well, because the base map has it off.
  struct Row {
    const char* name;
    void (*change)(HID_MAP_ENTRY&);
    DWORD length;
    DWORD error;
  } rows[] = {
      {"one byte short", nullptr, kHidMapEntrySize - 1, ERROR_INVALID_PARAMETER},
      {"one byte long", nullptr, kHidMapEntrySize + 1, ERROR_INVALID_PARAMETER},
      {"HasEvent 2", [](HID_MAP_ENTRY& e) { e.HasEvent = 2; }, kHidMapEntrySize, ERROR_INVALID_PARAMETER},
      {"Action 3", [](HID_MAP_ENTRY& e) { e.Action = 3; }, kHidMapEntrySize, ERROR_INVALID_PARAMETER},
      {"third flag 2", [](HID_MAP_ENTRY& e) { e.ReleaseFlag = 2; }, kHidMapEntrySize, ERROR_INVALID_PARAMETER},
      {"pattern of 29 bytes", [](HID_MAP_ENTRY& e) { e.Pattern[2][0] = 29; }, kHidMapEntrySize,
       ERROR_INVALID_PARAMETER},
      {"press event not an event", [](HID_MAP_ENTRY& e) { e.HasEvent = 1, e.Event1 = 0x3FFFFFF0; }, kHidMapEntrySize,
       ERROR_INVALID_HANDLE},
      {"release event negative", [](HID_MAP_ENTRY& e) { e.HasEvent = 1, e.Event2 = ~0ull - 1; }, kHidMapEntrySize,
       ERROR_INVALID_HANDLE},
  };
  // One byte larger than an entry, so the row that is one byte long still reads inside the buffer.
  std::vector<std::uint8_t> bytes(kHidMapEntrySize + 1);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Differs from the installed map in its flags, so a refused map that was stored all the same
    // would show in the comparison below.
    HID_MAP_ENTRY map = EventMap(0, 2, 0);
    if (row.change) row.change(map);
    std::memcpy(bytes.data(), &map, kHidMapEntrySize);
    EXPECT_FALSE(SendMap(bytes.data(), row.length));
    EXPECT_EQ(GetLastError(), row.error);
    HidFilterDriver::ReportMap installed = HidFilterDriver::Instance().CurrentReportMap();
    EXPECT_EQ(std::memcmp(&installed.entry, &good, kHidMapEntrySize), 0);
  }
  HID_MAP_ENTRY atLimit = EventMap();
  // 28 is the largest pattern length accepted; the row above with 29 is refused.
  atLimit.Pattern[3][0] = 28;
  EXPECT_TRUE(SendMap(&atLimit, kHidMapEntrySize));
}

TEST_F(HidFilterDriverTest, ControlCodesAndLayout) {
  // Compared with plain numbers because the other tests and the driver use the same macros, and a
  // changed code would go unnoticed there.
  struct Row {
    DWORD code;
    DWORD value;
  } rows[] = {{IOCTL_HIDFILTR_CONTROL_TRANSFER, 0x222288}, {IOCTL_HIDFILTR_SET_REPORT_MAP, 0x222118}};
  for (const Row& row : rows) EXPECT_EQ(row.code, row.value);
  // Flags 1, 1, 1, thirteen reserved bytes, Event1 0x10, Event2 0x14, then the patterns.
  std::uint8_t bytes[kHidMapEntrySize] = {0x01, 0x01, 0x01};
  // Offset 3 + 13 = 16 is the low byte of the first 64-bit event value; the second follows 8 bytes
  // later at 24, and the patterns start at 32.
  bytes[16] = 0x10;
  bytes[24] = 0x14;
  bytes[32] = 0x07;  // pattern 1: 7 bytes
  bytes[37] = 0x23;
  HID_MAP_ENTRY entry;
  std::memcpy(&entry, bytes, sizeof(bytes));
  EXPECT_EQ(entry.ReleaseFlag, 1);
  EXPECT_EQ(entry.Event1, 0x10u);
  EXPECT_EQ(entry.Event2, 0x14u);
  EXPECT_EQ(entry.Pattern[0][0], 0x07);
  // Byte 37 of the buffer is 32 + 5, the second report byte of the first pattern.
  EXPECT_EQ(entry.Pattern[0][5], 0x23);
}

}  // namespace
}  // namespace corvane::peers
