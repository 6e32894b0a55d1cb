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

  // Stores the three without repainting; the next paint shows them.
  void SetColor(DWORD colour, int level, BYTE lit);
  DWORD GetColor() const { return m_colour; }
  int GetLevel() const { return m_level; }
  BYTE IsLit() const { return m_lit; }
  // 1 hides the changed-assignment mark ("keysetimage"); repaints only on a change.
  void HideKeySetImage(BOOL hide);
  bool IsSelected() const { return m_selected; }
  void SetSelected(bool selected);

protected:
  DWORD m_colour = 0;
  int m_level = 0;
  BYTE m_lit = 0;
  BOOL m_keySetImageHidden = 1;
  bool m_selected = false;
};
