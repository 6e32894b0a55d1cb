/*
 * Wires the controls of a device page to the device that owns them. One step sorts the picture's
 * buttons into the key and light lists by the index in their name or user data; the other two look
 * up a control by name below the device, set it up and return it, or null when it is not there.
 * The caller sizes both button lists beforehand, since their sizes decide which indexes are
 * accepted.
 */
#include "device/DevicePanelSteps.h"

#include "device/CLumoraUSBDevice.h"
#include "device/DebugOutput.h"
#include "device/TextConversions.h"
#include "editors/CDeviceKeyButtonUI.h"
#include "editors/CDeviceProfileUI.h"
#include "editors/CKeySetControlUI.h"
#include "platform/ui/CPaintManagerUI.h"

#include <cwchar>

namespace {

constexpr int kLightOperationTab = 1;
constexpr DWORD kLightButtonWhite = 0xFFFFFF;
constexpr int kLightButtonLevel = 255;

// The index of a skin name such as "light_7" when its prefix matches (ignoring case) and the
// index names an entry of a list of count; skin files may carry any text.
bool IndexedName(const CDuiString& text, const wchar_t* prefix, std::size_t count, std::size_t* index) {
  std::wstring head;
  long n = -1;
  if (!SplitNameIndex(text.Str(), head, n) || CDuiString(head).CompareNoCase(prefix) != 0) return false;
  // For a list of 8, "light_7" passes and "light_8" fails. The sign is tested before the cast,
  // which would make a negative index huge. On failure *index is left as it was, so callers must
  // test the result first.
  if (n < 0 || static_cast<std::size_t>(n) >= count) return false;
  *index = static_cast<std::size_t>(n);
  return true;
}

}  // namespace

// Works on the direct children of panel. When two buttons carry the same index the later one takes
// the entry, and entries no button names keep what the caller put there.
void CollectKeyAndLightButtons(CContainerUI& panel, std::vector<CDeviceKeyButtonUI*>& keyControls,
                               std::vector<CDeviceKeyButtonUI*>& lightControls) {
  auto makeLight = [&lightControls](std::size_t index, CDeviceKeyButtonUI* button) {
    lightControls[index] = button;
    button->SetColor(kLightButtonWhite, kLightButtonLevel, 1);
  };
  for (int i = 0; i < panel.GetCount(); ++i) {
    CControlUI* child = panel.GetItemAt(i);
    if (!child || std::wcscmp(child->GetClass(), L"DeviceKeyButton") != 0) continue;
    auto* button = static_cast<CDeviceKeyButtonUI*>(child->GetInterface(L"DeviceKeyButton"));
    if (!button) continue;
    std::size_t index = 0;
    if (IndexedName(child->GetName(), L"key_", keyControls.size(), &index)) {
      keyControls[index] = button;
    } else if (IndexedName(child->GetName(), L"light_", lightControls.size(), &index)) {
      makeLight(index, button);
    }
    // Checked on top of the name, not instead of it: a button named "key_3" with user data
    // "light_5" becomes key 3 and light 5.
    if (IndexedName(child->GetUserData(), L"light_", lightControls.size(), &index)) makeLight(index, button);
  }
}

CDeviceProfileUI* BindProfileList(CLumoraUSBDevice& device, int kind, const std::wstring& keptStem) {
  CControlUI* found = CPaintManagerUI::FindSubControlByName(&device, L"DeviceProfileItem");
  auto* profileControl = found ? static_cast<CDeviceProfileUI*>(found->GetInterface(L"DeviceProfile")) : nullptr;
  if (!profileControl) return nullptr;
  profileControl->SetDeviceKind(kind);
  profileControl->SetProfilePaths(device.GetUserDataFolder(), device.GetDefaultProfilePath());
  (void)profileControl->LoadProfileList();
  profileControl->SelectOpTab(kLightOperationTab);
  // Asked for after the list is loaded and the tab chosen, so it reflects the loaded list.
  const CDuiString stem = profileControl->GetProfileDir();
  // The stem becomes a file name in the profile folder, so one that is no plain file stem is not
  // passed on. keptStem serves the message alone; this function does not write it to the device.
  if (IsPlainFileStem(stem.Str())) {
    device.SetProfileFileStem(stem);
  } else {
    // The list gave no usable profile: the device keeps the stem it was given.
    DebugOutput(L"device page: profile id \"" + stem.Str() + L"\" is no file name of the profile folder; kept \"" +
                keptStem + L"\"");
  }
  return profileControl;
}

CKeySetControlUI* BindKeySetControl(CLumoraUSBDevice& device, int kind, HWND hostWindow) {
  CControlUI* found = CPaintManagerUI::FindSubControlByName(&device, L"KeySetControlItem");
  auto* keySetControl = found ? static_cast<CKeySetControlUI*>(found->GetInterface(L"CKeySetControlUI")) : nullptr;
  if (!keySetControl) return nullptr;
  keySetControl->InitControls();
  keySetControl->SetDeviceKind(kind);
  // The body stays hidden until a key is chosen.
  keySetControl->ShowKeySetLayout(false);
  keySetControl->SetHostWindow(hostWindow);
  return keySetControl;
}
