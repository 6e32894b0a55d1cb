/*
 * Provides what the device classes share: the LED frame, the binding of page controls, the
 * switching of function pages, the data paths and the name lists. Key and LED counts size the
 * control arrays, and the page build then fills them by the index in each button's name, so the
 * counts have to be set first. Calls into the editors go through one set of callbacks common to
 * all devices, and a callback that isn't set is skipped. Light frames are kept as atomic values,
 * while the light records are reset under a lock.
 */
#include "device/CLumoraUSBDevice.h"

#include "device/DebugOutput.h"
#include "device/DeviceKind.h"
#include "device/DeviceNameLists.h"
#include "device/TextConversions.h"
#include "platform/os/FileSystem.h"
#include "platform/os/KnownFolders.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CTabLayoutUI.h"

#include <cwchar>
#include <mutex>

namespace {

// Guards the shared callback set. GetEditorCalls returns a copy, so the callbacks run without this
// lock held and may themselves use the getter or setter.
std::mutex s_editorCallsMutex;
CLumoraUSBDevice::EditorCalls s_editorCalls;

constexpr wchar_t kProgramFolderName[] = L"Q204-1";
constexpr wchar_t kPathSeparator[] = L"/";

bool IsKeyboardOrMouse(int deviceType) {
  return deviceType == DeviceKind::kKeyboard || deviceType == DeviceKind::kMouse;
}

}  // namespace

// Allocates a new array, so earlier values are lost even when the size stays the same. A negative
// count is taken as 0, which frees the array. The atomics cover single values only; the array
// pointer and size are plain members.
void LedFrameBuffer::Resize(int count) {
  if (count < 0) count = 0;
  m_values = count > 0 ? std::make_unique<std::atomic<std::uint32_t>[]>(static_cast<std::size_t>(count)) : nullptr;
  m_size = count;
  Clear();
}

// An index outside the frame reads as 0, and Set ignores it. Relaxed order keeps each value whole
// but promises nothing between LEDs, so a reader may see a frame that is only partly updated.
std::uint32_t LedFrameBuffer::Get(int index) const {
  if (index < 0 || index >= m_size) return 0;
  return m_values[static_cast<std::size_t>(index)].load(std::memory_order_relaxed);
}

void LedFrameBuffer::Set(int index, std::uint32_t value) {
  if (index < 0 || index >= m_size) return;
  m_values[static_cast<std::size_t>(index)].store(value, std::memory_order_relaxed);
}

void LedFrameBuffer::Clear() {
  for (int i = 0; i < m_size; ++i) m_values[static_cast<std::size_t>(i)].store(0, std::memory_order_relaxed);
}

void CLumoraUSBDevice::SetEditorCalls(const EditorCalls& calls) {
  std::lock_guard lock(s_editorCallsMutex);
  s_editorCalls = calls;
}

CLumoraUSBDevice::EditorCalls CLumoraUSBDevice::GetEditorCalls() {
  std::lock_guard lock(s_editorCallsMutex);
  return s_editorCalls;
}

CLumoraUSBDevice::CLumoraUSBDevice()
    : overlay(std::make_unique<OverlayState>()), player(std::make_unique<PlayerState>()) {}

CLumoraUSBDevice::~CLumoraUSBDevice() {
  // The device classes stop their threads first; this covers a plain base device.
  StopLightThread();
  StopSyncThread();
}

CControlUI* CLumoraUSBDevice::CreateControl() { return new CLumoraUSBDevice(); }

LPCTSTR CLumoraUSBDevice::GetClass() const { return L"LumoraUSBDevice"; }

LPVOID CLumoraUSBDevice::GetInterface(LPCTSTR name) { return CHorizontalLayoutUI::GetInterface(name); }

