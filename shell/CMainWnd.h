#pragma once
// The program's main window: built from "XML_MAIN", owner of the worker thread slots and their
// stop events. UI thread; the workers reach it only through messages.

#include "device/HidInterfaceRecord.h"
#include "platform/os/Thread.h"
#include "platform/ui/WindowImplBase.h"
#include "shell/CMainPage.h"
#include "device/CLumoraUSBDevice.h"

#include <array>
#include <string>
#include <vector>

class CButtonUI;

// Set in InitWindow; the workers send and post to it.
extern HWND MainWindowHandle;
extern int ScreenWidth;
extern int ScreenHeight;

class CMainWnd : public WindowImplBase {
public:
  static constexpr int kWorkerSlots = 20;
  static constexpr int kDeviceCaptureSlot = 0;
  static constexpr int kUpdateCheckSlot = 2;
  static constexpr int kLightSyncSlot = 8;
  static constexpr DWORD kWorkerStopWaitMs = 1000;
  static constexpr UINT kDpiTimerId = 1011;
  static constexpr UINT kDpiTimerMs = 100;

  CMainWnd();
  ~CMainWnd() override;

  void InitWindow() override;
  void Notify(TNotifyUI& msg) override;
  void HandleWindowInit();

  void ShowAndActivate();
  void ApplyWindowDpi();
  // Cooperative: sets every stop event and waits for each thread while handling sent messages;
  // a thread that does not end in time is reported and left detached, never killed.
  void StopWorkerThreads();
  // Starts proc in an empty slot with that slot's parameter; false when the slot is taken, out
  // of range, has no stop event yet, or the thread does not start.
  bool StartWorkerThread(int slot, BEGINTHREADEX_PROC proc);

  static std::wstring GetDefaultDataPath();
  static std::wstring GetUserDataPath();
  // DPI for a monitor of that size: 144 past 1500 x 960, else 96.
  static int DpiForMonitor(int width, int height);

  bool IsInitDone() const { return m_initDone; }
  int Dpi() const { return m_dpi; }
  int LanguageIndex() const { return m_languageIndex; }
  HANDLE StopEvent(int slot) const;
  HANDLE WorkerThread(int slot) const;
  const std::vector<HidInterfaceRecord>& InterfaceRows() const { return m_interfaceRows; }
  int WindowInitCount() const { return m_windowInitCount; }

protected:
  CDuiString GetSkinFile() override { return L"XML_MAIN"; }
  LPCTSTR GetWindowClassName() const override { return L"MainWnd"; }
  UINT GetClassStyle() const override { return CS_DBLCLKS; }
  void OnClick(TNotifyUI& msg) override;
  LRESULT OnDestroy(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
  LRESULT OnGetMinMaxInfo(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
  LRESULT OnLButtonDown(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
  LRESULT OnLButtonUp(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
  LRESULT OnMouseMove(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
  LRESULT OnTimer(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;

private:
  void FindTitleButtons();
  void CreateStopEvents();
  void StopWorkerThread(int slot);

  int m_languageIndex = -1;
  std::array<HANDLE, kWorkerSlots> m_stopEvents{};
  std::array<HANDLE, kWorkerSlots> m_workerThreads{};
  std::array<WorkerThreadParam, kWorkerSlots> m_workerParams{};
  int m_lightControlEnabled = 1;
  CControlUI* m_closeBtn = nullptr;
  CControlUI* m_maxBtn = nullptr;
  CControlUI* m_restoreBtn = nullptr;
  CControlUI* m_minBtn = nullptr;
  CControlUI* m_skinBtn = nullptr;
  CControlUI* m_gameModeBtn = nullptr;
  CControlUI* m_cloudBtn = nullptr;
  CControlUI* m_smartEyesBtn = nullptr;
  CControlUI* m_setBtn = nullptr;
  bool m_initDone = false;
  CMainPage m_mainPage{&m_PaintManager};
  int m_windowInitCount = 0;
  std::vector<HidInterfaceRecord> m_interfaceRows;
  int m_dpi = 96;
};
