// Commands per second through the command channel against a simulated keyboard, and what one
// 64-byte transaction costs in the layer (write, reply, read) without the channel around it.

#include "device/CHidCommandChannel.h"
#include "device/HidDeviceContext.h"
#include "sim/SimKeyboard.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

using corvane::sim::InterfaceRole;

struct OpenKeyboard {
  OpenKeyboard() {
    if (!keyboard.Plug().IsOk()) std::abort();
    channel.ioLock.Lock();
    const BOOL opened =
        OpenHidDevice(&channel.context, keyboard.PathOf(InterfaceRole::Command).c_str(), TRUE, TRUE, TRUE, FALSE);
    channel.open.store(opened);
    channel.ioLock.Unlock();
    if (!opened) std::abort();
  }
  ~OpenKeyboard() {
    channel.ioLock.Lock();
    channel.open.store(FALSE);
    CloseHidDevice(&channel.context);
    channel.ioLock.Unlock();
  }
  corvane::sim::SimKeyboard keyboard;
  CHidCommandChannel channel;
};

void BM_Channel_BeginSession(benchmark::State& state) {
  OpenKeyboard device;
  for (auto _ : state) {
    if (device.channel.BeginSession() != kHidResultOk) state.SkipWithError("begin failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Channel_BeginSession);

void BM_Channel_ReadLightRecord(benchmark::State& state) {
  OpenKeyboard device;
  std::uint8_t record[25] = {};
  for (auto _ : state) {
    if (device.channel.ReadAt(record, sizeof(record), 25) != kHidResultOk) state.SkipWithError("read failed");
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sizeof(record)));
}
BENCHMARK(BM_Channel_ReadLightRecord);

// A 512-byte block: ten transactions per iteration.
void BM_Channel_WriteBlock(benchmark::State& state) {
  OpenKeyboard device;
  device.keyboard.Memory().Resize(corvane::sim::MemoryRegion::KeyTable, 512);
  std::uint8_t block[512] = {};
  for (auto _ : state) {
    if (device.channel.WriteBlock(block, 0) != kHidResultOk) state.SkipWithError("write failed");
  }
  state.SetItemsProcessed(state.iterations() * 10);
  state.SetBytesProcessed(state.iterations() * 512);
}
BENCHMARK(BM_Channel_WriteBlock);

// One live keyboard frame of 126 LEDs: seven light-data transactions.
void BM_Channel_LightFrame(benchmark::State& state) {
  OpenKeyboard device;
  std::uint8_t frame[378] = {};
  for (auto _ : state) {
    if (device.channel.WriteLightData(frame, sizeof(frame)) != kHidResultOk) state.SkipWithError("light failed");
  }
  state.SetItemsProcessed(state.iterations() * 7);
}
BENCHMARK(BM_Channel_LightFrame);

// The layer alone: one 64-byte write and the read of its reply on the access functions.
void BM_Layer_Transaction64(benchmark::State& state) {
  OpenKeyboard device;
  HidDeviceContext* context = &device.channel.context;
  std::uint8_t request[64] = {};
  BuildHidCommandFrame(request, HIDCMD_BEGIN, 0, 0, nullptr);
  std::uint8_t reply[64] = {};
  for (auto _ : state) {
    DWORD count = 0;
    if (!WriteHidReport(context, request, 64, &count, kHidReportTimeoutMs) ||
        !ReadHidReport(context, reply, 64, &count, kHidReportTimeoutMs)) {
      state.SkipWithError("transaction failed");
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Layer_Transaction64);

}  // namespace

BENCHMARK_MAIN();
