// The device pages and the device bar: one item, page and power indicator per device kind,
// built at window init and torn down with the window; arrival and removal only show and hide
// items. Item i of "device_select_layout" and page i of "device_switch" always belong to the
// same device, and each item's bound tab index is its own position. UI thread.

#include "shell/CMainWnd.h"

#include "device/CLumoraMouseDevice.h"
#include "device/DebugOutput.h"
#include "device/DeviceKind.h"
#include "editors/CKeySetControlUI.h"
#include "editors/CDeviceOptionUI.h"
#include "editors/CDeviceProfileUI.h"
#include "editors/CLightControlUI.h"
#include "editors/CMpDevicePowerUI.h"
#include "platform/ui/CContainerUI.h"
#include "platform/ui/CDialogBuilder.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CTabLayoutUI.h"
#include "shell/DeviceTables.h"

#include <algorithm>
#include <memory>

namespace {

constexpr const wchar_t* kDeviceBar = L"device_select_layout";
constexpr const wchar_t* kPageSwitch = L"device_switch";
constexpr const wchar_t* kPowerSwitch = L"device_power_switch";
constexpr const wchar_t* kNoDeviceLink = L"No_device_Link";
constexpr const wchar_t* kPowerIndicatorXml = L"XML\\CustomControlXML\\MpDevicePower.xml";
constexpr const wchar_t* kProfileEditorName = L"DeviceProfileItem";
// The subkind that marks a table row as an event interface. Such a row shares vendor, product and
// kind with its device, which is why SameDeviceKind leaves the subkind out.
constexpr std::uint16_t kEventInterface = 0xFF;
// Used for the mouse page and for its profile editor alike, so that both start on the same tab.
constexpr int kMouseFunctionPage = 2;

template <typename T>
T* As(CControlUI* control) {
  return dynamic_cast<T*>(control);
}

// A loaded root that is not of the expected class is refused and freed (it has no parent).
template <typename T>
std::unique_ptr<T> LoadRoot(const wchar_t* file, IDialogBuilderCallback* callback, CPaintManagerUI* manager) {
  // The builder stays in scope until the error text has been read from it. The null parent means
  // that the caller owns the new tree until a container takes it over.
  CDialogBuilder builder;
  CControlUI* root = builder.Create(file, nullptr, callback, manager, nullptr);
  if (root == nullptr) {
    DebugOutput(L"device page: \"" + std::wstring(file) + L"\" built nothing: " + builder.GetLastErrorMessage().Str());
    return nullptr;
  }
  T* typed = As<T>(root);
  if (typed == nullptr) {
    DebugOutput(L"device page: the root of \"" + std::wstring(file) + L"\" is of the wrong class");
    delete root;
    return nullptr;
  }
  return std::unique_ptr<T>(typed);
}

// Compares vendor, product and kind only. Path, presence and subkind differ between a device's
// command row and its event row, so comparing them would keep the two from ever matching.
bool SameDeviceKind(const HidInterfaceRecord& stored, const HidInterfaceRecord& row) {
  return stored.vendorId == row.vendorId && stored.productId == row.productId && stored.kind == row.kind;
}

}  // namespace

// Builds the pages in table order, which also fixes the order of the bar, since CreateOptionPage
// appends. A row that cannot be built is skipped and the rest go on, so a device's position in the
// bar may be smaller than its table row.
void CMainWnd::CreateDeviceOptionPages() {
  for (int i = 0; i < DeviceTypeOptionTableCount; ++i) {
    const DeviceOptionRow& option = DeviceTypeOptionTable[i];
    const int row = FindSupportedDeviceRow(option.vid, option.pid, option.kind, option.subkind);
    switch (option.kind) {
      case DeviceKind::kKeyboard:
        (void)CreateKeyboardOptionPage(row, option.subkind);
        break;
      case DeviceKind::kMouse:
      case DeviceKind::kLongTimeoutMouse:
        (void)CreateMouseOptionPage(row, option.subkind);
        break;
      case DeviceKind::kMousePad:
        (void)CreateMousePadOptionPage(row, option.subkind);
        break;
      case DeviceKind::kHeadset:
        (void)CreateHeadsetOptionPage(row, option.subkind);
        break;
      default:
        break;
    }
  }
}

