/*
 * Delivers a notification to a handler found in static per-class tables. NotifyPump first hands
 * the message to the pump registered for its virtual window, which may route it again, and
 * otherwise LoopDispatch searches this object's tables from the derived class towards the base.
 * Registered pumps are held as raw pointers, so they must be removed before they die.
 */
#include "platform/ui/CNotifyPump.h"

#include "platform/ui/CControlUI.h"

#include <cwchar>

namespace {
const DUI_MSGMAP_ENTRY kEmpty[] = {{nullptr, nullptr, DuiSig_end, nullptr}};
const DUI_MSGMAP kRootMap = {nullptr, &kEmpty[0]};
}  // namespace

const DUI_MSGMAP* CNotifyPump::GetThisMessageMap() { return &kRootMap; }
const DUI_MSGMAP* CNotifyPump::GetMessageMap() const { return GetThisMessageMap(); }

bool CNotifyPump::AddVirtualWnd(CDuiString name, CNotifyPump* pump) {
  if (name.IsEmpty() || !pump || m_virtualWnds.count(name.Str()) != 0) return false;
  m_virtualWnds[name.Str()] = pump;
  return true;
}

bool CNotifyPump::RemoveVirtualWnd(CDuiString name) { return m_virtualWnds.erase(name.Str()) != 0; }

void CNotifyPump::NotifyPump(TNotifyUI& msg) {
  if (!msg.sVirtualWnd.IsEmpty()) {
    auto it = m_virtualWnds.find(msg.sVirtualWnd.Str());
    // A pump registered under a name of its own handles the message here; forwarding to itself
    // would recurse without end.
    if (it != m_virtualWnds.end() && it->second != this) {
      it->second->NotifyPump(msg);
      return;
    }
  }
  LoopDispatch(msg);
}

bool CNotifyPump::LoopDispatch(TNotifyUI& msg) {
  const CDuiString sender = msg.pSender ? msg.pSender->GetName() : CDuiString();
  // Bounded walk: a map that links to itself must not hang the window.
  int hops = 0;
  for (const DUI_MSGMAP* map = GetMessageMap(); map && hops < 64; ++hops) {
    for (const DUI_MSGMAP_ENTRY* e = map->lpEntries; e && e->nSig != DuiSig_end; ++e) {
      if (!e->sMsgType || msg.sType != e->sMsgType) continue;
      // An empty control name in the entry accepts every sender.
      if (e->sCtrlName && *e->sCtrlName && sender != e->sCtrlName) continue;
      if (e->nSig == DuiSig_vn && e->pfn) {
        e->pfn(this, msg);
        return true;
      }
    }
    map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr;
  }
  return false;
}
