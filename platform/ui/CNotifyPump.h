#pragma once
// Notification maps: per class, a static table of (type, sender name, signature, handler)
// entries ended by an end entry, linked to the base class's table. Dispatch walks the class's
// own table, then the base tables, and calls only the first entry that matches. Virtual windows
// route a control's notifications to the pump registered under the control's virtual window.

#include "platform/ui/CDuiString.h"
#include "platform/ui/UIEvents.h"

#include <map>
#include <string>

class CNotifyPump;

// Calls the entry's member function on the pump's own class; a plain function, so no member
// pointer has to travel between the bases of a window class.
using DUI_PMSG = void (*)(CNotifyPump* pump, TNotifyUI& msg);

// Handler forms: a member taking the notification record; 0 ends a table.
inline constexpr UINT DuiSig_end = 0;
inline constexpr UINT DuiSig_vn = 2;

struct DUI_MSGMAP_ENTRY {
  const wchar_t* sMsgType;
  const wchar_t* sCtrlName;
  UINT nSig;
  DUI_PMSG pfn;
};

struct DUI_MSGMAP {
  const DUI_MSGMAP* (*pfnGetBaseMap)();
  const DUI_MSGMAP_ENTRY* lpEntries;
};

class CNotifyPump {
public:
  virtual ~CNotifyPump() = default;

  bool AddVirtualWnd(CDuiString name, CNotifyPump* pump);
  bool RemoveVirtualWnd(CDuiString name);
  // Routes to the virtual window's pump when the notification names one, else to the own maps.
  void NotifyPump(TNotifyUI& msg);
  // Runs the first matching entry of the class's maps; false when none matched.
  bool LoopDispatch(TNotifyUI& msg);

  static const DUI_MSGMAP* GetThisMessageMap();
  virtual const DUI_MSGMAP* GetMessageMap() const;

private:
  std::map<std::wstring, CNotifyPump*> m_virtualWnds;
};

// Declares a class's map; use once inside the class body.
#define DUI_DECLARE_MESSAGE_MAP()                 \
 public:                                          \
  static const DUI_MSGMAP* GetThisMessageMap();   \
  const DUI_MSGMAP* GetMessageMap() const override;

// theClass's map, linked to baseClass's.
#define DUI_BEGIN_MESSAGE_MAP(theClass, baseClass)                                           \
  const DUI_MSGMAP* theClass::GetMessageMap() const { return theClass::GetThisMessageMap(); } \
  const DUI_MSGMAP* theClass::GetThisMessageMap() {                                          \
    using ThisClass = theClass;                                                              \
    static const DUI_MSGMAP* (*const base)() = &baseClass::GetThisMessageMap;               \
    static const DUI_MSGMAP_ENTRY entries[] = {
#define DUI_ON_MSGTYPE(msgtype, memberFxn) DUI_ON_MSGTYPE_CTRNAME(msgtype, L"", memberFxn)
#define DUI_ON_MSGTYPE_CTRNAME(msgtype, ctrname, memberFxn)                                                \
  {msgtype, ctrname, DuiSig_vn,                                                                          \
   [](CNotifyPump* pump, TNotifyUI& msg) { static_cast<ThisClass*>(pump)->memberFxn(msg); }},
#define DUI_END_MESSAGE_MAP()                          \
  { nullptr, nullptr, DuiSig_end, nullptr }            \
  }                                                    \
  ;                                                    \
  static const DUI_MSGMAP map = {base, &entries[0]};   \
  return &map;                                         \
  }
