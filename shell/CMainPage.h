#pragma once
// Notify pump of the main window's virtual window "mainpage": its clicks, selection changes and
// row clicks end here and do nothing. UI thread.

#include "platform/ui/CNotifyPump.h"

class CPaintManagerUI;

class CMainPage : public CNotifyPump {
public:
  explicit CMainPage(CPaintManagerUI* manager) : m_manager(manager) {}

  void OnClick(TNotifyUI&) {}
  void OnSelectChanged(TNotifyUI&) {}
  void OnItemClick(TNotifyUI&) {}

  DUI_DECLARE_MESSAGE_MAP()

  static const DUI_MSGMAP* GetBaseMessageMap() { return CNotifyPump::GetThisMessageMap(); }

private:
  CPaintManagerUI* m_manager;
};
