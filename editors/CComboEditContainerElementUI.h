#pragma once
// A list row built from its own sub-layout, with mouse and key handling of its own: Enter
// activates ("return"), Ctrl with a press toggles the row in a multiple selection. UI thread.

#include "platform/ui/CListContainerElementUI.h"

class CComboEditContainerElementUI : public CListContainerElementUI, public INotifyUI {
public:
  static constexpr const wchar_t* kLayoutFile = L"XML/CustomControlXML/ComboEditElementItem.xml";

  static CControlUI* CreateControl();
  ~CComboEditContainerElementUI() override;
  LPCTSTR GetClass() const override;  // "ComboEditContainerElement"
  LPVOID GetInterface(LPCTSTR name) override;
  void DoInit() override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  void PaintStatusImage(HDC) override {}
  // Never registered as a receiver.
  void Notify(TNotifyUI&) override {}

private:
  void PassOn(TEventUI& event);
};