// Takes the same path through the table as the creation. Positions are not remembered here:
// DestroyOptionPage reads them afresh from each item, because every removal moves the later ones
// down.
void CMainWnd::DestroyDeviceOptionPages() {
  for (int i = 0; i < DeviceTypeOptionTableCount; ++i) {
    const DeviceOptionRow& option = DeviceTypeOptionTable[i];
    const int row = FindSupportedDeviceRow(option.vid, option.pid, option.kind, option.subkind);
    switch (option.kind) {
      case DeviceKind::kKeyboard:
        DestroyKeyboardOptionPage(row, option.subkind);
        break;
      case DeviceKind::kMouse:
      case DeviceKind::kLongTimeoutMouse:
        DestroyMouseOptionPage(row, option.subkind);
        break;
      case DeviceKind::kMousePad:
        DestroyMousePadOptionPage(row, option.subkind);
        break;
      case DeviceKind::kHeadset:
        DestroyHeadsetOptionPage(row, option.subkind);
        break;
      default:
        break;
    }
  }
}

int CMainWnd::CreateMouseOptionPage(int row, int subkind) { return CreateOptionPage(row, subkind, m_mice, true); }
int CMainWnd::CreateKeyboardOptionPage(int row, int subkind) {
  return CreateOptionPage(row, subkind, m_keyboards, false);
}
int CMainWnd::CreateMousePadOptionPage(int row, int subkind) {
  return CreateOptionPage(row, subkind, m_mousePads, false);
}
int CMainWnd::CreateHeadsetOptionPage(int row, int subkind) {
  return CreateOptionPage(row, subkind, m_headsets, false);
}

