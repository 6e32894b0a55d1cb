#pragma once
// The profile list of one device page: "ProfileList.ini" in the device's profile folder, the
// profile combo, the operation tabs, and the whole-file profile operations (add, copy, import,
// export, rename, delete, reset). UI thread.

#include "platform/ui/CDuiString.h"
#include "platform/ui/CVerticalLayoutUI.h"

class CDeviceProfileUI : public CVerticalLayoutUI {
public:
  CDeviceProfileUI();
  ~CDeviceProfileUI() override;
  static CControlUI* CreateControl();

  LPCTSTR GetClass() const override;  // "DeviceProfile"
  LPVOID GetInterface(LPCTSTR name) override;

  void SetDeviceKind(int kind) { m_deviceKind = kind; }
  int GetDeviceKind() const { return m_deviceKind; }
  void SetProfilePaths(const CDuiString& profileFolder, const CDuiString& defaultProfilePath);
  // Reads the list (creating "profile1" from the default profile when it is missing or empty),
  // selects the stored profile and fills "device_profile_combo". 1 on success, 0 otherwise.
  int LoadProfileList();
  // The selected profile's "profileUUID": the file stem of its profile file.
  CDuiString GetProfileDir() const { return m_profileDir; }
  void SelectOpTab(int tab);
  int ResetProfile();
  int DeleteProfile();

protected:
  int m_deviceKind = 0;
  CDuiString m_profileFolder;
  CDuiString m_defaultProfilePath;
  CDuiString m_profileDir;
};
