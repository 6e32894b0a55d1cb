#pragma once
// A button that stays selected. Options of one group exclude each other; a click selects (in a
// group) or toggles (alone) and sends "selectchanged". Selected(state, false) raises nothing.
// Disabled, it draws the skin's disabled picture and text colour, else its own look faded.

#include "platform/ui/CButtonUI.h"

class COptionUI : public CButtonUI {
public:
  ~COptionUI() override;
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;
  void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
  bool Activate() override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;

  CDuiString GetGroup() const { return m_sGroupName; }
  void SetGroup(LPCTSTR group = nullptr);
  bool IsSelected() const { return m_bSelected; }
  virtual void Selected(bool selected, bool triggerEvent = true);

  CDuiString GetSelectedImage() const { return m_sSelectedImage; }
  void SetSelectedImage(LPCTSTR image);
  CDuiString GetSelectedHotImage() const { return m_sSelectedHotImage; }
  void SetSelectedHotImage(LPCTSTR image);
  DWORD GetSelectedTextColor() const { return m_dwSelectedTextColor; }
  void SetSelectedTextColor(DWORD color) { m_dwSelectedTextColor = color; }
  DWORD GetSelectedBkColor() const { return m_dwSelectedBkColor; }
  void SetSelectedBkColor(DWORD color) { m_dwSelectedBkColor = color; }
  void SetSelectedAttr(bool selected) { Selected(selected, false); }

  void PaintBkColor(HDC hDC) override;
  void PaintStatusImage(HDC hDC) override;

protected:
  DWORD CurrentTextColor() const override;

private:
  void JoinGroup();
  // The skin's disabled picture, else the current picture faded.
  void PaintDisabledImage(HDC hDC);
  CDuiString m_sGroupName;
  bool m_bSelected = false;
  CDuiString m_sSelectedImage;
  CDuiString m_sSelectedHotImage;
  DWORD m_dwSelectedTextColor = 0;
  DWORD m_dwSelectedBkColor = 0;
};