// Builds one device's power indicator, page and bar item and ties them together. Returns 1 on
// success and 0 otherwise. All three are loaded before any is added, so a failure leaves the
// window as it was.
int CMainWnd::CreateOptionPage(int row, int subkind, std::vector<CLumoraUSBDevice*>& list, bool mouse) {
  HidInterfaceRecord own;
  if (!CopyInterfaceRow(row, &own)) return 0;
  HidInterfaceRecord lookup = own;
  int lookupKind = own.kind;
  // A long-timeout mouse takes its descriptions from the ordinary mouse: the lookup uses the kind
  // kMouse and, for a paired row, the partner's vendor and product. The device itself still gets
  // its own record below.
  if (mouse && own.kind == DeviceKind::kLongTimeoutMouse) {
    lookupKind = DeviceKind::kMouse;
    if (own.pairFlag != 0 && !CopyInterfaceRow(own.pairIndex, &lookup)) return 0;
  }
  const int optionRow = FindDeviceOptionRow(lookup.vendorId, lookup.productId, lookupKind, subkind);
  if (optionRow < 0) return 0;
  const DeviceOptionRow& option = DeviceTypeOptionTable[optionRow];
  // Both tables are read with the same index, so their rows must stay in the same order.
  const DevicePageRow& page = DevicePageTable[optionRow];

  auto* bar = As<CContainerUI>(m_PaintManager.FindControl(kDeviceBar));
  auto* pages = As<CTabLayoutUI>(m_PaintManager.FindControl(kPageSwitch));
  auto* powers = As<CTabLayoutUI>(m_PaintManager.FindControl(kPowerSwitch));
  if (bar == nullptr || pages == nullptr || powers == nullptr) {
    DebugOutput(L"device page: the main skin lacks the device bar, the page or the power container");
    return 0;
  }

  IDialogBuilderCallback* callback = this;
  std::unique_ptr<CMpDevicePowerUI> power = LoadRoot<CMpDevicePowerUI>(kPowerIndicatorXml, callback, &m_PaintManager);
  std::unique_ptr<CDeviceOptionUI> item;
  std::unique_ptr<CLumoraUSBDevice> device;
  // Mice load the bar item before the page, other devices the page before the item. Each load
  // starts only if the one before it succeeded, so the last pointer tested stands for the whole
  // chain.
  if (mouse) {
    if (power) item = LoadRoot<CDeviceOptionUI>(option.optionXml.c_str(), callback, &m_PaintManager);
    if (item) device = LoadRoot<CLumoraUSBDevice>(page.pageXml.c_str(), callback, &m_PaintManager);
  } else {
    if (power) device = LoadRoot<CLumoraUSBDevice>(page.pageXml.c_str(), callback, &m_PaintManager);
    if (device) item = LoadRoot<CDeviceOptionUI>(option.optionXml.c_str(), callback, &m_PaintManager);
  }
  // Whatever was loaded is still held by the unique_ptrs, so returning here frees it.
  if (!power || !item || !device) return 0;

  CMpDevicePowerUI* powerIndicator = power.get();
  // From here on the container owns the indicator; the raw pointer kept above serves the device,
  // the item and m_powerIndicators, none of which may delete it.
  powers->Add(power.release());
  powerIndicator->SetDevice(lookupKind, subkind);
  m_powerIndicators.push_back(powerIndicator);

  CLumoraUSBDevice* pageDevice = device.get();
  pageDevice->SetKeyLayoutName(page.pageXml.c_str());
  pageDevice->SetHostWindow(GetHWND());
  pageDevice->SetKeyCount(page.keyCount);
  pageDevice->SetLedCount(page.ledCount);
  pageDevice->SetPowerValue(page.powerValue);
  if (auto* mouseDevice = dynamic_cast<CLumoraMouseDevice*>(pageDevice)) {
    mouseDevice->SetPreviewLedIndex(page.previewLedIndex);
  }
  pageDevice->SetProfileFileStem(m_profileStem.c_str());
  pageDevice->SetDeviceFolder(option.typeName.c_str());
  pageDevice->SetPowerControl(powerIndicator);
  // The record of the device's own row, not the lookup one: DestroyOptionPage later finds the
  // device by comparing against it.
  pageDevice->SetDeviceInfo(own);
  pageDevice->SetProfileIndex(option.profileDeviceIndex);
  pageDevice->SetConfigFileStem(page.lightConfigName.c_str());
  // Runs after the setters above, so that the page's controls are set up with names, counts and
  // record already in place.
  pageDevice->InitDeviceControls();
  pages->Add(device.release());
  list.push_back(pageDevice);

  CDeviceOptionUI* entry = item.get();
  bar->Add(item.release());
  entry->ShowSynchroOption(false);
  entry->SetGroup(option.tabHeader.c_str());
  // Add appends, so the count minus one is the new page's index: with three pages after the call,
  // the item is bound to tab 2. Another Add in between would bind it to the wrong page.
  entry->BindTab(kPageSwitch, pages->GetCount() - 1);
  entry->SetDeviceName(option.powerSwitch.c_str(), powers->GetCount() - 1);
  entry->SetDeviceKind(option.kind, option.subkind);
  // Items start hidden, because a page is built for each supported device whether or not it is
  // connected.
  entry->SetVisible(false);
  entry->SetDeviceNameText(option.typeName.c_str());
  entry->AttachDevice(pageDevice);
  entry->SetRepaintTarget(pageDevice->GetDevicePanel());

  if (mouse) {
    pageDevice->ShowFunctionPage(kMouseFunctionPage);
    CControlUI* found = CPaintManagerUI::FindSubControlByName(pageDevice, kProfileEditorName);
    if (auto* profiles = As<CDeviceProfileUI>(found)) profiles->SelectOpTab(kMouseFunctionPage);
  }
  return 1;
}

void CMainWnd::DestroyMouseOptionPage(int row, int) { DestroyOptionPage(row, m_mice); }
void CMainWnd::DestroyKeyboardOptionPage(int row, int) { DestroyOptionPage(row, m_keyboards); }
void CMainWnd::DestroyMousePadOptionPage(int row, int) { DestroyOptionPage(row, m_mousePads); }
void CMainWnd::DestroyHeadsetOptionPage(int row, int) { DestroyOptionPage(row, m_headsets); }

