/*
 * Drives a skin-built options panel by finding its sub-controls by name and setting their state.
 * The layout and the switch are reached through a cached pointer, the preset options by a fresh
 * search per call. A control the skin lacks is skipped, and a missing switch reads as off.
 */
#include "editors/CMagicControlUI.h"

#include "platform/ui/COptionUI.h"

#include <cwchar>
#include <new>
#include <string>

namespace {

COptionUI* AsOption(CControlUI* control) {
  return control ? static_cast<COptionUI*>(control->GetInterface(L"Option")) : nullptr;
}

}  // namespace

CMagicControlUI::~CMagicControlUI() = default;

CControlUI* CMagicControlUI::CreateControl() { return new (std::nothrow) CMagicControlUI(); }

LPCTSTR CMagicControlUI::GetClass() const { return L"MagicControl"; }

LPVOID CMagicControlUI::GetInterface(LPCTSTR name) {
  if (name && std::wcscmp(name, L"MagicControl") == 0) return this;
  return CHorizontalLayoutUI::GetInterface(name);
}

CControlUI* CMagicControlUI::Child(CControlUI*& cache, const wchar_t* name) {
  // A miss stays null and is searched again on the next call; a hit is kept, so the found control
  // must not be destroyed while this panel uses it.
  if (!cache) cache = FindSubControl(name);
  return cache;
}

void CMagicControlUI::EnableMagicOptions(int enable) {
  if (CControlUI* layout = Child(optionLayout, L"magic_option_layout")) layout->SetEnabled(enable != 0);
}

void CMagicControlUI::SetMagicEnabled(int on) {
  if (COptionUI* option = AsOption(Child(enableOption, L"magic_enable_option"))) option->Selected(on != 0, false);
  EnableMagicOptions(on);
}

bool CMagicControlUI::IsMagicEnabled() {
  COptionUI* option = AsOption(Child(enableOption, L"magic_enable_option"));
  return option != nullptr && option->IsSelected();
}

void CMagicControlUI::SelectMagicPreset(int n) {
  for (int i = 1; i <= kPresets; ++i) {
    if (COptionUI* option = AsOption(FindSubControl((L"magic_option_" + std::to_wstring(i)).c_str())))
      option->Selected(false, false);
  }
  // Stored even when the skin has no such option; 5 becomes 0, and the return below leaves the
  // four cleared.
  voicePreset = n >= 1 && n <= kPresets ? n : 0;
  if (voicePreset == 0) return;
  if (COptionUI* option = AsOption(FindSubControl((L"magic_option_" + std::to_wstring(n)).c_str())))
    option->Selected(true, false);
}
