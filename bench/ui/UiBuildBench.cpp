// The cost of building a device page from skin XML and of looking its controls up by name.

#include "platform/ui/CDialogBuilder.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/StandardControls.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kControls = 500;
constexpr int kLookups = 1000;

// 50 rows of ten controls of the usual kinds; every control has a unique name.
std::wstring PageSkin() {
  static const wchar_t* const kinds[] = {L"Label", L"Button", L"Option", L"Edit", L"Slider",
                                         L"Progress", L"CheckBox", L"Text", L"Label"};
  std::wstring xml = L"<Window size=\"1000,640\"><Style name=\"cell\" value=\"width=&quot;80&quot; height=&quot;24&quot;\"/>"
                     L"<VerticalLayout name=\"ctl_0\">";
  int n = 1;
  while (n < kControls) {
    xml += L"<HorizontalLayout height=\"30\" childpadding=\"4\" name=\"ctl_" + std::to_wstring(n++) + L"\">";
    for (const wchar_t* kind : kinds) {
      if (n >= kControls) break;
      xml += L"<" + std::wstring(kind) + L" style=\"cell\" text=\"t\" name=\"ctl_" + std::to_wstring(n++) + L"\"/>";
    }
    xml += L"</HorizontalLayout>";
  }
  xml += L"</VerticalLayout></Window>";
  return xml;
}

void BM_UiBuild_500Controls(benchmark::State& state) {
  const std::wstring xml = PageSkin();
  for (auto _ : state) {
    CPaintManagerUI manager;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(xml.c_str(), nullptr, nullptr, &manager);
    manager.AttachDialog(root);
    benchmark::DoNotOptimize(root);
  }
  state.SetItemsProcessed(state.iterations() * kControls);
}
BENCHMARK(BM_UiBuild_500Controls);

void BM_UiFind_1000Names(benchmark::State& state) {
  const std::wstring xml = PageSkin();
  CPaintManagerUI manager;
  CDialogBuilder builder;
  manager.AttachDialog(builder.Create(xml.c_str(), nullptr, nullptr, &manager));
  std::vector<std::wstring> names;
  // Spread over the tree, early and late names alike, with a few misses.
  for (int i = 0; i < kLookups; ++i) {
    names.push_back(i % 50 == 49 ? L"missing_" + std::to_wstring(i) : L"ctl_" + std::to_wstring((i * 7) % kControls));
  }
  for (auto _ : state) {
    for (const auto& name : names) benchmark::DoNotOptimize(manager.FindControl(name.c_str()));
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_UiFind_1000Names);

}  // namespace

BENCHMARK_MAIN();