// Closes the device's command interface, takes the device out of the lists and then removes its
// item, page and indicator. A row that cannot be read or a device that is not listed ends it
// quietly, so a second call does no harm.
void CMainWnd::DestroyOptionPage(int row, std::vector<CLumoraUSBDevice*>& list) {
  HidInterfaceRecord record;
  if (!CopyInterfaceRow(row, &record)) return;
  CLumoraUSBDevice* device = FindListedDevice(list, record);
  if (device == nullptr) return;
  CDeviceOptionUI* item = device->GetDeviceOptionItem();
  // Both positions are read while the item still exists; -1 marks a missing item, and
  // RemoveOptionItem treats it as nothing to remove.
  const int powerPosition = item != nullptr ? item->GetDeviceIndex() : -1;
  const int tabIndex = item != nullptr ? item->GetBindTabIndex() : -1;
  CHidCommandChannel& channel = device->GetCommandChannel();
  {
    // Closing under the lock waits for a command in progress that holds it, and later holders see
    // the open flag cleared. The block ends before the page is deleted, so the lock is released
    // while the channel still exists.
    CSingleLock lock(&channel.ioLock, TRUE);
    channel.open.store(FALSE);
    CloseHidDevice(&channel.context);
  }
  // The device is forgotten before its page goes, so no list holds it once it is deleted.
  ForgetDevice(device);
  RemoveOptionItem(powerPosition, tabIndex);
}

CLumoraUSBDevice* CMainWnd::FindListedDevice(const std::vector<CLumoraUSBDevice*>& list,
                                             const HidInterfaceRecord& record) {
  for (CLumoraUSBDevice* device : list) {
    if (device != nullptr && device->GetDeviceInfo().IsSame(record)) return device;
  }
  return nullptr;
}

// Drops each pointer the window keeps to the device, the pending profile switch included. The
// pointer is only compared, never followed. Calling it again for the same device changes nothing.
void CMainWnd::ForgetDevice(const CLumoraUSBDevice* device) {
  if (m_profileSwitchDevice == device) m_profileSwitchDevice = nullptr;
  for (std::vector<CLumoraUSBDevice*>* list : {&m_mice, &m_keyboards, &m_mousePads, &m_headsets}) {
    list->erase(std::remove(list->begin(), list->end(), device), list->end());
  }
}

int CMainWnd::FindDeviceOptionRow(int vid, int pid, int kind, int subkind) {
  return FindDeviceTypeOptionRow(vid, pid, kind, subkind);
}

// Needs all four values to match and gives the first such row, or -1. The subkind counts here, so
// a device's event row is not mistaken for its command row.
int CMainWnd::FindSupportedDeviceRow(int vid, int pid, int kind, int subkind) {
  for (int row = 0; row < HidInterfaceTableCount; ++row) {
    const HidInterfaceRecord& record = HidInterfaceTable[row];
    if (record.vendorId == vid && record.productId == pid && record.kind == kind && record.subkind == subkind) {
      return row;
    }
  }
  return -1;
}

// Gives null for a position out of range, a missing bar or a child of another class, so callers
// can pass -1 and must test the result.
CDeviceOptionUI* CMainWnd::DeviceItem(int position) {
  auto* bar = As<CContainerUI>(m_PaintManager.FindControl(kDeviceBar));
  if (bar == nullptr || position < 0 || position >= bar->GetCount()) return nullptr;
  return As<CDeviceOptionUI>(bar->GetItemAt(position));
}

int CMainWnd::DeviceItemCount() {
  auto* bar = As<CContainerUI>(m_PaintManager.FindControl(kDeviceBar));
  return bar != nullptr ? bar->GetCount() : 0;
}

// Compares each item's device with the given one and returns the bar position, or -1. By the
// pairing of items and pages, that is the page's index as well.
int CMainWnd::ItemPositionOf(const CLumoraUSBDevice* device) {
  const int count = DeviceItemCount();
  for (int i = 0; i < count; ++i) {
    CDeviceOptionUI* item = DeviceItem(i);
    if (item != nullptr && item->GetDevice() == device) return i;
  }
  return -1;
}

// Shows the item's power indicator in its container, or hides the container when it has none.
void CMainWnd::ShowPowerPage(CDeviceOptionUI* item) {
  const CDuiString name = item->GetDeviceName();
  if (name.IsEmpty()) return;
  auto* power = As<CTabLayoutUI>(m_PaintManager.FindControl(name.GetData()));
  if (power == nullptr) return;
  if (item->GetDeviceIndex() < 0) {
    power->SetVisible(false);
    return;
  }
  power->SetVisible(true);
  power->SelectItem(item->GetDeviceIndex());
}

