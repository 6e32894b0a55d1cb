// The main window's control-creation callback: the program's own tags in skin files become its
// device classes, editors and sub-layouts. UI thread.

#include "shell/CMainWnd.h"

#include "device/CLumoraHS6533Device.h"
#include "device/CLumoraKeyboardDevice.h"
#include "device/CLumoraMouseDevice.h"
#include "device/CLumoraMousePadDevice.h"
#include "editors/CCircleProgressUI.h"
#include "editors/CComboEditContainerElementUI.h"
#include "editors/CDeviceKeyButtonUI.h"
#include "editors/CDeviceProfileUI.h"
#include "editors/CKeySetControlUI.h"
#include "editors/CMagicControlUI.h"
#include "editors/CShootControlUI.h"
#include "editors/CHandImgButtonUI.h"
#include "editors/CHandImgSelectButtonUI.h"
#include "editors/CLightControlUI.h"
#include "editors/CMacroControlUI.h"
#include "editors/CRedioMacroButtonUI.h"
#include "editors/CSelectPanelUI.h"
#include "editors/CVoice6533ControlUI.h"
#include "platform/os/CaseFold.h"
#include "platform/ui/CDialogBuilder.h"

#include <new>

namespace {

// Turns a class with a default constructor into a plain function that kObjectTags can point to.
// The table uses it for the device classes it lists without a CreateControl of their own.
template <typename T>
CControlUI* Make() {
  // A failed allocation gives null instead of an exception, and CreateControl then hands that null
  // on to its caller.
  return new (std::nothrow) T();
}

struct ObjectTag {
  const wchar_t* tag;
  CControlUI* (*create)();
};

// In the order the tags are tested.
const ObjectTag kObjectTags[] = {
    {L"CircleProgress", &CCircleProgressUI::CreateControl},
    {L"SelectPanel", &CSelectPanelUI::CreateControl},
    {L"DeviceKeyButton", &CDeviceKeyButtonUI::CreateControl},
    {L"HandImgButton", &CHandImgButtonUI::CreateControl},
    {L"HandImgSelectButton", &CHandImgSelectButtonUI::CreateControl},
    {L"RedioMacroButton", &CRedioMacroButtonUI::CreateControl},
    {L"ComboEditContainerElement", &CComboEditContainerElementUI::CreateControl},
    {L"LumoraMousePadDevice", &CLumoraMousePadDevice::CreateControl},
    {L"LumoraHS6533Device", &Make<CLumoraHS6533Device>},
    {L"LumoraMouseDevice", &Make<CLumoraMouseDevice>},
    {L"LumoraKeyboardDevice", &Make<CLumoraKeyboardDevice>},
    {L"DeviceProfile", &CDeviceProfileUI::CreateControl},
    {L"LightControl", &CLightControlUI::CreateControl},
    {L"MacroControl", &CMacroControlUI::CreateControl},
    {L"MagicControl", &CMagicControlUI::CreateControl},
    {L"Voice6533Control", &CVoice6533ControlUI::CreateControl},
    {L"KeySetControl", &CKeySetControlUI::CreateControl},
    {L"ShootControl", &CShootControlUI::CreateControl},
};

// A tag that stands for a whole XML file of controls, not for a single object.
struct LayoutTag {
  const wchar_t* tag;
  const wchar_t* file;
};

// These tags sit close to the object tags: "DeviceProfile" makes the editor object, while
// "DeviceProfileUI" loads the layout file. A new tag must differ from both tables, because an
// object tag of the same name would hide a layout.
const LayoutTag kLayoutTags[] = {
    {L"DeviceProfileUI", L"XML/CustomControlXML/DeviceProfile.xml"},
    {L"LightSetControlUI", L"XML/CustomControlXML/LightControl.xml"},
    {L"Voice6533SetControlUI", L"XML/CustomControlXML/Voice6533Control.xml"},
    {L"MagicSetControlUI", L"XML/CustomControlXML/MagicControl.xml"},
    {L"KeySetControlUI", L"XML/CustomControlXML/KeySetControl.xml"},
    {L"MacroSetControlUI", L"XML/CustomControlXML/MacroControl.xml"},
    {L"ShootKeySetControlUI", L"XML/CustomControlXML/ShootControl.xml"},
    {L"VirtualSetControlUI", L"XML/CustomControlXML/VirtualSet.xml"},
};

}  // namespace

// Searches the object tags first and the layout tags second. "LightControl" matches in the first
// table and returns one new control; "LightSetControlUI" passes through it, matches in the second
// and returns what the builder makes of LightControl.xml.
CControlUI* CMainWnd::CreateControl(LPCTSTR className) {
  if (className == nullptr) return nullptr;
  for (const ObjectTag& row : kObjectTags) {
    // The first match decides, so a null from create() is returned as it is and the layouts are
    // not tried.
    if (corvane::os::EqualsCaseBlind(className, row.tag)) return row.create();
  }
  for (const LayoutTag& row : kLayoutTags) {
    if (!corvane::os::EqualsCaseBlind(className, row.tag)) continue;
    // No callback: tags inside a sub-layout come only from the registered classes.
    CDialogBuilder builder;
    // The builder lives only for this one match, so no parse state carries over to the next
    // layout. The controls are built against this window's paint manager.
    return builder.Create(row.file, nullptr, nullptr, &m_PaintManager);
  }
  return nullptr;
}
