/*
 * Drives report I/O on HID handles through the Win32-style calls: reads, writes, cancels, closes
 * and unplugs. The fixture plugs a loopback device into the process-wide HidBus and the tests open
 * it by path, so a written report lands in the device's Sent() list and comes back as input. An
 * input report completes the oldest pending read of a handle, or waits in that handle's queue if
 * there is none. DeliverInputReport does this before it returns, which lets the tests check
 * results without waiting. Where a read has to block, it runs on its own thread against a virtual
 * clock.
 */
#include "platform/hid/HidFileObject.h"

#include "platform/hid/HidBackend.h"
#include "platform/hid/HidClass.h"
#include "platform/os/Clock.h"
#include "platform/os/Event.h"
#include "platform/os/FileObject.h"
#include "platform/os/HandleTable.h"
#include "platform/os/LastError.h"
#include "tests/platform/hid/TestDescriptors.h"
#include "tests/platform/hid/TestInterfaces.h"
#include "tests/support/BoundedWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace corvane::hid {
namespace {

using test::Describe;
using test::RecordingInterface;

// Byte 0 is the report id and byte 1 a marker that tells reports apart. A valid report is 64
// bytes, the id plus 63 data bytes, so lengths 63 and 65 give the nearest wrong sizes. The length
// must be at least 1, because the id is written unconditionally.
std::vector<std::uint8_t> VendorReport(std::uint8_t marker, std::size_t length = 64) {
  std::vector<std::uint8_t> report(length, 0);
  report[0] = 0x04;
  if (length > 1) report[1] = marker;
  return report;
}

// One overlapped request with its own auto-reset event, closed at the end.
struct Request {
  // Auto-reset: a successful wait clears the event again, so one completion satisfies one wait.
  Request() { overlapped.hEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr); }
  // A pending read still refers to the OVERLAPPED, its event and the buffer, so the request must
  // have ended before it is destroyed.
  ~Request() { CloseHandle(overlapped.hEvent); }
  OVERLAPPED overlapped{};
  // The 0xEE fill shows whether a read wrote anything: an aborted request must leave all 64 bytes
  // as they are.
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(64, 0xEE);
};

class HidReportIoTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_device = std::make_shared<RecordingInterface>(Describe(test::kVendorCommand, 0x1A2C, 0x0E24, 2u, std::nullopt),
                                                    RecordingInterface::Mode::Loopback);
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its device.
    ASSERT_TRUE(HidBus::Instance().Plug(m_device).IsOk());
  }
  void TearDown() override {
    // A handle the test closes itself must not be in this list, or it would be closed twice.
    for (HANDLE h : m_handles) CloseHandle(h);
    HidBus::Instance().UnplugAll();
  }

  // Sharing is read and write, so a test can hold several handles on the device at once. An access
  // of 0 gives a handle that may neither read nor write, and flags of 0 give a synchronous one.
  // The handle is recorded for TearDown even if the open failed, since EXPECT does not stop.
  HANDLE Open(DWORD access = GENERIC_READ | GENERIC_WRITE, DWORD flags = FILE_FLAG_OVERLAPPED) {
    HANDLE h = CreateFileW(Path().c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags,
                           nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    m_handles.push_back(h);
    return h;
  }
  const std::wstring& Path() const { return m_device->Description().path; }
  // The cast yields null for a file object of another type, and the callers dereference the result
  // at once, so the handle must be an open HID handle.
  static HidFileObject* File(HANDLE h) { return dynamic_cast<HidFileObject*>(os::LookupFile(h).Get()); }
  static std::size_t Pending(HANDLE h) { return File(h)->PendingReads(); }

  // Issues a read; returns the error of ReadFile (ERROR_SUCCESS when it completed at once).
  static DWORD IssueRead(HANDLE h, Request& r) {
    DWORD read = 0;
    if (ReadFile(h, r.buffer.data(), static_cast<DWORD>(r.buffer.size()), &read, &r.overlapped)) return ERROR_SUCCESS;
    return GetLastError();
  }
  // Waits without a limit for the request to end, so call it only when something has ended the
  // request or is sure to. It also works for a read that completed at once, as the outcome is kept
  // in the OVERLAPPED.
  static DWORD Finish(HANDLE h, Request& r, DWORD* bytes) {
    return GetOverlappedResult(h, &r.overlapped, bytes, TRUE) ? ERROR_SUCCESS : GetLastError();
  }

  os::ScopedVirtualClock m_clock;
  std::shared_ptr<RecordingInterface> m_device;
  std::vector<HANDLE> m_handles;
};

