/*
 * Runs the program from start to exit on one thread. wWinMain loads fonts, starts COM and then
 * uses a named mutex to tell a first instance from a later one: a later one broadcasts
 * InstanceActivateMsg and leaves, while the first sets up skin, control classes and messages and
 * stays in RunMainWindow until its loop ends. One control table feeds both the registration and
 * the name list. Both exits after COM has started also shut it down, close the mutex handle and
 * remove the fonts.
 */
#include "shell/WinMain.h"

#include "device/CLumoraHS6533Device.h"
#include "device/CLumoraMousePadDevice.h"
#include "device/CLumoraUSBDevice.h"
#include "device/DebugOutput.h"
#include "editors/CDeviceKeyButtonUI.h"
#include "editors/DeviceEditorCalls.h"
#include "editors/CDeviceOptionUI.h"
#include "editors/CChartViewUI.h"
#include "editors/CCircleProgressUI.h"
#include "editors/CCloudShareListItemUI.h"
#include "editors/CComboEditContainerElementUI.h"
#include "editors/CUpdateInfoListItemUI.h"
#include "editors/CDeviceProfileUI.h"
#include "editors/CHandImgButtonUI.h"
#include "editors/CHandImgSelectButtonUI.h"
#include "editors/CLightControlUI.h"
#include "editors/CKeySetControlUI.h"
#include "editors/CMacroControlUI.h"
#include "editors/CMagicControlUI.h"
#include "editors/CShootControlUI.h"
#include "editors/CVoice6533ControlUI.h"
#include "editors/CMpDevicePowerUI.h"
#include "editors/CRedioMacroButtonUI.h"
#include "editors/CSelectPanelUI.h"
#include "editors/CWndUI.h"
#include "platform/os/Broadcast.h"
#include "platform/os/ComInitialization.h"
#include "platform/os/HandleTable.h"
#include "platform/os/LastError.h"
#include "platform/os/Mutex.h"
#include "platform/os/RegisteredMessages.h"
#include "platform/ui/CControlFactory.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CResourceManager.h"
#include "shell/CMainWnd.h"
#include "shell/CPrivateFont.h"
#include "shell/InstalledEntries.h"

#include <array>
#include <cstdio>
#include <memory>
#include <new>
#include <utility>

// Zero until registered; this one is set before the instance check, the other three only in the
// instance that stays.
UINT InstanceActivateMsg = 0;
UINT UpdaterProgressMsg = 0;
UINT LightControlClaimMsg = 0;
UINT LightControlStateMsg = 0;

namespace {

constexpr int kFontCount = 4;
constexpr std::array<const wchar_t*, kFontCount> kFontFiles = {
    L"Font/Simplified_Chinese.ttf",
    L"Font/Vesper-Regular.otf",
    L"Font/NotoSansThai-Regular.ttf",
    L"Font/NotoSansCJKtc-Regular.otf",
};

constexpr DWORD kMainWindowStyle = 0x96CA0000u;
constexpr int kMainWindowWidth = 800;
constexpr int kMainWindowHeight = 572;
constexpr UINT kMainIconResource = 107;
constexpr int kResourceTypeFile = 1;

// The function-local static is built on first use, so a hook can be set before wWinMain runs, even
// during static initialisation.
std::function<void(CMainWnd&)>& StartupHook() {
  static std::function<void(CMainWnd&)> hook;
  return hook;
}

struct ControlClass {
  const wchar_t* name;
  CreateClass creator;
};

CControlUI* CreateMousePadDevice() { return new (std::nothrow) CLumoraMousePadDevice(); }
CControlUI* CreateHs6533Device() { return new (std::nothrow) CLumoraHS6533Device(); }

// In registration order. The mouse and keyboard devices are made by the main window from their
// skin tags only.
constexpr ControlClass kControlClasses[] = {
    {L"CCircleProgressUI", &CCircleProgressUI::CreateControl},
    {L"CChartViewUI", &CChartViewUI::CreateControl},
    {L"CWndUI", &CWndUI::CreateControl},
    {L"CSelectPanelUI", &CSelectPanelUI::CreateControl},
    {L"CDeviceKeyButtonUI", &CDeviceKeyButtonUI::CreateControl},
    {L"CCloudShareListItemUI", &CCloudShareListItemUI::CreateControl},
    {L"CUpdateInfoListItemUI", &CUpdateInfoListItemUI::CreateControl},
    {L"CDeviceOptionUI", &CDeviceOptionUI::CreateControl},
    {L"CMpDevicePowerUI", &CMpDevicePowerUI::CreateControl},
    {L"CComboEditContainerElementUI", &CComboEditContainerElementUI::CreateControl},
    {L"CHandImgButtonUI", &CHandImgButtonUI::CreateControl},
    {L"CHandImgSelectButtonUI", &CHandImgSelectButtonUI::CreateControl},
    {L"CRedioMacroButtonUI", &CRedioMacroButtonUI::CreateControl},
    {L"CLightControlUI", &CLightControlUI::CreateControl},
    {L"CMacroControlUI", &CMacroControlUI::CreateControl},
    {L"CKeySetControlUI", &CKeySetControlUI::CreateControl},
    {L"CDeviceProfileUI", &CDeviceProfileUI::CreateControl},
    {L"CShootControlUI", &CShootControlUI::CreateControl},
    {L"CMagicControlUI", &CMagicControlUI::CreateControl},
    {L"CVoice6533ControlUI", &CVoice6533ControlUI::CreateControl},
    {L"CLumoraUSBDevice", &CLumoraUSBDevice::CreateControl},
    {L"CLumoraMousePadDevice", &CreateMousePadDevice},
    {L"CLumoraHS6533Device", &CreateHs6533Device},
};

// Expands to one name per index: I = 0 picks L"CCircleProgressUI", and sizeof...(I) fixes the
// array's length, so a row added to the table reaches the name list without further edits.
template <std::size_t... I>
constexpr auto ClassNamesOf(std::index_sequence<I...>) {
  return std::array<const wchar_t*, sizeof...(I)>{kControlClasses[I].name...};
}

constexpr auto kControlClassNames = ClassNamesOf(std::make_index_sequence<std::size(kControlClasses)>());

// Fonts go in reverse order of loading on every exit path.
void RemoveFonts(std::array<CPrivateFont, kFontCount>& fonts) {
  // The index is signed so that the loop can end at -1. Remove also runs for fonts whose Load
  // failed.
  for (int i = kFontCount - 1; i >= 0; --i) fonts[static_cast<std::size_t>(i)].Remove();
}

void RegisterInstanceMessage() {
  // Windows gives every process in the session the same id for the same string, which lets a
  // second instance address the first.
  InstanceActivateMsg = RegisterWindowMessageW(kInstanceName);
  wchar_t line[64];
  std::swprintf(line, 64, L"软件标示：%d", static_cast<int>(InstanceActivateMsg));
  DebugOutput(line);
}

void RegisterProgramMessages() {
  UpdaterProgressMsg = RegisterWindowMessageW(L"{4695579F-999A-41d4-9FAF-EFFCE93EBF15}");
  LightControlClaimMsg = RegisterWindowMessageW(L"{4695579F-999A-41d4-9FAF-EFFCE93EBF16}");
  LightControlStateMsg = RegisterWindowMessageW(L"{4695579F-999A-41d4-9FAF-EFFCE93EBF17}");
}

void HandOverToRunningInstance() {
  DWORD recipients = BSM_APPLICATIONS;
  // Posted, so this instance can exit without waiting for the recipients to handle it.
  BroadcastSystemMessageW(BSF_POSTMESSAGE, &recipients, InstanceActivateMsg, 0, 1);
}

// Creates the window, runs the loop, deletes the window.
void RunMainWindow() {
  std::unique_ptr<CMainWnd> window(new (std::nothrow) CMainWnd());
  // Without a window object or a window handle the loop is skipped, and wWinMain goes on to its
  // normal teardown.
  if (!window) return;
  HWND hwnd = window->Create(nullptr, kInstanceName, kMainWindowStyle, 0, 0, 0, kMainWindowWidth, kMainWindowHeight);
  if (hwnd != nullptr) {
    window->SetIcon(kMainIconResource);
    window->CenterWindow();
    // An unset hook is skipped, since calling an empty std::function throws.
    if (StartupHook()) StartupHook()(*window);
    CPaintManagerUI::MessageLoop();
  }
  window.reset();
}

}  // namespace

