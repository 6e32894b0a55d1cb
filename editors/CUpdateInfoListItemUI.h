#pragma once
// One row of the update list: the product's check box and name, installed and available
// release, status text, busy indicator with percentage and done mark, and the row's state (0-8).
// Controls are touched on the UI thread only; the state and the tick are also kept as atomics
// that the settings window's workers read.

#include "platform/ui/CListContainerElementUI.h"

#include <atomic>

class COptionUI;
class CLabelUI;

class CUpdateInfoListItemUI : public CListContainerElementUI {
public:
  static CControlUI* CreateControl();

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;
  bool Activate() override;
  void DoEvent(TEventUI& event) override;
  void DrawItemBk(HDC hDC, const RECT& rcItem) override;

  void SetUpdateState(int state);
  int GetUpdateState() const { return m_state.load(std::memory_order_acquire); }
  void SetItemName(LPCTSTR text);
  void SetOldRev(LPCTSTR text);
  void SetUpdateRev(LPCTSTR text);
  CDuiString GetUpdateRev();
  void SetStatusText(LPCTSTR id);
  void ShowProgress(bool show);
  void ShowStatusOk(bool show);
  void SetProgress(int value);
  int GetProgress() const { return m_progress; }
  bool IsChecked();
  // Selects or clears the check box with its "selectchanged" notification.
  void SetChecked(bool checked);
  void EnableCheck(bool enable);
  bool IsCheckEnabled();
  void SetNameTextColor(DWORD color);
  void SetNameSelectedTextColor(DWORD color);
  void SetNameDisabledTextColor(DWORD color);

  // The tick as last seen on the UI thread; any thread.
  bool TickSnapshot() const { return m_tick.load(std::memory_order_acquire); }
  // Called on the UI thread after the check box changed by the user.
  void NoteTickChanged() { m_tick.store(IsChecked(), std::memory_order_release); }

private:
  COptionUI* Check();
  CControlUI* Sub(CControlUI*& cache, LPCTSTR name);

  CControlUI* m_check = nullptr;
  CControlUI* m_updateRev = nullptr;
  CControlUI* m_oldRev = nullptr;
  CControlUI* m_statusText = nullptr;
  CControlUI* m_statusIng = nullptr;
  CControlUI* m_progressValue = nullptr;
  CControlUI* m_statusOk = nullptr;
  std::atomic<int> m_state{0};
  std::atomic<bool> m_tick{false};
  int m_progress = 0;
};