void CLumoraUSBDevice::InitDeviceControls() {
  if (keyLayoutName.IsEmpty()) {
    keyCount = 0;
    ledCount = 0;
    keyControls.clear();
    lightControls.clear();
    ledFrame.Resize(0);
    return;
  }
  // Cleared first so a rebuild doesn't keep a panel from the previous page; the first direct child
  // of the SelectPanel class is then taken.
  devicePanel = nullptr;
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* child = GetItemAt(i);
    if (child && std::wcscmp(child->GetClass(), L"SelectPanel") == 0) {
      devicePanel = child;
      break;
    }
  }
  BindLightControl();
  BindMacroControl();
  auto* panel = devicePanel ? static_cast<CContainerUI*>(devicePanel->GetInterface(L"Container")) : nullptr;
  if (!panel) return;
  // One copy serves the whole loop, so all buttons get the same callback even if the set is
  // replaced meanwhile.
  const EditorCalls calls = GetEditorCalls();
  for (int i = 0; i < panel->GetCount(); ++i) {
    CControlUI* child = panel->GetItemAt(i);
    if (!child || std::wcscmp(child->GetClass(), L"DeviceKeyButton") != 0) continue;
    auto* button = static_cast<CDeviceKeyButtonUI*>(child->GetInterface(L"DeviceKeyButton"));
    if (!button) continue;
    std::wstring prefix;
    long index = -1;
    // Names come from skin files: a negative or oversized index selects nothing.
    if (SplitNameIndex(child->GetName().Str(), prefix, index) && CDuiString(prefix).CompareNoCase(L"key_") == 0 &&
        index >= 0 && static_cast<std::size_t>(index) < keyControls.size()) {
      keyControls[static_cast<std::size_t>(index)] = button;
    }
    // Reset so that nothing from the name carries over into the user data. One button can be both:
    // a name such as key_12 puts it in key slot 12, and user data light_3 in light slot 3.
    prefix.clear();
    index = -1;
    if (SplitNameIndex(child->GetUserData().Str(), prefix, index) &&
        CDuiString(prefix).CompareNoCase(L"light_") == 0 && index >= 0 &&
        static_cast<std::size_t>(index) < lightControls.size()) {
      lightControls[static_cast<std::size_t>(index)] = button;
      if (calls.setKeyButtonColor) calls.setKeyButtonColor(button, 0xFFFFFF, 255, TRUE);
    }
  }
}

int CLumoraUSBDevice::WriteKeyTable(int /*table*/, std::vector<KeyAssignment> list) {
  list.clear();
  return 0;
}

int CLumoraUSBDevice::WriteLightSettings(int, int, int, int, int) { return 0; }

void CLumoraUSBDevice::SetKeyMap(std::map<int, int> map) { keyMap = std::move(map); }

// The page type is recorded even when the switches aren't found. Both are looked up once and then
// cached, and neither is changed unless both exist.
void CLumoraUSBDevice::ShowFunctionPage(int pageType) {
  functionPage = pageType;
  if (!functionSwitch) {
    CControlUI* found = CPaintManagerUI::FindSubControlByName(this, L"device_function_switch");
    functionSwitch = found ? static_cast<CTabLayoutUI*>(found->GetInterface(L"TabLayout")) : nullptr;
  }
  if (!keyFunctionSwitch) {
    CControlUI* found = CPaintManagerUI::FindSubControlByName(this, L"device_key_function_switch");
    keyFunctionSwitch = found ? static_cast<CTabLayoutUI*>(found->GetInterface(L"TabLayout")) : nullptr;
  }
  if (!functionSwitch || !keyFunctionSwitch) return;
  int functionTab = 0;
  int keyTab = 0;  // -1 leaves the key-function switch as it is
  switch (pageType) {
    case 1: break;
    case 2: keyTab = 1; break;
    case 3: functionTab = 1; keyTab = -1; break;
    case 4:
      // Page 4 depends on the device: a keyboard or mouse gets function tab 3 with its key switch
      // untouched, any other kind gets function tab 0 and key tab 2.
      if (IsKeyboardOrMouse(deviceType)) {
        functionTab = 3;
        keyTab = -1;
      } else {
        keyTab = 2;
      }
      break;
    case 5: functionTab = 2; keyTab = -1; break;
    case 6: keyTab = 1; break;
    case 7: keyTab = 2; break;
    case 8: functionTab = 1; keyTab = -1; break;
    // An unknown page type shows tab 0 of both switches, the same as page 1.
    default: break;
  }
  functionSwitch->SelectItem(functionTab);
  if (keyTab >= 0) keyFunctionSwitch->SelectItem(keyTab);
}

// An unchanged count returns early and a changed one resizes, so buttons already bound below the
// new count are kept; added slots are null until the page build fills them.
void CLumoraUSBDevice::SetKeyCount(int count) {
  if (count < 0 || count == keyCount) return;
  keyCount = count;
  keyControls.resize(static_cast<std::size_t>(count), nullptr);
}

