#pragma once
// One key or LED of a device picture: a button that carries a light colour and level, draws
// its light image over itself while lit, marks a changed assignment, and can be selected by
// the picture's drag selection. UI thread.

#include "platform/os/Win32Types.h"
#include "platform/ui/CButtonUI.h"

class CDeviceKeyButtonUI : public CButtonUI {
public:
  CDeviceKeyButtonUI();
  ~CDeviceKeyButtonUI() override;
  static CControlUI* CreateControl();

  LPCTSTR GetClass() const override;  // "DeviceKeyButton"
  LPVOID GetInterface(LPCTSTR name) override;
  void DoInit() override;
  void DoEvent(TEventUI& event) override;
  // "lightimage" and "keysetimage" (any case) set the images; "gmnametextcolor" is accepted
  // and ignored; everything else is the button's.
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  void PaintStatusImage(HDC hDC) override;

  void SetLightImage(LPCTSTR image);
  CDuiString GetLightImage() const { return m_lightImage; }
  void SetKeySetImage(LPCTSTR image);
  CDuiString GetKeySetImage() const { return m_keySetImage; }

  // Stores the three without repainting; the next paint shows them. The colour is 0x00BBGGRR.
  void SetColor(DWORD colour, int level, BYTE lit);
  DWORD GetColor() const { return m_colour; }
  int GetLevel() const { return m_level; }
  BYTE IsLit() const { return m_lit; }
  // Non-zero hides the changed-assignment mark ("keysetimage"); repaints only on a change.
  void HideKeySetImage(BOOL hide);
  BOOL IsKeySetImageHidden() const { return m_keySetImageHidden; }
  bool IsSelected() const { return m_selected; }
  // Set by the picture's drag selection; the picture itself does not change.
  void SetSelected(bool selected);

protected:
  CDuiString m_lightImage;
  CDuiString m_keySetImage;
  BOOL m_keySetImageHidden = 1;
  DWORD m_colour = 0xFF;
  int m_level = 200;
  BYTE m_lit = 0;
  bool m_selected = false;
};
