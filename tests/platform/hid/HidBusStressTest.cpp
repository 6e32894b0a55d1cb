/*
 * Races plugging and unplugging of one HID interface against requests on the same path from a
 * second thread. The main thread plugs and unplugs the device a thousand times while the worker
 * opens the path, writes, reads and cancels. The threads share the bus, the device and a few
 * atomics, and the test passes only if no cancelled read was still running when its cancel call
 * returned.
 */
#include "platform/hid/HidBackend.h"

#include "platform/hid/HidClass.h"
#include "platform/os/Event.h"
#include "platform/os/FileObject.h"
#include "platform/os/HandleTable.h"
#include "platform/os/LastError.h"
#include "tests/platform/hid/TestDescriptors.h"
#include "tests/platform/hid/TestInterfaces.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace corvane::hid {
namespace {

// One transaction as the command channel makes it, with no wait: write, read, cancel what is
// still outstanding, and await it. Returns whether any request outlived its call.
bool Transaction(const std::wstring& path, HANDLE event) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  // Expected whenever the open falls between an unplug and the next plug; such a round counts as
  // having nothing outstanding.
  if (h == INVALID_HANDLE_VALUE) return false;
  std::vector<std::uint8_t> request(64, 0);
  request[0] = 0x04;
  std::vector<std::uint8_t> reply(64, 0);
  OVERLAPPED write{};
  write.hEvent = event;
  DWORD n = 0;
  WriteFile(h, request.data(), 64, &n, &write);
  OVERLAPPED read{};
  read.hEvent = event;
  bool outstanding = false;
  if (!ReadFile(h, reply.data(), 64, &n, &read) && GetLastError() == ERROR_IO_PENDING) {
    CancelIoEx(h, &read);
    // Must be sampled before the next call, which blocks until the read is done. That wait is
    // needed too, as the request uses the locals read and reply.
    outstanding = !HasOverlappedIoCompleted(&read);
    GetOverlappedResult(h, &read, &n, TRUE);
  }
  CloseHandle(h);
  return outstanding;
}

TEST(HidBusStress, PlugAndUnplugWhileAnotherThreadTransacts) {
  auto device = std::make_shared<test::RecordingInterface>(
      test::Describe(test::kVendorCommand, 0x1A2C, 0x0E24, 2u, std::nullopt), test::RecordingInterface::Mode::Loopback);
  const std::wstring path = device->Description().path;
  std::atomic<bool> done{false};
  std::atomic<int> outstanding{0};
  std::atomic<int> transactions{0};
  std::thread worker([&] {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // The body runs before the flag is tested, so at least one transaction is counted even if the
    // main loop finishes first.
    do {
      if (Transaction(path, event)) outstanding.fetch_add(1);
      transactions.fetch_add(1);
    } while (!done.load());
    CloseHandle(event);
  });
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(HidBus::Instance().Plug(device).IsOk());
    // Unplug also while a transaction runs, in the middle of the reply.
    if (i % 2 == 0) device->DeliverInputReport(std::vector<std::uint8_t>(64, 0x04));
    ASSERT_TRUE(HidBus::Instance().Unplug(path));
  }
  done.store(true);
  worker.join();
  EXPECT_EQ(outstanding.load(), 0);
  EXPECT_GT(transactions.load(), 0);
  EXPECT_TRUE(HidBus::Instance().Paths().empty());
  EXPECT_FALSE(HidBus::Instance().Find(path));
}

}  // namespace
}  // namespace corvane::hid