// Shows or hides one bar item and, when asked to select it, brings its page and power indicator to
// the front first. The item is marked as selected last, once both containers have been found.
void CMainWnd::SelectDevice(int position, bool visible, bool select) {
  if (CDeviceOptionUI* item = DeviceItem(position)) {
    item->SetVisible(visible);
    if (select) {
      const CDuiString tabName = item->GetBindTabLayoutName();
      const int tabIndex = item->GetBindTabIndex();
      if (tabName.IsEmpty() || tabIndex < 0) return;
      auto* tabs = As<CTabLayoutUI>(m_PaintManager.FindControl(tabName.GetData()));
      if (tabs == nullptr) return;
      tabs->SelectItem(tabIndex);
      const CDuiString powerName = item->GetDeviceName();
      if (powerName.IsEmpty() || m_PaintManager.FindControl(powerName.GetData()) == nullptr) return;
      ShowPowerPage(item);
    }
    item->SelectDevice(select);
  }
  UpdateDeviceBar();
}

// Brings everything that depends on the number of visible items up to date: the no-device link,
// the tabs shown for an empty bar, the same-mode option and the synchro marks.
void CMainWnd::UpdateDeviceBar() {
  const int count = DeviceItemCount();
  int shown = 0;
  int synchro = 0;
  for (int i = 0; i < count; ++i) {
    CDeviceOptionUI* item = DeviceItem(i);
    if (item == nullptr || !item->IsShown()) continue;
    ++shown;
    if (item->IsSynchroSelected()) ++synchro;
  }
  if (CControlUI* link = m_PaintManager.FindControl(kNoDeviceLink)) link->SetVisible(shown == 0);
  if (shown == 0) {
    if (auto* power = As<CTabLayoutUI>(m_PaintManager.FindControl(kPowerSwitch))) power->SelectItem(0);
    if (auto* pages = As<CTabLayoutUI>(m_PaintManager.FindControl(kPageSwitch))) pages->SelectItem(0);
  }
  SetSameModeAvailable(shown > 1);
  // Synchronising takes at least two devices. If one of two marked devices is hidden, the count
  // falls to 1 and the mark left over is cleared too, on hidden items as well.
  if (synchro >= 2) return;
  for (int i = 0; i < count; ++i) {
    if (CDeviceOptionUI* item = DeviceItem(i)) item->SetSynchroSelected(false);
  }
}

// Records the position of the first selected item and shows its indicator. With nothing selected,
// m_currentOptionRow keeps its old value.
void CMainWnd::OnDeviceSelected() {
  const int count = DeviceItemCount();
  for (int i = 0; i < count; ++i) {
    CDeviceOptionUI* item = DeviceItem(i);
    if (item == nullptr || !item->IsDeviceSelected()) continue;
    m_currentOptionRow = i;
    ShowPowerPage(item);
    return;
  }
}

// Remembers the last visible item until it meets the selected one. With items 0 and 2 visible, 1
// hidden and 2 selected, it chooses 0. There is no wrap-around: the first visible item stays
// selected.
void CMainWnd::SelectPrevDevice() {
  const int count = DeviceItemCount();
  int lastShown = -1;
  for (int i = 0; i < count; ++i) {
    CDeviceOptionUI* item = DeviceItem(i);
    if (item == nullptr) continue;
    if (item->IsDeviceSelected()) {
      if (lastShown >= 0) SelectDevice(lastShown, true, true);
      return;
    }
    if (item->IsShown()) lastShown = i;
  }
}

// The mirror of SelectPrevDevice: it first finds the selected item, then takes the next visible
// one. At the end of the bar, or with nothing selected, it does nothing.
void CMainWnd::SelectNextDevice() {
  const int count = DeviceItemCount();
  int selected = -1;
  for (int i = 0; i < count; ++i) {
    CDeviceOptionUI* item = DeviceItem(i);
    if (item == nullptr) continue;
    if (selected >= 0 && i != selected && item->IsShown()) {
      SelectDevice(i, true, true);
      return;
    }
    if (selected < 0 && item->IsDeviceSelected()) selected = i;
  }
}

