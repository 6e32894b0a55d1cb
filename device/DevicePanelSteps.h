#pragma once
// The first steps of a device page build that the lit devices share: the key and light buttons
// of the device picture, the profile list and the key-set editor. UI thread.

#include "platform/os/Win32Handles.h"

#include <string>
#include <vector>

class CContainerUI;
class CDeviceKeyButtonUI;
class CDeviceProfileUI;
class CKeySetControlUI;
class CLumoraUSBDevice;

// Children of class "DeviceKeyButton" named (or, for lights, with user data) "key_" / "light_"
// + index become those entries of the lists; light buttons are set to white. Indexes outside a
// list select nothing.
void CollectKeyAndLightButtons(CContainerUI& panel, std::vector<CDeviceKeyButtonUI*>& keyControls,
                               std::vector<CDeviceKeyButtonUI*>& lightControls);

// Finds "DeviceProfileItem" below device, gives it the kind and the device's profile folders,
// loads its list, selects the lighting tab and takes the selected profile's stem into the
// device. Null when the page has no profile list.
CDeviceProfileUI* BindProfileList(CLumoraUSBDevice& device, int kind, const std::wstring& keptStem);

// Finds "KeySetControlItem" below device, sets it up for the kind and the host window and hides
// its body until a key is chosen. Null when the page has no key-set editor.
CKeySetControlUI* BindKeySetControl(CLumoraUSBDevice& device, int kind, HWND hostWindow);