TEST_F(HidReportIoTest, WriteReachesTheDeviceAndItsReplyIsRead) {
  HANDLE h = Open();
  Request write;
  write.buffer = VendorReport(0x01);
  DWORD written = 0;
  // The write completes within the call even though the handle is overlapped, so the byte count is
  // valid straight away.
  ASSERT_TRUE(WriteFile(h, write.buffer.data(), 64, &written, &write.overlapped));
  EXPECT_EQ(written, 64u);
  EXPECT_EQ(m_device->Sent(), std::vector<std::vector<std::uint8_t>>{VendorReport(0x01)});

  Request read;
  ASSERT_EQ(IssueRead(h, read), ERROR_SUCCESS);  // the loopback reply was queued already
  DWORD bytes = 0;
  EXPECT_EQ(Finish(h, read, &bytes), ERROR_SUCCESS);
  EXPECT_EQ(bytes, 64u);
  EXPECT_EQ(read.buffer, VendorReport(0x01));
}

TEST_F(HidReportIoTest, PendingReadCompletesWithAPaddedReport) {
  HANDLE h = Open();
  Request read;
  ASSERT_EQ(IssueRead(h, read), ERROR_IO_PENDING);
  // A time-out of 0 only polls the event, which shows that the read has not completed yet.
  EXPECT_EQ(WaitForSingleObject(read.overlapped.hEvent, 0), WAIT_TIMEOUT);
  m_device->DeliverInputReport(std::vector<std::uint8_t>{0x04, 0x55, 0x66});  // short: padded to 64
  EXPECT_EQ(WaitForSingleObject(read.overlapped.hEvent, 0), WAIT_OBJECT_0);
  DWORD bytes = 0;
  // The wait above has already cleared the auto-reset event. This call still returns, because the
  // OVERLAPPED holds a final status and there is nothing left to wait for.
  EXPECT_EQ(Finish(h, read, &bytes), ERROR_SUCCESS);
  // The count is the padded length, not the 3 bytes the device delivered.
  EXPECT_EQ(bytes, 64u);
  // Padding must write zeros over the 0xEE fill, so the buffer has to read 04 55 66 and then 61
  // zero bytes.
  std::vector<std::uint8_t> expected(64, 0);
  expected[0] = 0x04;
  expected[1] = 0x55;
  expected[2] = 0x66;
  EXPECT_EQ(read.buffer, expected);
  EXPECT_EQ(Pending(h), 0u);
}

TEST_F(HidReportIoTest, EveryHandleGetsEveryReportInOrder) {
  HANDLE a = Open();
  HANDLE b = Open(GENERIC_READ);
  m_device->DeliverInputReport(VendorReport(1));
  m_device->DeliverInputReport(VendorReport(2));
  // Each handle has its own queue: reading both reports through the first handle must not take
  // them away from the second.
  for (HANDLE h : {a, b}) {
    for (std::uint8_t marker : {1, 2}) {
      Request read;
      ASSERT_EQ(IssueRead(h, read), ERROR_SUCCESS);
      EXPECT_EQ(read.buffer[1], marker);
    }
  }
}

TEST_F(HidReportIoTest, QueueKeepsTheNewest32AndCountsTheDropped) {
  HANDLE h = Open();
  for (int i = 0; i < 40; ++i) m_device->DeliverInputReport(VendorReport(static_cast<std::uint8_t>(i)));
  EXPECT_EQ(File(h)->QueuedReports(), HidFileObject::kInputQueueLength);
  // 40 reports into a queue of 32 push out the 40 - 32 = 8 oldest, those with markers 0 to 7.
  EXPECT_EQ(HidBus::Instance().Drops(Path())->queueOverflow, 8u);
  Request read;
  ASSERT_EQ(IssueRead(h, read), ERROR_SUCCESS);
  // Marker 8 is therefore the oldest report left, and reads take the oldest first.
  EXPECT_EQ(read.buffer[1], 8);
}

