// The layer's own cost per 64-byte transaction: one overlapped output report write and the read
// of the reply, through an interface that loops every report straight back.

#include "platform/hid/HidBackend.h"
#include "platform/os/Event.h"
#include "platform/os/FileObject.h"
#include "platform/os/HandleTable.h"
#include "platform/os/LastError.h"
#include "platform/os/WaitableObject.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>

namespace {

using namespace corvane::hid;

const std::vector<std::uint8_t> kVendorCommand = {
    0x06, 0x00, 0xFF,  // Usage Page (Vendor 0xFF00)
    0x09, 0x01,        // Usage (1)
    0xA1, 0x01,        // Collection (Application)
    0x85, 0x04,        //   Report ID (4)
    0x09, 0x02,        //   Usage (2)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x3F,        //   Report Count (63)
    0x81, 0x02,        //   Input (Data, Variable, Absolute)
    0x09, 0x03,        //   Usage (3)
    0x91, 0x02,        //   Output (Data, Variable, Absolute)
    0xC0,              // End Collection
};

class Loopback final : public HidInterface {
public:
  using HidInterface::HidInterface;
  DWORD SendOutputReport(std::span<const std::uint8_t> report) override {
    DeliverInputReport(report);
    return ERROR_SUCCESS;
  }
};

struct Setup {
  Setup() {
    HidInterfaceDescription d;
    d.path = MakeInterfacePath(0x1A2C, 0x0E24, 2u, std::nullopt, L"bench&0&0000");
    d.vendorId = 0x1A2C;
    d.productId = 0x0E24;
    d.reportDescriptor = kVendorCommand;
    device = std::make_shared<Loopback>(std::move(d));
    plugged = HidBus::Instance().Plug(device).IsOk();
    handle = CreateFileW(device->Description().path.c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    readEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    writeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  }
  ~Setup() {
    CloseHandle(readEvent);
    CloseHandle(writeEvent);
    CloseHandle(handle);
    HidBus::Instance().UnplugAll();
  }
  bool Ok() const {
    return plugged && handle != INVALID_HANDLE_VALUE && readEvent != nullptr && writeEvent != nullptr;
  }
  std::shared_ptr<Loopback> device;
  bool plugged = false;
  HANDLE handle;
  HANDLE readEvent;
  HANDLE writeEvent;
};

// How a request began: done at once, pending, or refused with its error.
DWORD Began(BOOL done) { return done ? ERROR_SUCCESS : GetLastError(); }

// Takes one overlapped request to its end, bounded: true when it completed with length bytes.
bool Completed(HANDLE handle, DWORD began, OVERLAPPED& request, DWORD length) {
  if (began != ERROR_SUCCESS && began != ERROR_IO_PENDING) return false;
  DWORD n = 0;
  for (int tries = 0; tries < 100; ++tries) {
    if (GetOverlappedResult(handle, &request, &n, FALSE)) return n == length;
    if (GetLastError() != ERROR_IO_INCOMPLETE) return false;
    // The events are auto-reset and may have been taken already: the request's state decides.
    WaitForSingleObject(request.hEvent, 10);
  }
  return false;
}

// Each request differs from the one before, so a reply left from another transaction shows.
void NextRequest(std::array<std::uint8_t, 64>& request) {
  if (++request[2] == 0) ++request[3];
}

// Read issued first, as a waiting reader does: the reply completes a pending request.
void BM_HidTransaction_PendingRead(benchmark::State& state) {
  Setup s;
  if (!s.Ok()) {
    state.SkipWithError("the loopback interface could not be opened");
    return;
  }
  std::array<std::uint8_t, 64> request{0x04, 0x01};
  std::array<std::uint8_t, 64> reply{};
  for (auto _ : state) {
    NextRequest(request);
    OVERLAPPED read{};
    read.hEvent = s.readEvent;
    DWORD n = 0;
    const DWORD reading = Began(ReadFile(s.handle, reply.data(), 64, &n, &read));
    OVERLAPPED write{};
    write.hEvent = s.writeEvent;
    const DWORD writing = Began(WriteFile(s.handle, request.data(), 64, &n, &write));
    if (!Completed(s.handle, writing, write, 64) || !Completed(s.handle, reading, read, 64) || reply != request) {
      state.SkipWithError("a transaction did not give back its own report");
      break;
    }
    benchmark::DoNotOptimize(reply);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * 128);
}
BENCHMARK(BM_HidTransaction_PendingRead);

// Write first: the reply waits in the handle's queue for the read.
void BM_HidTransaction_QueuedReply(benchmark::State& state) {
  Setup s;
  if (!s.Ok()) {
    state.SkipWithError("the loopback interface could not be opened");
    return;
  }
  std::array<std::uint8_t, 64> request{0x04, 0x01};
  std::array<std::uint8_t, 64> reply{};
  for (auto _ : state) {
    NextRequest(request);
    DWORD n = 0;
    OVERLAPPED write{};
    write.hEvent = s.writeEvent;
    const DWORD writing = Began(WriteFile(s.handle, request.data(), 64, &n, &write));
    OVERLAPPED read{};
    read.hEvent = s.readEvent;
    const DWORD reading = Began(ReadFile(s.handle, reply.data(), 64, &n, &read));
    if (!Completed(s.handle, writing, write, 64) || !Completed(s.handle, reading, read, 64) || reply != request) {
      state.SkipWithError("a transaction did not give back its own report");
      break;
    }
    benchmark::DoNotOptimize(reply);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * 128);
}
BENCHMARK(BM_HidTransaction_QueuedReply);

}  // namespace

BENCHMARK_MAIN();