// The array is static and stays owned here; count must not be null.
const wchar_t* const* RegisteredControlClassNames(int* count) {
  *count = static_cast<int>(kControlClassNames.size());
  return kControlClassNames.data();
}

void SetStartupHook(std::function<void(CMainWnd&)> hook) { StartupHook() = std::move(hook); }

void LoadSkinResources() {
  CPaintManagerUI::SetResourceType(kResourceTypeFile);
  CDuiString path = CPaintManagerUI::GetInstancePath();
  // Appended without a separator, so the instance path must already end in one: "app/" becomes
  // "app/skin/".
  path += L"skin/";
  CPaintManagerUI::SetResourcePath(path.GetData());
  (void)CResourceManager::GetInstance()->LoadResource(L"res.xml", nullptr);
  for (const ControlClass& cls : kControlClasses) {
    CControlFactory::GetInstance()->RegistControl(cls.name, cls.creator);
  }
  InstallDeviceEditorCalls();
}

int wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  std::array<CPrivateFont, kFontCount> fonts;
  // A font that fails to load is ignored; start-up goes on without it.
  for (int i = 0; i < kFontCount; ++i) (void)fonts[static_cast<std::size_t>(i)].Load(kFontFiles[static_cast<std::size_t>(i)]);

  // Only a negative result is failure: S_FALSE means COM was already up on this thread and still
  // needs its CoUninitialize.
  if (CoInitialize(nullptr) < 0) {
    RemoveFonts(fonts);
    return 0;
  }
  (void)OleInitialize(nullptr);

  RegisterInstanceMessage();
  HANDLE mutex = CreateMutexW(nullptr, TRUE, kInstanceName);
  // CreateMutexW returns a valid handle for an existing mutex too, so only the last error tells
  // them apart, and it must be read before another call replaces it. A null handle lets start-up
  // continue without this check.
  if (mutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
    HandOverToRunningInstance();
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    OleUninitialize();
    CoUninitialize();
    RemoveFonts(fonts);
    return 0;
  }

  // No installer runs here: the entries it would have made are made on the first start.
  if (!EnsureInstalledEntries()) DebugOutput(L"registry: the program's settings key or version entry is missing");
  CPaintManagerUI::SetInstance(instance);
  // Control classes and message ids must be in place before RunMainWindow creates the window that
  // uses them.
  LoadSkinResources();
  RegisterProgramMessages();
  RunMainWindow();

  CResourceManager::GetInstance()->Release();
  OleUninitialize();
  CoUninitialize();
  // Kept until the window is gone, so that starts during the run find the mutex by name.
  if (mutex != nullptr) {
    ReleaseMutex(mutex);
    CloseHandle(mutex);
  }
  RemoveFonts(fonts);
  return 0;
}
