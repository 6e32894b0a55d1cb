/*
 * Drives the HID context functions against simulated devices: scanning for interface paths,
 * opening and closing them, reading reports and unpacking them into items. The order of use is
 * init, scan or open, read, close, free, with the Context wrapper doing the first and last. The
 * later tests are about how a read ends: with a report, by time-out, by a close from another
 * thread or by the end of its own thread. Several of them also check that no request stays queued
 * on the handle and that readPending is cleared. Tests that measure a wait use a virtual clock.
 */
#include "device/HidDeviceContext.h"

#include "device/HidInterfaceRecord.h"
#include "platform/hid/HidFileObject.h"
#include "platform/hid/SetupApi.h"
#include "platform/os/Clock.h"
#include "platform/os/FileObject.h"
#include "platform/os/HandleTable.h"
#include "platform/os/Thread.h"
#include "sim/ReportDescriptors.h"
#include "sim/SimHeadset.h"
#include "sim/SimKeyboard.h"
#include "sim/SimMousePad.h"
#include "sim/SimulatedMachine.h"
#include "tests/device/ChannelTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using corvane::sim::InterfaceRole;

// A context that frees itself, as its owners do.
struct Context {
  explicit Context(HidAccessVariant variant = HidAccessVariant::Program) { InitHidContext(&ctx, variant); }
  // Runs even when a failed ASSERT returns early from the test. Tests declare the context after
  // the simulated devices, so it is freed while they still exist.
  ~Context() { FreeHidContext(&ctx); }
  HidDeviceContext* operator->() { return &ctx; }
  HidDeviceContext* get() { return &ctx; }
  HidDeviceContext ctx;
};

// Gives 0 for a handle that is no longer in the table. The cast is unchecked, so the handle must
// belong to a HID file.
std::size_t PendingReadsOf(HANDLE handle) {
  auto file = corvane::os::LookupFile(handle);
  if (!file) return 0;
  return static_cast<corvane::hid::HidFileObject*>(file.Get())->PendingReads();
}