// Hides an item without deleting it. If it was the current one, open work on it is ended and the
// first other visible item takes its place.
void CMainWnd::RemoveDeviceItem(int position) {
  CDeviceOptionUI* item = DeviceItem(position);
  if (item == nullptr) return;
  int next = -1;
  if (item->IsShown() && item->IsDeviceSelected()) {
    CloseChildWindows();
    // A key assignment still open would leave the bar disabled, so the key hook is told to stop
    // and the panel is released before another device is chosen.
    if (IsKeySetInProgress()) {
      SendMessage(WM_KEY_HOOK_MSG, 0, 0);
      LockKeySetPanel(1, 1);
    }
    const int count = DeviceItemCount();
    for (int i = 0; i < count && next < 0; ++i) {
      CDeviceOptionUI* other = DeviceItem(i);
      if (i != position && other != nullptr && other->IsShown()) next = i;
    }
  }
  // Hiding comes before the new selection, so the counts made on the way no longer include this
  // item.
  SelectDevice(position, false, false);
  if (next >= 0) SelectDevice(next, true, true);
}

// Deletes an item, its page and its indicator, and keeps the remaining numbers in step. The two
// positions are checked separately, because an item may have no indicator.
void CMainWnd::RemoveOptionItem(int powerPosition, int position) {
  auto* bar = As<CContainerUI>(m_PaintManager.FindControl(kDeviceBar));
  auto* pages = As<CTabLayoutUI>(m_PaintManager.FindControl(kPageSwitch));
  auto* powers = As<CTabLayoutUI>(m_PaintManager.FindControl(kPowerSwitch));
  const int items = DeviceItemCount();
  const int powerCount = powers != nullptr ? powers->GetCount() : 0;
  const bool itemValid = position >= 0 && position < items;
  // Positions move down only past an indicator that really goes.
  const bool powerValid = powerPosition >= 0 && powerPosition < powerCount;
  if (itemValid) {
    // Must come before the renumbering: it may select another item, whose stored indexes have to
    // fit the containers as they still are.
    RemoveDeviceItem(position);
    for (int i = 0; i < items; ++i) {
      CDeviceOptionUI* item = DeviceItem(i);
      if (item == nullptr) continue;
      const int c = item->GetDeviceIndex();
      if (powerValid && c > powerPosition && c < powerCount) item->SetDeviceName(item->GetDeviceName().GetData(), c - 1);
      const int d = item->GetBindTabIndex();
      // Each index beyond the gap moves down by one. If item 1 of 4 goes, the tabs 2 and 3 become
      // 1 and 2, while tab 0 stays.
      if (d > position && d < items) item->BindTab(item->GetBindTabLayoutName().GetData(), d - 1);
    }
  }
  if (powerValid) {
    CControlUI* indicator = powers->GetItemAt(powerPosition);
    m_powerIndicators.erase(std::remove(m_powerIndicators.begin(), m_powerIndicators.end(), indicator),
                            m_powerIndicators.end());
    // Devices hold a bare pointer to their indicator, so listed devices that use this one are
    // cleared before it is removed.
    for (std::vector<CLumoraUSBDevice*>* list : {&m_mice, &m_keyboards, &m_mousePads, &m_headsets}) {
      for (CLumoraUSBDevice* device : *list) {
        if (device != nullptr && device->GetPowerControl() == indicator) device->SetPowerControl(nullptr);
      }
    }
    powers->RemoveAt(powerPosition);
  }
  if (!itemValid || bar == nullptr) return;
  // The item and its page point at each other; both links go before either is deleted.
  CDeviceOptionUI* item = DeviceItem(position);
  if (pages != nullptr && position < pages->GetCount()) {
    auto* device = As<CLumoraUSBDevice>(pages->GetItemAt(position));
    if (device != nullptr) {
      device->SetDeviceOptionItem(nullptr);
      // DestroyOptionPage has already taken the device off the lists, so the loop above did not
      // reach it.
      device->SetPowerControl(nullptr);
      ForgetDevice(device);
    }
    if (item != nullptr) item->AttachDevice(nullptr);
    pages->RemoveAt(position);
  }
  bar->RemoveAt(position);
}

