// The headset's sound work on the UI thread: the audio start-up's library calls at page build
// (on an empty chip, so every default is written), and one equaliser preset with its profile
// rewrite. Goal: under 5 ms each.

#include "device/AudioConfLib.h"
#include "device/CLumoraHS6533Device.h"
#include "platform/os/ProgramPath.h"
#include "platform/peers/AudioConfigLibrary.h"
#include "platform/ui/AfxMessageBox.h"
#include "sim/SimHeadset.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A program folder with the headset's default profile and a user-data folder, for the run.
class BenchFolders {
public:
  BenchFolders() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-bench-XXXXXX").string();
    m_root = ::mkdtemp(pattern.data());
    std::filesystem::create_directories(m_root / "program" / "DefaultData");
    std::filesystem::create_directories(m_root / "data");
    std::filesystem::copy_file(std::filesystem::path(CORVANE_SOURCE_DIR) / "DefaultData" / "HD.Json",
                               m_root / "program" / "DefaultData" / "HD.Json");
    ::setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
    corvane::os::ProgramPath::SetFileForTesting((m_root / "program" / "Corvane").string());
  }
  ~BenchFolders() {
    corvane::os::ProgramPath::SetFileForTesting("");
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
  }

private:
  std::filesystem::path m_root;
};

void StartLibrary() {
  corvane::peers::InstallAudioConfigLibrary();
  ResetConfLibBinding();
  corvane::sim::SimHeadset::OfferAudioEndpoints(true);
}

std::unique_ptr<CLumoraHS6533Device> MakeHeadset() {
  auto headset = std::make_unique<CLumoraHS6533Device>();
  headset->SetDeviceFolder(L"HD");
  headset->SetProfileFileStem(L"bench");
  headset->SetConfigFileStem(L"qorix_light");
  return headset;
}

void BM_InitAudio_EmptyChip(benchmark::State& state) {
  BenchFolders folders;
  corvane::ui::MessageBoxSeam::Answer(1);
  auto headset = MakeHeadset();
  for (auto _ : state) {
    state.PauseTiming();
    StartLibrary();
    state.ResumeTiming();
    headset->InitDeviceControls();
  }
  state.SetItemsProcessed(state.iterations());
  corvane::peers::UninstallAudioConfigLibrary();
}
BENCHMARK(BM_InitAudio_EmptyChip)->Unit(benchmark::kMicrosecond);

void BM_SetEqualizer_WithProfileSave(benchmark::State& state) {
  BenchFolders folders;
  StartLibrary();
  auto headset = MakeHeadset();
  headset->InitDeviceControls();
  (void)headset->LoadProfile();
  int preset = 0;
  for (auto _ : state) {
    headset->SetEqualizer(preset % 12 + 1);
    ++preset;
  }
  state.SetItemsProcessed(state.iterations());
  corvane::peers::UninstallAudioConfigLibrary();
}
BENCHMARK(BM_SetEqualizer_WithProfileSave)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