// The same count again keeps the bound controls but still resets every light record and blanks the
// frame, so this call also serves as a reset.
void CLumoraUSBDevice::SetLedCount(int count) {
  if (count < 0) return;
  if (count != ledCount) {
    ledCount = count;
    lightControls.resize(static_cast<std::size_t>(count), nullptr);
    ledFrame.Resize(count);
  }
  CSingleLock lock(&frameLock, TRUE);
  ledRecords.assign(static_cast<std::size_t>(count), LightSetting{});
  ledFrame.Clear();
}

void CLumoraUSBDevice::SetDeviceTypeAndRole(int type, int role) {
  deviceType = type;
  interfaceRole = role;
}

void CLumoraUSBDevice::SetInterfaceRole(int role) {
  if (role != interfaceRole) interfaceRole = role;
}

// The result ends with a separator, so callers append a file name directly: an instance path of
// C:/App gives C:/App/DefaultData/.
CDuiString CLumoraUSBDevice::GetDefaultDataFolder() const {
  std::wstring folder = CPaintManagerUI::GetInstancePath().Str();
  if (!folder.empty() && folder.back() != L'/') folder += kPathSeparator;
  return CDuiString(folder + L"DefaultData" + kPathSeparator);
}

CDuiString CLumoraUSBDevice::GetDefaultProfilePath() const {
  return CDuiString(GetDefaultDataFolder().Str() + deviceFolder.Str() + L".Json");
}

// Returns the folder with a trailing separator, or an empty string when there is no local
// application data folder. Callers that append a file name have to test for empty first, as
// LoadNameLists does.
CDuiString CLumoraUSBDevice::GetUserDataFolder() const {
  wchar_t base[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, base, CSIDL_LOCAL_APPDATA, TRUE) || base[0] == 0) {
    // Never a folder under the file system's root: without one nothing is saved.
    DebugOutput(L"no local application data folder: the profiles of \"" + deviceFolder.Str() + L"\" are not saved");
    return CDuiString();
  }
  // Built in two steps because CreateDirectoryW makes only the last folder of a path; the program
  // folder must exist before the device folder inside it.
  std::wstring folder = std::wstring(base) + kPathSeparator + kProgramFolderName;
  // An existing folder is fine; one that cannot be made shows at the file operation.
  CreateDirectoryW(folder.c_str(), nullptr);
  folder += kPathSeparator + deviceFolder.Str();
  CreateDirectoryW(folder.c_str(), nullptr);
  return CDuiString(folder + kPathSeparator);
}

// The control and the power value may arrive in either order: this shows the stored flag on a new
// control, and SetPowerValue stores the flag even while there is no control.
void CLumoraUSBDevice::SetPowerControl(CMpDevicePowerUI* control) {
  powerControl = control;
  const EditorCalls calls = GetEditorCalls();
  if (powerControl && calls.showPowerLayout) calls.showPowerLayout(powerControl, powerFlag != 0);
}

void CLumoraUSBDevice::SetPowerValue(int value) {
  powerFlag = value;
  const EditorCalls calls = GetEditorCalls();
  if (powerControl && calls.showPowerLayout) calls.showPowerLayout(powerControl, value != 0);
}

void CLumoraUSBDevice::SetDeviceInfo(HidInterfaceRecord record) {
  interfaceRecord = record;
  deviceType = record.kind;
  interfaceRole = 0;
  SetInterfaceRole(record.subkind);
}

int CLumoraUSBDevice::ApplyLightSettingsFromProfile() { return 0; }

// Both light lists are read for profileIndex, so it has to be current before this call, and the
// lists need reloading after it changes. The default names come from the program's own data folder
// and load even without a user data folder.
void CLumoraUSBDevice::LoadNameLists(const wchar_t* macroFileName) {
  const std::wstring userFolder = GetUserDataFolder().Str();
  // Without a user data folder the user's lists are empty (never read from the working folder).
  ReadMacroNames(jsonFile, userFolder.empty() ? std::wstring() : userFolder + macroFileName, macroNames);
  ReadDefaultLightNames(jsonFile, GetDefaultDataFolder().Str() + kDefaultLightFileName, profileIndex,
                        defaultLightNames, defaultLightVisible);
  ReadCustomLightNames(jsonFile, userFolder.empty() ? std::wstring() : userFolder + kCustomLightFileName,
                       profileIndex, customLightNames);
}