// Reports the first visible item and how many there are. Either pointer may be null; with nothing
// visible, first becomes -1 and the result is false.
bool CMainWnd::FindFirstConnectedDevice(int* first, int* count) {
  int firstShown = -1;
  int shown = 0;
  const int items = DeviceItemCount();
  for (int i = 0; i < items; ++i) {
    CDeviceOptionUI* item = DeviceItem(i);
    if (item == nullptr || !item->IsShown()) continue;
    if (firstShown < 0) firstShown = i;
    ++shown;
  }
  if (first != nullptr) *first = firstShown;
  if (count != nullptr) *count = shown;
  return shown > 0;
}

// The item must be both visible and selected, so the result is null when no device is shown.
// Callers have to test for that.
CLumoraUSBDevice* CMainWnd::GetCurrentDevice() {
  const int items = DeviceItemCount();
  for (int i = 0; i < items; ++i) {
    CDeviceOptionUI* item = DeviceItem(i);
    if (item != nullptr && item->IsShown() && item->IsDeviceSelected()) return item->GetDevice();
  }
  return nullptr;
}

void CMainWnd::SetSameModeAvailable(bool available) {
  for (std::vector<CLumoraUSBDevice*>* list : {&m_keyboards, &m_mice, &m_mousePads, &m_headsets}) {
    for (CLumoraUSBDevice* device : *list) {
      if (device == nullptr) continue;
      if (CLightControlUI* editor = device->GetLightControl()) editor->SetSameModeAvailable(available);
      // When the mode is withdrawn, the channel's flag is cleared as well; otherwise it would stay
      // set with only one device left.
      if (!available) device->GetCommandChannel().syncLighting.store(FALSE);
    }
  }
}

std::vector<CLumoraUSBDevice*>* CMainWnd::DeviceListOfKind(int kind) {
  switch (kind) {
    case DeviceKind::kKeyboard: return &m_keyboards;
    case DeviceKind::kMousePad: return &m_mousePads;
    case DeviceKind::kHeadset: return &m_headsets;
    case DeviceKind::kMouse:
    case DeviceKind::kLongTimeoutMouse: return &m_mice;
    default: return nullptr;
  }
}

// Connects an event interface that has arrived to the devices it fits. A closed channel is
// attached directly. An open channel of a paired mouse is moved over when the arriving interface
// matches its partner's record.
void CMainWnd::AttachEventInterface(int row, int kind) {
  HidInterfaceRecord event;
  if (!CopyInterfaceRow(row, &event)) return;
  std::vector<CLumoraUSBDevice*>* list = DeviceListOfKind(kind);
  if (list == nullptr) return;
  for (CLumoraUSBDevice* device : *list) {
    if (device == nullptr) continue;
    const HidInterfaceRecord stored = device->GetDeviceInfo();
    const bool open = device->GetEventChannel().open.load() != FALSE;
    if (!open && SameDeviceKind(stored, event)) {
      device->AttachEventInterface(event.path);
      // Other kinds stop at the first device served; for mice the search goes on through the whole
      // list.
      if (kind != DeviceKind::kMouse && kind != DeviceKind::kLongTimeoutMouse) return;
      continue;
    }
    HidInterfaceRecord partner;
    if (kind == DeviceKind::kMouse && open && stored.pairFlag != 0 && CopyInterfaceRow(stored.pairIndex, &partner) &&
        SameDeviceKind(partner, event)) {
      ReopenEventChannel(*device, event.path);
    }
  }
}

// Handles the loss of an event interface for open channels of the matching kind. A mouse whose
// other interface is still there is moved instead of being left without events.
void CMainWnd::DetachEventInterface(int row, int kind) {
  HidInterfaceRecord event;
  if (!CopyInterfaceRow(row, &event)) return;
  std::vector<CLumoraUSBDevice*>* list = DeviceListOfKind(kind);
  if (list == nullptr) return;
  const bool paired = kind == DeviceKind::kMouse && IsPairedInterfacePresent(row);
  for (CLumoraUSBDevice* device : *list) {
    if (device == nullptr || device->GetEventChannel().open.load() == FALSE) continue;
    const HidInterfaceRecord stored = device->GetDeviceInfo();
    if (!SameDeviceKind(stored, event)) continue;
    HidInterfaceRecord partner;
    if (paired) {
      if (CopyInterfaceRow(stored.pairIndex, &partner)) ReopenEventChannel(*device, partner.path);
      continue;
    }
    device->DetachEventInterface();
    if (kind != DeviceKind::kMouse && kind != DeviceKind::kLongTimeoutMouse) return;
  }
}

