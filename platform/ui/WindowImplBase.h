#pragma once
// The base of the program's skinned windows: builds the skin file into the window's paint
// manager when the window is created, routes messages (own handlers, then HandleCustomMessage,
// then the toolkit, then the default procedure) and notifications (Notify, then the class's
// notification maps). UI thread of the window.

#include "platform/ui/CControlUI.h"
#include "platform/ui/CNotifyPump.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CWindowWnd.h"
#include "platform/ui/IDialogBuilderCallback.h"
#include "platform/ui/UIEvents.h"

class WindowImplBase : public CWindowWnd,
                       public CNotifyPump,
                       public INotifyUI,
                       public IMessageFilterUI,
                       public IDialogBuilderCallback,
                       public IQueryControlText {
public:
  WindowImplBase();
  ~WindowImplBase() override;

  // Runs once the skin is built, inside Create.
  virtual void InitWindow() {}
  void OnFinalMessage(HWND hwnd) override;
  void Notify(TNotifyUI& msg) override;
  DUI_DECLARE_MESSAGE_MAP()
  // The title buttons: "closebtn" closes, "minbtn", "maxbtn" and "restorebtn" size the window.
  virtual void OnClick(TNotifyUI& msg);

  CControlUI* CreateControl(LPCTSTR) override { return nullptr; }
  LPCTSTR QueryControlText(LPCTSTR, LPCTSTR) override { return nullptr; }
  // Return and Escape pressed in the window go to ResponseDefaultKeyEvent.
  LRESULT MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  virtual LRESULT ResponseDefaultKeyEvent(WPARAM wParam);

  CPaintManagerUI& GetPaintManager() { return m_PaintManager; }

protected:
  virtual CDuiString GetSkinFile() = 0;
  virtual CDuiString GetSkinFolder() { return {}; }
  LPCTSTR GetWindowClassName() const override = 0;
  UINT GetClassStyle() const override { return CS_DBLCLKS; }

  virtual LRESULT OnCreate(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
  virtual LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL& handled);
  virtual LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled);
  virtual LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL& handled);
  virtual LRESULT OnGetMinMaxInfo(UINT, WPARAM, LPARAM, BOOL& handled);
  virtual LRESULT OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
  virtual LRESULT OnKeyDown(UINT, WPARAM, LPARAM, BOOL& handled);
  virtual LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL& handled);
  virtual LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL& handled);
  virtual LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL& handled);
  virtual LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL& handled);
  // Every message the own handlers left unhandled.
  virtual LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

  CPaintManagerUI m_PaintManager;
};