TEST_F(HidReportIoTest, ReportsOfUnknownIdOrTooLongAreDroppedAndCounted) {
  HANDLE h = Open();
  std::vector<std::uint8_t> otherId = VendorReport(1);
  otherId[0] = 0x05;
  m_device->DeliverInputReport(otherId);
  // One byte more than the 64 of this id. Too long is malformed, while a short report with a known
  // id is padded instead.
  m_device->DeliverInputReport(VendorReport(2, 65));
  // An empty report has no id byte to look up, so it counts as malformed too.
  m_device->DeliverInputReport({});
  EXPECT_EQ(File(h)->QueuedReports(), 0u);
  EXPECT_EQ(HidBus::Instance().Drops(Path())->malformed, 3u);
}

TEST_F(HidReportIoTest, RequestsAreCheckedBeforeTheyReachTheDevice) {
  HANDLE readOnly = Open(GENERIC_READ);
  HANDLE noAccess = Open(0);
  HANDLE rw = Open();
  struct Row {
    const char* name;
    HANDLE handle;
    std::vector<std::uint8_t> report;
    DWORD error;
  };
  std::vector<std::uint8_t> unknownId = VendorReport(1);
  unknownId[0] = 0x07;
  const Row rows[] = {
      {"write without write access", readOnly, VendorReport(1), ERROR_ACCESS_DENIED},
      {"write on a no-access handle", noAccess, VendorReport(1), ERROR_ACCESS_DENIED},
      {"report shorter than its id's length", rw, VendorReport(1, 63), ERROR_INVALID_PARAMETER},
      {"report longer than the longest output", rw, VendorReport(1, 65), ERROR_INVALID_PARAMETER},
      {"report id the collection has no output of", rw, unknownId, ERROR_INVALID_PARAMETER},
  };
  // Each row must fail with its own error before the device sees anything; the trace names the row
  // in a failure message.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Request write;
    DWORD written = 0;
    EXPECT_FALSE(WriteFile(row.handle, row.report.data(), static_cast<DWORD>(row.report.size()), &written,
                           &write.overlapped));
    EXPECT_EQ(GetLastError(), row.error);
  }
  // Checked before the device is made to refuse a write below, so it covers exactly the five rows
  // above.
  EXPECT_TRUE(m_device->Sent().empty());
  Request read;
  EXPECT_EQ(IssueRead(noAccess, read), ERROR_ACCESS_DENIED);
  // One byte less than the input report length: the read is refused at once instead of being cut
  // short or left pending. The earlier refusal started no I/O, so the same request can be used
  // again.
  read.buffer.resize(63);
  EXPECT_EQ(IssueRead(rw, read), ERROR_INVALID_PARAMETER);
  // From here on the device itself fails. The write below passes the checks made on the handle and
  // the report, and the device's error code must reach the caller unchanged.
  m_device->SetResult(ERROR_GEN_FAILURE);
  Request refused;
  refused.buffer = VendorReport(1);
  DWORD written = 0;
  EXPECT_FALSE(WriteFile(rw, refused.buffer.data(), 64, &written, &refused.overlapped));
  EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
}

// The report read of the command channel: wait for {cancel, completion} up to a time-out, then
// cancel and await an outstanding request.
struct BoundedRead {
  // WAIT_OBJECT_0 stands for the cancel event, WAIT_OBJECT_0 + 1 for completion and WAIT_TIMEOUT
  // for neither. It stays 0 if the read never went pending.
  DWORD waitResult = 0;
  DWORD finalError = 0;
};

BoundedRead ReadWithTimeout(HANDLE h, HANDLE cancelEvent, DWORD timeoutMs, Request& read) {
  BoundedRead result;
  DWORD n = 0;
  if (ReadFile(h, read.buffer.data(), 64, &n, &read.overlapped) || GetLastError() != ERROR_IO_PENDING) {
    result.finalError = GetLastError();
    return result;
  }
  // With both events set, WaitForMultipleObjects reports the lowest index, so cancel wins over
  // completion.
  HANDLE handles[] = {cancelEvent, read.overlapped.hEvent};
  result.waitResult = WaitForMultipleObjects(2, handles, FALSE, timeoutMs);
  // Time-out and cancel take the same way out: unless the completion event ended the wait, the
  // request is still outstanding and has to be withdrawn.
  if (result.waitResult != WAIT_OBJECT_0 + 1) CancelIoEx(h, &read.overlapped);
  DWORD bytes = 0;
  // Waiting here, even after the cancel, guarantees that nothing refers to the caller's buffer or
  // OVERLAPPED once the function returns. finalError is how the request really ended, whatever the
  // wait said.
  result.finalError = GetOverlappedResult(h, &read.overlapped, &bytes, TRUE) ? ERROR_SUCCESS : GetLastError();
  return result;
}