// Waits (in real time, bounded) until cond holds; the work it waits for runs on another thread.
template <typename Cond>
bool Eventually(Cond cond) {
  // Up to 5000 sleeps of 1 ms, so about five seconds or somewhat more, then one last check. The
  // sleep uses real time because a test's virtual clock may be standing still.
  for (int i = 0; i < 5000; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return cond();
}

// Drains the list through the position kept in the context. It does not scan: ScanHidPaths has to
// run first, and running it again starts the list over.
std::vector<std::wstring> ScanAll(HidDeviceContext* ctx) {
  std::vector<std::wstring> paths;
  while (const wchar_t* path = NextHidPath(ctx)) paths.emplace_back(path);
  return paths;
}

// Finding no device is a successful scan with an empty list, not a failure. NextHidPath gives null
// both for an empty list and for one that has been freed.
TEST(HidDeviceContext, ScanWithNothingPresentGivesAnEmptyList) {
  Context ctx;
  EXPECT_TRUE(ScanHidPaths(ctx.get()));
  EXPECT_EQ(ctx->pathCount, 0u);
  EXPECT_EQ(NextHidPath(ctx.get()), nullptr);
  FreeHidPathList(ctx.get());
  EXPECT_EQ(NextHidPath(ctx.get()), nullptr);
}

TEST(HidDeviceContext, ListGrowsFromEightToSixteenSlots) {
  corvane::sim::SimKeyboard keyboard;  // 4 interfaces
  corvane::sim::SimMousePad pad;       // 3 interfaces
  corvane::sim::SimHeadset headset;    // 1 interface
  ASSERT_TRUE(keyboard.Plug().IsOk());
  ASSERT_TRUE(pad.Plug().IsOk());
  Context ctx;
  ASSERT_TRUE(ScanHidPaths(ctx.get()));
  EXPECT_EQ(ctx->pathCount, 7u);
  EXPECT_EQ(ctx->pathRoom, 8u);
  EXPECT_EQ(ScanAll(ctx.get()).size(), 7u);

  ASSERT_TRUE(headset.Plug().IsOk());
  ASSERT_TRUE(ScanHidPaths(ctx.get()));
  EXPECT_EQ(ctx->pathCount, 8u);
  // The eighth path would still fit into eight slots, yet the room is already 16: the list grows
  // when its last slot is filled, not when a ninth path arrives.
  EXPECT_EQ(ctx->pathRoom, 16u);
  std::vector<std::wstring> paths = ScanAll(ctx.get());
  ASSERT_EQ(paths.size(), 8u);
  EXPECT_EQ(paths.back(), headset.PathOf(InterfaceRole::Command));  // plug order
}

TEST(HidDeviceContext, FailedMemberLeavesNoHoleInTheList) {
  corvane::sim::SimKeyboard keyboard;
  ASSERT_TRUE(keyboard.Plug().IsOk());
  // Index 1 is the second of the keyboard's four interfaces. The code must differ from
  // ERROR_NO_MORE_ITEMS, which is how a SetupAPI enumeration reports its normal end.
  corvane::hid::InjectEnumerationError(1, ERROR_GEN_FAILURE);
  Context ctx;
  EXPECT_TRUE(ScanHidPaths(ctx.get()));
  // The injected error is shared state outside the context, so it is cleared before the ASSERT
  // below can leave the test and pass it on to the next one.
  corvane::hid::ClearEnumerationErrors();
  // Member 1 failed: the list holds the other three, and the scan goes on past the failure.
  std::vector<std::wstring> paths = ScanAll(ctx.get());
  std::vector<std::wstring> all = keyboard.Paths();
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_EQ(paths[0], all[0]);
  EXPECT_EQ(paths[1], all[2]);
  EXPECT_EQ(paths[2], all[3]);
}

// Discovery's pass over the simulated machine: every row of the device table is found once.
TEST(HidDeviceContext, DiscoveryPassFindsEveryDeviceTableRow) {
  struct Row {
    std::uint16_t vid, pid, mi, col, usagePage, usage;
  };
  const Row table[] = {
      {0x3938, 0x1174, 1, 1, 0xFF00, 1}, {0x3938, 0x1174, 1, 3, 0x000C, 1}, {0x320F, 0x2003, 1, 1, 0xFF00, 1},
      {0x320F, 0x2003, 1, 3, 0x000C, 1}, {0x0000, 0x0000, 1, 1, 0xFF00, 1}, {0x0000, 0x0000, 1, 3, 0x000C, 1},
      {0x0D8C, 0x01DA, 3, 0, 0x000C, 1},
  };
  auto machine = MUST(corvane::sim::SimulatedMachine::Create("1"));
  ASSERT_TRUE(machine->PlugAll().IsOk());
  Context discovery;
  ASSERT_TRUE(ScanHidPaths(discovery.get()));
  // Counts rather than flags, so that a row matched by two interfaces shows up as 2 instead of
  // passing.
  int found[std::size(table)] = {};
  while (const wchar_t* path = NextHidPath(discovery.get())) {
    HidInterfaceRecord candidate;
    candidate.vendorId = GetVidFromPath(path);
    candidate.productId = GetPidFromPath(path);
    candidate.collectionNumber = GetColFromPath(path);
    candidate.interfaceNumber = GetMiFromPath(path);
    ASSERT_TRUE(OpenHidDevice(discovery.get(), path, TRUE, FALSE, TRUE, FALSE));
    // The opened device's own vendor and product numbers replace those parsed from the path. The
    // interface and collection numbers still come from the path alone, so a row matches only if
    // both sources agree with it.
    candidate.vendorId = discovery->attributes.VendorID;
    candidate.productId = discovery->attributes.ProductID;
    candidate.usagePage = discovery->caps.UsagePage;
    candidate.usage = discovery->caps.Usage;
    CloseHidDevice(discovery.get());
    for (std::size_t i = 0; i < std::size(table); ++i) {
      const Row& row = table[i];
      if (candidate.vendorId == row.vid && candidate.productId == row.pid && candidate.interfaceNumber == row.mi &&
          candidate.collectionNumber == row.col && candidate.usagePage == row.usagePage &&
          candidate.usage == row.usage) {
        ++found[i];
      }
    }
  }
  FreeHidPathList(discovery.get());
  for (std::size_t i = 0; i < std::size(table); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(found[i], 1);
  }
}

// An open does more than get a handle: it reads attributes and caps, takes the interface and
// collection numbers from the path, and sizes the report buffer and the item table. Close has to
// undo these together, as the last checks show.
TEST(HidDeviceContext, OpenFillsCapsTablesAndPathNumbers) {
  corvane::sim::SimKeyboard keyboard;
  ASSERT_TRUE(keyboard.Plug().IsOk());
  Context ctx;
  const std::wstring path = keyboard.PathOf(InterfaceRole::Event);
  ASSERT_TRUE(OpenHidDevice(ctx.get(), path.c_str(), TRUE, TRUE, TRUE, FALSE));
  EXPECT_EQ(ctx->attributes.VendorID, 0x3938);
  EXPECT_EQ(ctx->attributes.ProductID, 0x1174);
  EXPECT_EQ(ctx->caps.UsagePage, 0x000C);
  EXPECT_EQ(ctx->caps.Usage, 1);
  EXPECT_EQ(ctx->interfaceNumber, 1u);
  EXPECT_EQ(ctx->collectionNumber, 3u);
  ASSERT_EQ(ctx->input.reportBuffer.size(), corvane::sim::kEventReportLength);
  // One array of consumer usages 0-0x7FF: one button item.
  ASSERT_EQ(ctx->input.itemCount, 1u);
  const HidReportItem& item = ctx->input.items[0];
  EXPECT_EQ(item.isButton, 1);
  EXPECT_EQ(item.usagePage, 0x000C);
  EXPECT_EQ(item.usageMin, 0u);
  EXPECT_EQ(item.usageMax, 0x7FFu);
  EXPECT_EQ(item.reportId, corvane::sim::kEventReportId);
  EXPECT_EQ(item.status, static_cast<std::uint32_t>(HIDP_STATUS_SUCCESS));
  // The usage list gets its full size at open, before any report has been read.
  EXPECT_EQ(item.usages.size(), item.maxUsageCount);
  CloseHidDevice(ctx.get());
  EXPECT_EQ(ctx->handle, nullptr);
  EXPECT_EQ(ctx->preparsedData, nullptr);
  EXPECT_EQ(ctx->input.itemCount, 0u);
}

TEST(HidDeviceContext, OpenAccessAndSharing) {
  corvane::sim::SimMousePad pad;
  ASSERT_TRUE(pad.Plug().IsOk());
  const std::wstring path = pad.PathOf(InterfaceRole::Command);
  {
    Context queryOnly;  // no access right: attributes and caps only
    EXPECT_TRUE(OpenHidDevice(queryOnly.get(), path.c_str(), FALSE, FALSE, TRUE, FALSE));
    EXPECT_EQ(queryOnly->caps.UsagePage, 0xFF00);
  }
  Context exclusive;
  // The first two flags ask for read and write access and the last for exclusive use. Exclusive
  // still shares reading in this variant: a second open for writing fails and leaves a null
  // handle, while one for reading only succeeds.
  ASSERT_TRUE(OpenHidDevice(exclusive.get(), path.c_str(), TRUE, TRUE, TRUE, TRUE));
  Context writer;
  EXPECT_FALSE(OpenHidDevice(writer.get(), path.c_str(), TRUE, TRUE, TRUE, FALSE));
  EXPECT_EQ(writer->handle, nullptr);
  Context reader;
  EXPECT_TRUE(OpenHidDevice(reader.get(), path.c_str(), TRUE, FALSE, TRUE, FALSE));
}

TEST(HidDeviceContext, InstallerBuildSharesNothingAndReadsOnlyTheCollection) {
  corvane::sim::SimKeyboard keyboard;
  ASSERT_TRUE(keyboard.Plug().IsOk());
  const std::wstring path = keyboard.PathOf(InterfaceRole::Event);  // ...&mi_01&col03...
  Context installer(HidAccessVariant::Installer);
  ASSERT_TRUE(OpenHidDevice(installer.get(), path.c_str(), FALSE, FALSE, FALSE, FALSE));
  // Stays 0 although the path says mi_01, so in this variant the interface number cannot be used
  // to tell interfaces apart.
  EXPECT_EQ(installer->interfaceNumber, 0u);
  EXPECT_EQ(installer->collectionNumber, 3u);
  // Its exclusive open with read access lets nobody else in, not even a reader.
  ASSERT_TRUE(OpenHidDevice(installer.get(), path.c_str(), TRUE, FALSE, FALSE, TRUE));
  Context reader;
  EXPECT_FALSE(OpenHidDevice(reader.get(), path.c_str(), TRUE, FALSE, TRUE, FALSE));
  CloseHidDevice(installer.get());
  // The same context and arguments that failed a moment ago now succeed, which shows that sharing
  // was the cause and that a failed open leaves the context usable.
  EXPECT_TRUE(OpenHidDevice(reader.get(), path.c_str(), TRUE, FALSE, TRUE, FALSE));
}

TEST(HidDeviceContext, PathThatDoesNotFitIsRefused) {
  corvane::sim::SimMousePad pad;
  ASSERT_TRUE(pad.Plug().IsOk());
  Context ctx;
  // Opened first so that the refused path below is seen to drop a device that was already open,
  // rather than leave the old handle in place.
  ASSERT_TRUE(OpenHidDevice(ctx.get(), pad.PathOf(InterfaceRole::Command).c_str(), TRUE, TRUE, TRUE, FALSE));
  // kHidPathChars includes the terminator, so one character less is the longest path that fits. A
  // path that is too long leaves the stored path empty, while one that fits is stored even if the
  // open then fails.
  std::wstring fits(kHidPathChars - 1, L'a');
  std::wstring tooLong(kHidPathChars, L'a');
  EXPECT_FALSE(OpenHidDevice(ctx.get(), tooLong.c_str(), TRUE, TRUE, TRUE, FALSE));
  EXPECT_EQ(ctx->handle, nullptr);
  EXPECT_EQ(ctx->path[0], L'\0');
  EXPECT_FALSE(OpenHidDevice(ctx.get(), fits.c_str(), TRUE, TRUE, TRUE, FALSE));  // fits, names nothing
  EXPECT_EQ(std::wstring(ctx->path), fits);
  EXPECT_FALSE(OpenHidDevice(ctx.get(), nullptr, TRUE, TRUE, TRUE, FALSE));
}

// Closing is allowed on a context that was never opened, and more than once. Reopening such a
// context fails, as it has no earlier device to go back to.
TEST(HidDeviceContext, CloseOfAClosedContextOnlyClearsTheHandle) {
  Context ctx;
  CloseHidDevice(ctx.get());
  CloseHidDevice(ctx.get());
  EXPECT_EQ(ctx->handle, nullptr);
  EXPECT_FALSE(ReopenHidDevice(ctx.get()));
}

TEST(HidDeviceContext, ReadTimesOutOnTheClockAndLeavesNothingOutstanding) {
  corvane::os::ScopedVirtualClock clock;
  corvane::sim::SimMousePad pad;
  ASSERT_TRUE(pad.Plug().IsOk());
  Context ctx;
  ASSERT_TRUE(OpenHidDevice(ctx.get(), pad.PathOf(InterfaceRole::Command).c_str(), TRUE, TRUE, TRUE, FALSE));
  std::uint8_t buffer[64] = {};
  // Starts at 77 so that the check for 0 proves the time-out path writes the count.
  DWORD bytesRead = 77;
  auto [result, tookMs] = channel_test::RunOnVirtualClock(
      *clock, [&] { return static_cast<int>(ReadHidReport(ctx.get(), buffer, 64, &bytesRead, 1000)); });
  EXPECT_EQ(result, 0);
  EXPECT_GE(tookMs, 1000u);
  // The upper bound catches a read that waits out its time-out a second time, for instance while
  // cancelling.
  EXPECT_LT(tookMs, 2000u);
  EXPECT_EQ(bytesRead, 0u);
  // The buffer is on this function's stack. A request still queued after the return could later
  // write a report into memory that is no longer the buffer.
  EXPECT_EQ(PendingReadsOf(ctx->handle), 0u);
  EXPECT_FALSE(ctx->readPending.load());
}

TEST(HidDeviceContext, CloseFromAnotherThreadCutsAnEndlessReadShort) {
  corvane::os::ScopedVirtualClock clock;
  corvane::sim::SimMousePad pad;
  ASSERT_TRUE(pad.Plug().IsOk());
  Context ctx;
  ASSERT_TRUE(OpenHidDevice(ctx.get(), pad.PathOf(InterfaceRole::Event).c_str(), TRUE, TRUE, TRUE, FALSE));
  // Starts at -1, so the 0 checked at the end can only come from a read that returned.
  std::atomic<int> result{-1};
  // Copied because the close sets ctx->handle to null, while the polling below needs a handle
  // value that stays the same.
  HANDLE handle = ctx->handle;
  std::thread reader([&] {
    result = ReadHidReport(ctx.get(), ctx->input.reportBuffer.data(),
                           static_cast<DWORD>(ctx->input.reportBuffer.size()), nullptr, INFINITE);
  });
  // The close must not come before the read is queued, or there would be nothing to cut short and
  // the test would not reach the cancel.
  ASSERT_TRUE(Eventually([&] { return PendingReadsOf(handle) == 1; }));
  CloseHidDevice(ctx.get());  // no clock advance: only the cancel can end the read
  reader.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(ctx->handle, nullptr);
  EXPECT_FALSE(ctx->readPending.load());
}

TEST(HidDeviceContext, ReadAndUnpackAnEventReport) {
  corvane::sim::SimKeyboard keyboard;
  ASSERT_TRUE(keyboard.Plug().IsOk());
  Context ctx;
  ASSERT_TRUE(OpenHidDevice(ctx.get(), keyboard.PathOf(InterfaceRole::Event).c_str(), TRUE, TRUE, TRUE, FALSE));
  ASSERT_TRUE(keyboard.SendEventUsage(0x401));
  DWORD bytesRead = 0;
  // The report is three bytes: the report id, then the usage with its low byte first, so 0x401
  // arrives as 0x01, 0x04.
  ASSERT_TRUE(ReadHidReport(ctx.get(), ctx->input.reportBuffer.data(), 3, &bytesRead, 1000));
  EXPECT_EQ(bytesRead, 3u);
  ASSERT_TRUE(UnpackHidReport(ctx->input.reportBuffer.data(), static_cast<std::uint16_t>(bytesRead), HidP_Input,
                              ctx->input.items.data(), ctx->input.itemCount, ctx->preparsedData));
  // Unpacking marks the items that this report filled, and the usage comes back joined from its
  // two bytes.
  EXPECT_EQ(ctx->input.items[0].isSet, 1);
  EXPECT_EQ(ctx->input.items[0].usages[0], 0x401);
}

TEST(HidDeviceContext, UnpackOfAForeignReportIdTouchesNothing) {
  corvane::sim::SimKeyboard keyboard;
  ASSERT_TRUE(keyboard.Plug().IsOk());
  Context ctx;
  ASSERT_TRUE(OpenHidDevice(ctx.get(), keyboard.PathOf(InterfaceRole::Event).c_str(), TRUE, TRUE, TRUE, FALSE));
  // A marker value that shows whether unpacking writes to the list. A report with another
  // collection's id still returns TRUE and leaves the old usages in place, so callers have to look
  // at isSet, not at the return value, to know whether the data is new.
  ctx->input.items[0].usages[0] = 0x1234;
  const std::uint8_t report[3] = {0x09, 0x01, 0x04};  // report 9 is not this collection's
  EXPECT_TRUE(UnpackHidReport(report, 3, HidP_Input, ctx->input.items.data(), ctx->input.itemCount,
                              ctx->preparsedData));
  EXPECT_EQ(ctx->input.items[0].isSet, 0);
  EXPECT_EQ(ctx->input.items[0].usages[0], 0x1234);
  EXPECT_TRUE(UnpackHidReport(nullptr, 0, HidP_Input, ctx->input.items.data(), ctx->input.itemCount,
                              ctx->preparsedData));
}

TEST(HidDeviceContext, AReportThatCompletedWhenTheWaitWasCutShortIsReturned) {
  corvane::sim::SimKeyboard keyboard;
  ASSERT_TRUE(keyboard.Plug().IsOk());
  Context ctx;
  ASSERT_TRUE(OpenHidDevice(ctx.get(), keyboard.PathOf(InterfaceRole::Event).c_str(), TRUE, TRUE, TRUE, FALSE));
  // The request completes at once, while the cancel (as a time-out would) ends the wait first.
  ASSERT_TRUE(keyboard.SendEventUsage(0x401));
  // With the event set beforehand the wait ends as cancelled even though a report is there. The
  // read has to look at the outcome of the request itself before it reports failure, or a report
  // already taken from the device would be lost.
  SetEvent(ctx->cancelEvent);
  DWORD bytesRead = 0;
  ASSERT_TRUE(ReadHidReport(ctx.get(), ctx->input.reportBuffer.data(), 3, &bytesRead, 1000));
  EXPECT_EQ(bytesRead, 3u);
  EXPECT_EQ(ctx->input.reportBuffer[1], 0x01);
  EXPECT_EQ(ctx->input.reportBuffer[2], 0x04);
  EXPECT_FALSE(ctx->readPending.load());
}

// The exact instant: the wait has timed out, and the report completes the request before the
// cancel reaches it. The read returns that report; without one it times out as before.
TEST(HidDeviceContext, AReportCompletingBetweenTheTimeOutAndTheCancelIsReturned) {
  struct Row {
    const char* name;
    bool reportArrives;
  };
  for (const Row row : {Row{"a report at that instant", true}, Row{"nothing arrives", false}}) {
    SCOPED_TRACE(row.name);
    corvane::sim::SimKeyboard keyboard;
    ASSERT_TRUE(keyboard.Plug().IsOk());
    Context ctx;
    ASSERT_TRUE(OpenHidDevice(ctx.get(), keyboard.PathOf(InterfaceRole::Event).c_str(), TRUE, TRUE, TRUE, FALSE));
    // Static because the hook is a lambda without captures and can reach only variables that
    // outlive the block. Both are set again for each row.
    static corvane::sim::SimKeyboard* s_sender = nullptr;
    static std::atomic<int> s_hookRuns{0};
    s_sender = row.reportArrives ? &keyboard : nullptr;
    s_hookRuns = 0;
    SetHidTransferWaitEndHookForTesting([](HidDeviceContext* context, bool read) {
      ++s_hookRuns;
      // The request is still queued on the handle when the wait has ended.
      if (!read || PendingReadsOf(context->handle) != 1) return;
      if (s_sender != nullptr) (void)s_sender->SendEventUsage(0x401);
    });
    DWORD bytesRead = 77;
    // A time-out of 0 ends the wait at once, without a report queued.
    const BOOL result = ReadHidReport(ctx.get(), ctx->input.reportBuffer.data(), 3, &bytesRead, 0);
    // Removed right after the read, since the hook is not tied to this context and would also run
    // for later reads.
    SetHidTransferWaitEndHookForTesting(nullptr);
    // One run shows that the hook was reached and that the wait ended once, without a second
    // attempt.
    EXPECT_EQ(s_hookRuns.load(), 1);
    EXPECT_EQ(result != FALSE, row.reportArrives);
    EXPECT_EQ(bytesRead, row.reportArrives ? 3u : 0u);
    if (row.reportArrives) {
      EXPECT_EQ(ctx->input.reportBuffer[1], 0x01);
      EXPECT_EQ(ctx->input.reportBuffer[2], 0x04);
    }
    EXPECT_EQ(PendingReadsOf(ctx->handle), 0u);
    EXPECT_FALSE(ctx->readPending.load());
  }
}

// The counterpart of the test with a cancel set on an open handle: there the signal ends the wait,
// here closing and opening again must discard it.
TEST(HidDeviceContext, ACancelSignalledBeforeAReopenDoesNotCutTheFirstReadShort) {
  corvane::os::ScopedVirtualClock clock;
  corvane::sim::SimKeyboard keyboard;
  ASSERT_TRUE(keyboard.Plug().IsOk());
  Context ctx;
  ASSERT_TRUE(OpenHidDevice(ctx.get(), keyboard.PathOf(InterfaceRole::Event).c_str(), TRUE, TRUE, TRUE, FALSE));
  SetEvent(ctx->cancelEvent);  // meant for a call on the old handle, which never came
  CloseHidDevice(ctx.get());
  ASSERT_TRUE(OpenHidDevice(ctx.get(), keyboard.PathOf(InterfaceRole::Event).c_str(), TRUE, TRUE, TRUE, FALSE));
  DWORD bytesRead = 0;
  auto [result, tookMs] = channel_test::RunOnVirtualClock(*clock, [&] {
    return static_cast<int>(ReadHidReport(ctx.get(), ctx->input.reportBuffer.data(), 3, &bytesRead, 1000));
  });
  EXPECT_EQ(result, 0);
  // The result alone proves nothing, because a cancelled read and a timed-out one both return 0. A
  // signal that survived the reopen would show as a wait of almost no time.
  EXPECT_GE(tookMs, 1000u) << "the read waited its time-out";
}

TEST(HidDeviceContext, AThreadUnwoundInAReadCancelsItsRequestAndClearsThePendingFlag) {
  corvane::os::ScopedVirtualClock clock;
  corvane::sim::SimKeyboard keyboard;
  ASSERT_TRUE(keyboard.Plug().IsOk());
  Context ctx;
  ASSERT_TRUE(OpenHidDevice(ctx.get(), keyboard.PathOf(InterfaceRole::Event).c_str(), TRUE, TRUE, TRUE, FALSE));
  // Static because the thread function is a lambda without captures, as _beginthreadex takes a
  // plain function pointer.
  static HidDeviceContext* s_reading = nullptr;
  s_reading = ctx.get();
  const auto reader = reinterpret_cast<HANDLE>(_beginthreadex(
      nullptr, 0,
      [](void*) -> unsigned {
        std::uint8_t buffer[64] = {};
        // Ten minutes on a virtual clock that nothing advances here, so only the termination can
        // end this read.
        return ReadHidReport(s_reading, buffer, 3, nullptr, 600000) ? 1u : 0u;
      },
      nullptr, 0, nullptr));
  ASSERT_NE(nullptr, reader);
  ASSERT_TRUE(Eventually([&] { return PendingReadsOf(ctx->handle) == 1; }));
  ASSERT_TRUE(TerminateThread(reader, 9));
  // The thread may still be unwinding when TerminateThread returns, so its end is awaited before
  // the context is checked. Each poll uses a zero wait because a timed one would depend on the
  // virtual clock.
  ASSERT_TRUE(Eventually([&] { return WaitForSingleObject(reader, 0) == WAIT_OBJECT_0; }));
  CloseHandle(reader);
  EXPECT_FALSE(ctx->readPending.load());
  EXPECT_EQ(PendingReadsOf(ctx->handle), 0u) << "a request left behind on the reader's stack";
  // The next read on the same handle gets the next report.
  ASSERT_TRUE(keyboard.SendEventUsage(0x401));
  DWORD bytesRead = 0;
  // A time-out of 0 is enough since the report is already queued. Had the ended thread's request
  // stayed on the handle, it would have taken this report and the read would come back empty.
  EXPECT_TRUE(ReadHidReport(ctx.get(), ctx->input.reportBuffer.data(), 3, &bytesRead, 0));
  EXPECT_EQ(bytesRead, 3u);
}

}  // namespace
