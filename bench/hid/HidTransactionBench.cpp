// The layer's own cost per 64-byte transaction: one overlapped output report write and the read
// of the reply, through an interface that loops every report straight back.

#include "platform/hid/HidBackend.h"
#include "platform/os/Event.h"
#include "platform/os/FileObject.h"
#include "platform/os/HandleTable.h"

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
    (void)HidBus::Instance().Plug(device);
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
  std::shared_ptr<Loopback> device;
  HANDLE handle;
  HANDLE readEvent;
  HANDLE writeEvent;
};

// Read issued first, as a waiting reader does: the reply completes a pending request.
void BM_HidTransaction_PendingRead(benchmark::State& state) {
  Setup s;
  std::array<std::uint8_t, 64> request{0x04, 0x01};
  std::array<std::uint8_t, 64> reply{};
  for (auto _ : state) {
    OVERLAPPED read{};
    read.hEvent = s.readEvent;
    DWORD n = 0;
    ReadFile(s.handle, reply.data(), 64, &n, &read);
    OVERLAPPED write{};
    write.hEvent = s.writeEvent;
    WriteFile(s.handle, request.data(), 64, &n, &write);
    GetOverlappedResult(s.handle, &read, &n, TRUE);
    benchmark::DoNotOptimize(reply);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * 128);
}
BENCHMARK(BM_HidTransaction_PendingRead);

// Write first: the reply waits in the handle's queue for the read.
void BM_HidTransaction_QueuedReply(benchmark::State& state) {
  Setup s;
  std::array<std::uint8_t, 64> request{0x04, 0x01};
  std::array<std::uint8_t, 64> reply{};
  for (auto _ : state) {
    DWORD n = 0;
    OVERLAPPED write{};
    write.hEvent = s.writeEvent;
    WriteFile(s.handle, request.data(), 64, &n, &write);
    OVERLAPPED read{};
    read.hEvent = s.readEvent;
    ReadFile(s.handle, reply.data(), 64, &n, &read);
    benchmark::DoNotOptimize(reply);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * 128);
}
BENCHMARK(BM_HidTransaction_QueuedReply);

}  // namespace

BENCHMARK_MAIN();