TEST_F(HidReportIoTest, ReadTimeOutLeavesNothingOutstanding) {
  HANDLE h = Open();
  HANDLE cancel = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  Request read;
  std::atomic<bool> done{false};
  BoundedRead result;
  const std::uint64_t start = m_clock->NowMs();
  std::thread reader([&] {
    result = ReadWithTimeout(h, cancel, 1000, read);
    done.store(true);
  });
  // The clock moves while the read waits; the bound turns a read that never ends into a failure.
  const bool ended = corvane::test::SpinUntil([&] {
    // Small steps rather than one jump of 1000: the reader may not have started its wait yet, and
    // time that passes before then does not count towards its time-out.
    if (!done.load()) m_clock->Advance(10);
    return done.load();
  });
  // Frees a reader that is still stuck, so that the join returns. The join has to come before the
  // ASSERT, because leaving the test with a joinable thread would terminate the process.
  if (!ended) SetEvent(cancel);
  reader.join();
  ASSERT_TRUE(ended) << "the read did not end at its time-out";
  EXPECT_EQ(result.waitResult, static_cast<DWORD>(WAIT_TIMEOUT));
  // The time-out is the result of the wait; the request itself ends as aborted, because
  // ReadWithTimeout cancelled it.
  EXPECT_EQ(result.finalError, ERROR_OPERATION_ABORTED);
  // A lower bound only, as the clock may also have moved before the wait began or after it ended.
  EXPECT_GE(m_clock->NowMs() - start, 1000u);
  EXPECT_EQ(Pending(h), 0u);
  // A report that arrives afterwards is queued for the next read, not written into the old buffer.
  std::vector<std::uint8_t> before = read.buffer;
  m_device->DeliverInputReport(VendorReport(9));
  EXPECT_EQ(read.buffer, before);
  EXPECT_EQ(File(h)->QueuedReports(), 1u);
  CloseHandle(cancel);
}

