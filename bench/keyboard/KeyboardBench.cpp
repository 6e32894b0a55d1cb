// The keyboard's own costs: one frame of each of its own light modes over its 126 keys, a key
// table write to the simulated keyboard (ten of its milliseconds are the end command's pause),
// and a 4 KiB macro image built from its files (also from a file the direct scan declines)
// and uploaded.

#include "device/CLumoraKeyboardDevice.h"
#include "device/HidDeviceContext.h"
#include "device/MacroImage.h"
#include "sim/SimKeyboard.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <fstream>
#include <string>

// Every allocation of the program counts, so a frame step that allocates shows. The
// replacements pair malloc with free, which GCC cannot see through the inlined allocators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
std::atomic<std::uint64_t> g_allocations{0};

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

class BenchKeyboard : public CLumoraKeyboardDevice {
public:
  BenchKeyboard() {
    SetLedCount(126);
    SetKeyCount(126);
    SetDeviceFolder(L"BenchKeyboard");
    SetProfileFileStem(L"profile");
    SetRandomSource([n = 0]() mutable { return n++; });
  }
  using CLumoraKeyboardDevice::RunLightMode;
  void Mode(std::uint8_t mode, std::uint8_t multi) {
    LightSetting s{};
    s.mode = mode;
    s.brightness = 4;
    s.direction = 1;
    s.multiColor = multi;
    s.red = 200;
    s.valid = 1;
    SetLightState(s);
    LightRecord r = lightRecord.Get();
    r[light_record::kMode] = mode;
    lightRecord.Set(r);
    ResetLightLevels();
  }
  bool Connect(const std::wstring& path) {
    CSingleLock lock(&commandChannel.ioLock, TRUE);
    const BOOL opened = OpenHidDevice(&commandChannel.context, path.c_str(), TRUE, TRUE, TRUE, FALSE);
    commandChannel.open.store(opened);
    return opened != FALSE;
  }
};

// A user-data folder of its own for the benchmark's macro files.
std::filesystem::path DataFolder() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-bench-XXXXXX").string();
    std::filesystem::path made = ::mkdtemp(pattern.data());
    ::setenv("XDG_DATA_HOME", made.c_str(), 1);
    return made;
  }();
  return folder;
}

// One macro of 1018 events: an image of 16 + 6 + 4072 = 4094 bytes. A tail after the events
// (a comment) makes the direct scan decline the file only at its end, its dearest case.
void WriteFourKilobyteMacro(BenchKeyboard& keyboard, const std::string& tail = "") {
  const std::filesystem::path folder = std::filesystem::path(DataFolder()) / "Q204-1" / "BenchKeyboard";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "macro.config") << R"({"MacroInfo": [{"Guid": "big", "MacroName": "big"}]})";
  std::string events = R"({"Events": [)";
  for (int i = 0; i < 1018; ++i)
    events += (i ? "," : "") + std::string(R"({"Delay": "12", "Type": 1, "Action": "down", "Button": 4})");
  std::ofstream(folder / "big.mac") << events << "]}" << tail;
  (void)keyboard;
}

void BM_KeyboardMode_Frame(benchmark::State& state) {
  BenchKeyboard keyboard;
  const auto mode = static_cast<std::uint8_t>(state.range(0));
  keyboard.Mode(mode, static_cast<std::uint8_t>(state.range(1)));
  const std::uint64_t before = g_allocations.load();
  for (auto _ : state) keyboard.RunLightMode(mode);
  state.counters["allocations"] = static_cast<double>(g_allocations.load() - before);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 126);
}
BENCHMARK(BM_KeyboardMode_Frame)
    ->ArgsProduct({{0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 19, 20, 21}, {0, 1}});

void BM_KeyTable_Write(benchmark::State& state) {
  corvane::sim::SimKeyboard sim;
  if (!sim.Plug().IsOk()) std::abort();
  BenchKeyboard keyboard;
  if (!keyboard.Connect(sim.PathOf(corvane::sim::InterfaceRole::Command))) std::abort();
  keyboard.ReadDeviceTables(0);
  for (auto _ : state) benchmark::DoNotOptimize(keyboard.WriteKeyTable(0, std::vector<KeyAssignment>(126)));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 384);
}
BENCHMARK(BM_KeyTable_Write)->Unit(benchmark::kMillisecond)->UseRealTime();

// The image alone, from events already read.
void BM_MacroImage_Pack4KiB(benchmark::State& state) {
  MacroEvent e{};
  e.delay[0] = 12;
  e.typeDown = 0x81;
  e.button = 4;
  const std::vector<std::vector<MacroEvent>> macros = {std::vector<MacroEvent>(1018, e)};
  for (auto _ : state) {
    MacroImage image = PackMacroImage(macros, 4096);
    benchmark::DoNotOptimize(image.bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 4094);
}
BENCHMARK(BM_MacroImage_Pack4KiB)->Unit(benchmark::kMicrosecond);

// From the macro list and file, as an upload reads them: arg 0 a plain file, which the scan
// reads; arg 1 the same file ending in a comment, which the scan declines and jsoncpp parses.
void BM_MacroImage_Build4KiB(benchmark::State& state) {
  BenchKeyboard keyboard;
  WriteFourKilobyteMacro(keyboard, state.range(0) != 0 ? "\n// recorded\n" : "");
  const std::wstring folder = keyboard.GetUserDataFolder().Str();
  for (auto _ : state) {
    MacroImage image = PackMacroImage(ReadMacroList(folder, nullptr), 4096);
    if (image.status != MacroImage::Status::Built) std::abort();
    benchmark::DoNotOptimize(image.bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 4094);
}
BENCHMARK(BM_MacroImage_Build4KiB)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Macro_Upload4KiB(benchmark::State& state) {
  corvane::sim::SimKeyboard sim;
  if (!sim.Plug().IsOk()) std::abort();
  BenchKeyboard keyboard;
  WriteFourKilobyteMacro(keyboard);
  if (!keyboard.Connect(sim.PathOf(corvane::sim::InterfaceRole::Command))) std::abort();
  for (auto _ : state) {
    if (keyboard.UploadMacros() != 0) std::abort();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 4094);
}
BENCHMARK(BM_Macro_Upload4KiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