// The old channel is detached before the new path is attached, so the device has one event source
// at a time.
void CMainWnd::ReopenEventChannel(CLumoraUSBDevice& device, const std::wstring& path) {
  device.DetachEventInterface();
  device.AttachEventInterface(path);
}

// The link must hold both ways: if row 4 names 9, row 9 must name 4. The partner must also be
// marked present and have a path, or there is nothing to open.
bool CMainWnd::IsPairedInterfacePresent(int row) {
  HidInterfaceRecord own;
  if (!CopyInterfaceRow(row, &own) || own.pairFlag == 0) return false;
  HidInterfaceRecord partner;
  if (!CopyInterfaceRow(own.pairIndex, &partner)) return false;
  return partner.pairIndex == row && partner.present != 0 && !partner.path.empty();
}

// Moves a paired mouse between its two interfaces, the command channel first and the event channel
// after it.
void CMainWnd::SwitchMouseInterface(int row, int) {
  HidInterfaceRecord own;
  if (!CopyInterfaceRow(row, &own)) return;
  HidInterfaceRecord partner;
  const bool hasPartner = own.pairFlag != 0 && CopyInterfaceRow(own.pairIndex, &partner);
  CLumoraUSBDevice* mouse = FindListedDevice(m_mice, own);
  // A successful switch stores the other record in the mouse, so it may be listed under either of
  // the two.
  if (mouse == nullptr && hasPartner) mouse = FindListedDevice(m_mice, partner);
  if (mouse == nullptr) return;
  CHidCommandChannel& channel = mouse->GetCommandChannel();
  // The flag tells where the channel is now. While it is clear the partner is the target, and
  // after success it is set; the next call then goes back to the row's own interface.
  const bool toOwn = channel.longTimeout.load() != FALSE;
  if (!toOwn && !hasPartner) return;
  const HidInterfaceRecord target = toOwn ? own : partner;
  {
    CSingleLock lock(&channel.ioLock, TRUE);
    // The open, the flags and the stored record change under one lock, so a command that takes the
    // same lock never sees them half switched.
    if (OpenHidDevice(&channel.context, target.path.c_str(), TRUE, TRUE, TRUE, FALSE)) {
      channel.open.store(TRUE);
      channel.longTimeout.store(channel.longTimeout.load() ? FALSE : TRUE);
      mouse->SetDeviceInfo(target);
    } else {
      // A failed open has closed the interface the channel had.
      channel.open.store(FALSE);
    }
  }
  // Without an open command interface, the event channel is left where it was.
  if (!channel.open.load()) return;
  const int count = InterfaceRowCount();
  for (int i = 0; i < count; ++i) {
    HidInterfaceRecord event;
    if (!CopyInterfaceRow(i, &event)) continue;
    // The event row is found by the target's vendor, product and kind together with the event
    // subkind, and it must be present for its path to be used.
    if (SameDeviceKind(event, target) && event.subkind == kEventInterface && event.present != 0) {
      ReopenEventChannel(*mouse, event.path);
    }
  }
}

// An enable of 0 starts a key assignment and any other value ends it. The bar and the profile
// editor are touched only if unlockBar is not 0; the save buttons and the progress flag change in
// both cases.
void CMainWnd::LockKeySetPanel(int unlockBar, int enable) {
  if (unlockBar != 0) {
    if (CControlUI* bar = m_PaintManager.FindControl(kDeviceBar)) bar->SetEnabled(enable != 0);
    if (CLumoraUSBDevice* device = GetCurrentDevice()) {
      CControlUI* found = CPaintManagerUI::FindSubControlByName(device, kProfileEditorName);
      if (found != nullptr) found->SetEnabled(enable != 0);
    }
  }
  // The save buttons work the opposite way to the bar: they are usable just while an assignment is
  // in progress.
  if (CKeySetControlUI* editor = CurrentKeySetControl()) editor->EnableSaveButtons(enable == 0);
  m_keySetInProgress = enable == 0;
}