TEST_F(HidReportIoTest, CancelEventFromAnotherThreadEndsAReadWithoutTimeOut) {
  HANDLE h = Open();
  HANDLE cancel = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  Request read;
  std::atomic<bool> issued{false};
  BoundedRead result;
  std::thread reader([&] {
    issued.store(true);
    result = ReadWithTimeout(h, cancel, INFINITE, read);
  });
  // The flag is set before the read is issued, so it proves nothing alone; the pending count shows
  // that the request is really outstanding.
  const bool pending = corvane::test::SpinUntil([&] { return issued.load() && Pending(h) != 0; });
  // If the reader has not reached its wait yet, the event stays set until it does, so the signal
  // is not lost.
  SetEvent(cancel);
  ASSERT_TRUE(pending) << "the read was never pending";
  reader.join();
  EXPECT_EQ(result.waitResult, static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(result.finalError, ERROR_OPERATION_ABORTED);
  EXPECT_EQ(Pending(h), 0u);
  CloseHandle(cancel);
}

TEST_F(HidReportIoTest, CancelIoExOfOneRequestLeavesTheOthers) {
  HANDLE h = Open();
  Request first, second;
  ASSERT_EQ(IssueRead(h, first), ERROR_IO_PENDING);
  ASSERT_EQ(IssueRead(h, second), ERROR_IO_PENDING);
  EXPECT_TRUE(CancelIoEx(h, &first.overlapped));
  // Ended before the call returned.
  EXPECT_TRUE(HasOverlappedIoCompleted(&first.overlapped));
  // Internal holds the plain Win32 error code here, so the outcome can be checked without a
  // further call.
  EXPECT_EQ(first.overlapped.Internal, ERROR_OPERATION_ABORTED);
  EXPECT_FALSE(HasOverlappedIoCompleted(&second.overlapped));
  // The cancelled read must no longer be in line: the report goes to the second request and the
  // first buffer keeps its fill.
  m_device->DeliverInputReport(VendorReport(3));
  DWORD bytes = 0;
  EXPECT_EQ(Finish(h, second, &bytes), ERROR_SUCCESS);
  EXPECT_EQ(second.buffer[1], 3);
  EXPECT_EQ(first.buffer, std::vector<std::uint8_t>(64, 0xEE));
}

TEST_F(HidReportIoTest, CancelIoEndsOnlyTheCallingThreadsRequests) {
  HANDLE h = Open();
  Request mine, theirs;
  std::thread other([&] { EXPECT_EQ(IssueRead(h, theirs), ERROR_IO_PENDING); });
  // The request outlives the thread that issued it: it is still pending after the join, and
  // CancelIo from this thread leaves it alone.
  other.join();
  ASSERT_EQ(IssueRead(h, mine), ERROR_IO_PENDING);
  EXPECT_TRUE(CancelIo(h));
  EXPECT_EQ(mine.overlapped.Internal, ERROR_OPERATION_ABORTED);
  EXPECT_FALSE(HasOverlappedIoCompleted(&theirs.overlapped));
  // A null OVERLAPPED cancels every request left on the handle, whichever thread issued it.
  EXPECT_TRUE(CancelIoEx(h, nullptr));
  EXPECT_EQ(theirs.overlapped.Internal, ERROR_OPERATION_ABORTED);
}

TEST_F(HidReportIoTest, CloseHandleEndsItsPendingRead) {
  // Opened directly instead of through Open, since the test closes the handle itself and TearDown
  // must not do so again.
  HANDLE h = CreateFileW(Path().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OVERLAPPED, nullptr);
  Request read;
  ASSERT_EQ(IssueRead(h, read), ERROR_IO_PENDING);
  CloseHandle(h);
  // The read has already ended when CloseHandle returns, so its buffer is free for reuse and the
  // report delivered next must not touch it.
  EXPECT_EQ(read.overlapped.Internal, ERROR_OPERATION_ABORTED);
  m_device->DeliverInputReport(VendorReport(1));
  EXPECT_EQ(read.buffer, std::vector<std::uint8_t>(64, 0xEE));
}

TEST_F(HidReportIoTest, UnplugFailsEveryPendingRequestOfEveryHandle) {
  HANDLE a = Open();
  HANDLE b = Open();
  Request ra1, ra2, rb1, rb2;
  ASSERT_EQ(IssueRead(a, ra1), ERROR_IO_PENDING);
  ASSERT_EQ(IssueRead(a, ra2), ERROR_IO_PENDING);
  ASSERT_EQ(IssueRead(b, rb1), ERROR_IO_PENDING);
  ASSERT_EQ(IssueRead(b, rb2), ERROR_IO_PENDING);
  m_device->DeliverInputReport(VendorReport(1));  // completes the oldest read of each handle
  // Each handle has one read left, and the unplug ends both. The reads that completed before it
  // keep their success.
  ASSERT_TRUE(HidBus::Instance().Unplug(Path()));
  DWORD bytes = 0;
  EXPECT_EQ(Finish(a, ra1, &bytes), ERROR_SUCCESS);
  EXPECT_EQ(Finish(b, rb1, &bytes), ERROR_SUCCESS);
  EXPECT_EQ(Finish(a, ra2, &bytes), ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(Finish(b, rb2, &bytes), ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(Pending(a) + Pending(b), 0u);
  Request later;
  // The handles stay open after the unplug, but new requests fail at once instead of going
  // pending.
  EXPECT_EQ(IssueRead(a, later), ERROR_DEVICE_NOT_CONNECTED);
  later.buffer = VendorReport(2);
  DWORD written = 0;
  EXPECT_FALSE(WriteFile(b, later.buffer.data(), 64, &written, &later.overlapped));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_FALSE(HidD_SetOutputReport(b, later.buffer.data(), 64));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
  m_device->DeliverInputReport(VendorReport(3));  // after the unplug: goes nowhere
  EXPECT_EQ(File(a)->QueuedReports(), 0u);
}

// Pulled out in the middle of a transfer: the device unplugs itself while it takes a report.
class VanishingInterface final : public HidInterface {
public:
  using HidInterface::HidInterface;
  // Runs inside the caller's WriteFile and calls back into the bus, so the write path must not
  // hold a non-recursive lock that Unplug needs, or this would deadlock. The test's own shared_ptr
  // keeps the object alive throughout.
  DWORD SendOutputReport(std::span<const std::uint8_t>) override {
    HidBus::Instance().Unplug(Description().path);
    return ERROR_DEVICE_NOT_CONNECTED;
  }
};

TEST_F(HidReportIoTest, DeviceThatUnplugsDuringAWriteFailsTheWriteAndThePendingRead) {
  auto device = std::make_shared<VanishingInterface>(Describe(test::kVendorCommand, 0x1A2C, 0x0E26, 2u, std::nullopt));
  ASSERT_TRUE(HidBus::Instance().Plug(device).IsOk());
  HANDLE h = CreateFileW(device->Description().path.c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  m_handles.push_back(h);
  Request read;
  // Issued before the write, so that the unplug in the middle of the write finds a read to fail.
  ASSERT_EQ(IssueRead(h, read), ERROR_IO_PENDING);
  Request write;
  write.buffer = VendorReport(1);
  DWORD written = 0;
  EXPECT_FALSE(WriteFile(h, write.buffer.data(), 64, &written, &write.overlapped));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
  DWORD bytes = 0;
  EXPECT_EQ(Finish(h, read, &bytes), ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_FALSE(HidBus::Instance().Find(device->Description().path));
}

TEST_F(HidReportIoTest, SynchronousHandleReadsAQueuedReport) {
  HANDLE h = Open(GENERIC_READ | GENERIC_WRITE, 0);
  std::vector<std::uint8_t> out = VendorReport(4);
  DWORD written = 0;
  // The write must come first: its loopback reply fills the queue, and a synchronous read on an
  // empty queue would block the test.
  ASSERT_TRUE(WriteFile(h, out.data(), 64, &written, nullptr));
  EXPECT_EQ(written, 64u);
  std::vector<std::uint8_t> in(64, 0);
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(h, in.data(), 64, &read, nullptr));
  EXPECT_EQ(read, 64u);
  EXPECT_EQ(in, out);
}

// A headset-shaped command interface: the 64-byte vendor report 4 and a 17-byte LED report 0xFF.
const std::vector<std::uint8_t> kCommandWithLedReport = {
    0x06, 0x00, 0xFF,  // Usage Page (Vendor 0xFF00)
    0x09, 0x01,        // Usage (1)
    0xA1, 0x01,        // Collection (Application)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x85, 0x04,        //   Report ID (4)
    0x95, 0x3F,        //   Report Count (63)
    0x09, 0x02,        //   Usage (2)
    0x81, 0x02,        //   Input (Data, Variable, Absolute)
    0x09, 0x03,        //   Usage (3)
    0x91, 0x02,        //   Output (Data, Variable, Absolute)
    0x85, 0xFF,        //   Report ID (255)
    0x95, 0x10,        //   Report Count (16)
    0x09, 0x04,        //   Usage (4)
    0x91, 0x02,        //   Output (Data, Variable, Absolute)
    0xC0,              // End Collection
};

// The id decides how many bytes go out: report 0xFF is its id byte plus 16 data bytes, 17 in all,
// however long the caller's buffer is.
TEST_F(HidReportIoTest, SetOutputReportSendsExactlyTheReportOfItsId) {
  auto headset = std::make_shared<RecordingInterface>(Describe(kCommandWithLedReport, 0x1A2C, 0x0E30, 3u, std::nullopt));
  ASSERT_TRUE(HidBus::Instance().Plug(headset).IsOk());
  HANDLE h = CreateFileW(headset->Description().path.c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  m_handles.push_back(h);
  std::uint8_t led[17] = {0xFF, 0x22, 0xAA, 0x00, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_TRUE(HidD_SetOutputReport(h, led, sizeof(led)));
  // Longer than the report, which HidD_SetOutputReport accepts: only the first 17 of the 64 bytes
  // are sent.
  std::uint8_t longBuffer[64] = {0xFF, 0x44, 0xAD};
  EXPECT_TRUE(HidD_SetOutputReport(h, longBuffer, sizeof(longBuffer)));
  // One byte short of 17, so the call is refused and nothing reaches the device.
  std::uint8_t tooShort[16] = {0xFF};
  EXPECT_FALSE(HidD_SetOutputReport(h, tooShort, sizeof(tooShort)));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  auto sent = headset->Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], std::vector<std::uint8_t>(led, led + 17));
  EXPECT_EQ(sent[1].size(), 17u);
  EXPECT_EQ(sent[1][1], 0x44);
}

}  // namespace
}  // namespace corvane::hid
