/*
 * Shows one update entry as a list row whose look follows a state number. SetUpdateState looks the
 * number up in kLooks and passes the text, marks, check and colours on to small setters, which
 * find their sub-control by name and skip it when absent. The name is the text of the check
 * option, so name, tick and name colours go through Check. Found controls are cached as pointers
 * and must live as long as the row uses them.
 */
#include "editors/CUpdateInfoListItemUI.h"

#include "platform/ui/COptionUI.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/render/CRenderEngine.h"

#include <cwchar>
#include <new>

namespace {

struct StateLook {
  const wchar_t* textId;
  bool busy;
  bool done;
  bool checkEnabled;
  DWORD normal;
  DWORD selected;
  DWORD disabled;
};

constexpr DWORD kWhite = 0xFFFFFFFF;
constexpr DWORD kGrey = 0xFF666666;
constexpr DWORD kBlue = 0xFF0099FF;
constexpr DWORD kDeepBlue = 0xFF0078C8;

// The row index is the state number, so a row put in the middle renumbers those after it. States 4
// and 6 show progress, 5 shows the done mark, and 1, 2 and 8 enable the check.
constexpr StateLook kLooks[] = {
    {L"LessUpdateText", false, false, false, kWhite, kWhite, kGrey},
    {L"NeedUpdateText", false, false, true, kBlue, kBlue, kDeepBlue},
    {L"NeedUpdateText", false, false, true, kBlue, kBlue, kDeepBlue},
    {L"DownloadWaitText", false, false, false, kBlue, kBlue, kDeepBlue},
    {L"DownloadIngText", true, false, false, kBlue, kBlue, kDeepBlue},
    {L"DownloadOkText", false, true, false, kBlue, kBlue, kDeepBlue},
    {L"UpdateIngText", true, false, false, kBlue, kBlue, kDeepBlue},
    {L"UpdateOkText", false, false, false, kWhite, kWhite, kGrey},
    {L"UpdateFailText", false, false, true, kBlue, kBlue, kDeepBlue},
};

}  // namespace

CControlUI* CUpdateInfoListItemUI::CreateControl() { return new (std::nothrow) CUpdateInfoListItemUI(); }

LPCTSTR CUpdateInfoListItemUI::GetClass() const { return L"UpdateInfoListItemUI"; }

LPVOID CUpdateInfoListItemUI::GetInterface(LPCTSTR name) { return CListContainerElementUI::GetInterface(name); }

bool CUpdateInfoListItemUI::Activate() {
  // Calls CControlUI directly, so the activation of CListContainerElementUI does not run and this
  // row sends the item notice itself.
  if (!CControlUI::Activate()) return false;
  if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMACTIVATE);
  return true;
}

void CUpdateInfoListItemUI::DoEvent(TEventUI& event) {
  // Enter, leave and context menu end here and do not reach the base class, so the hot flag and
  // the menu notice are this row's own work.
  switch (event.Type) {
    case UIEVENT_MOUSEENTER:
      if (IsEnabled()) {
        m_row.hot = true;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSELEAVE:
      // Not tied to IsEnabled, so a row disabled under the mouse still loses its highlight.
      if (m_row.hot) {
        m_row.hot = false;
        Invalidate();
      }
      return;
    case UIEVENT_CONTEXTMENU:
      if (IsContextMenuUsed() && m_pManager != nullptr)
        m_pManager->SendNotify(this, DUI_MSGTYPE_MENU, event.wParam, event.lParam);
      return;
    default:
      CListContainerElementUI::DoEvent(event);
  }
}

void CUpdateInfoListItemUI::DrawItemBk(HDC hDC, const RECT& rcItem) {
  CListContainerElementUI::DrawItemBk(hDC, rcItem);
  const ListItemColors* colors = m_row.owner != nullptr ? &m_row.owner->GetItemColors() : nullptr;
  // A ticked row gets no hot colour, and a colour of 0 stands for none. The base background is
  // drawn first so that it cannot cover this.
  if (!IsChecked() && m_row.hot && colors != nullptr && colors->hotBkColor != 0)
    CRenderEngine::DrawRect(hDC, m_rcItem, 1, colors->hotBkColor);
}

void CUpdateInfoListItemUI::SetUpdateState(int state) {
  // Repeating the state does nothing, which keeps the shown progress: the steps below would reset
  // it to 0.
  if (state == GetUpdateState()) return;
  // A number outside the table, such as 9, is stored but leaves the look of the former state.
  m_state.store(state, std::memory_order_release);
  if (state < 0 || state >= static_cast<int>(std::size(kLooks))) return;
  const StateLook& look = kLooks[state];
  SetStatusText(look.textId);
  ShowProgress(look.busy);
  ShowStatusOk(look.done);
  EnableCheck(look.checkEnabled);
  SetNameTextColor(look.normal);
  SetNameSelectedTextColor(look.selected);
  SetNameDisabledTextColor(look.disabled);
}

COptionUI* CUpdateInfoListItemUI::Check() {
  CControlUI* control = Sub(m_check, L"check_name_select");
  // Null means that the control is missing or is not an option.
  return control != nullptr ? static_cast<COptionUI*>(control->GetInterface(L"Option")) : nullptr;
}

CControlUI* CUpdateInfoListItemUI::Sub(CControlUI*& cache, LPCTSTR name) {
  if (cache == nullptr) cache = CPaintManagerUI::FindSubControlByName(this, name);
  return cache;
}

void CUpdateInfoListItemUI::SetItemName(LPCTSTR text) {
  if (COptionUI* check = Check()) check->SetText(text);
}

void CUpdateInfoListItemUI::SetOldRev(LPCTSTR text) {
  if (CControlUI* label = Sub(m_oldRev, L"OldRev")) label->SetText(text);
}

void CUpdateInfoListItemUI::SetUpdateRev(LPCTSTR text) {
  CControlUI* label = Sub(m_updateRev, L"updateRev");
  if (label == nullptr) return;
  // A null or empty revision hides the label instead of leaving a blank one.
  label->SetVisible(text != nullptr && *text != L'\0');
  label->SetText(text);
}

CDuiString CUpdateInfoListItemUI::GetUpdateRev() {
  CControlUI* label = Sub(m_updateRev, L"updateRev");
  return label != nullptr ? label->GetText() : CDuiString();
}

void CUpdateInfoListItemUI::SetStatusText(LPCTSTR id) {
  if (CControlUI* label = Sub(m_statusText, L"update_status_text")) label->SetText(id);
}

void CUpdateInfoListItemUI::ShowProgress(bool show) {
  if (CControlUI* busy = Sub(m_statusIng, L"update_status_ing")) busy->SetVisible(show);
  if (CControlUI* value = Sub(m_progressValue, L"update_progress_value")) value->SetVisible(show);
  // Runs for showing and hiding alike, so a state change restarts at 0% and SetProgress belongs
  // after SetUpdateState.
  SetProgress(0);
}

void CUpdateInfoListItemUI::ShowStatusOk(bool show) {
  if (CControlUI* done = Sub(m_statusOk, L"update_status_ok")) done->SetVisible(show);
}

void CUpdateInfoListItemUI::SetProgress(int value) {
  m_progress = value;
  wchar_t text[32];
  // The longest int takes 11 characters; with the percent sign and the terminator that is 13 of
  // the 32.
  std::swprintf(text, 32, L"%d%ls", value, L"%");
  if (CControlUI* label = Sub(m_progressValue, L"update_progress_value")) label->SetText(text);
}

bool CUpdateInfoListItemUI::IsChecked() {
  COptionUI* check = Check();
  return check != nullptr && check->IsSelected();
}

void CUpdateInfoListItemUI::SetChecked(bool checked) {
  COptionUI* check = Check();
  if (check == nullptr) return;
  // Stored before the option changes, so code that runs on the change finds the new tick; without
  // the option nothing is stored.
  m_tick.store(checked, std::memory_order_release);
  check->Selected(checked, true);
}

void CUpdateInfoListItemUI::EnableCheck(bool enable) {
  if (COptionUI* check = Check()) check->SetEnabled(enable);
}

bool CUpdateInfoListItemUI::IsCheckEnabled() {
  COptionUI* check = Check();
  // A missing option counts as not enabled, just as IsChecked then reports false.
  return check != nullptr && check->IsEnabled();
}

void CUpdateInfoListItemUI::SetNameTextColor(DWORD color) {
  if (COptionUI* check = Check()) check->SetTextColor(color);
}

void CUpdateInfoListItemUI::SetNameSelectedTextColor(DWORD color) {
  if (COptionUI* check = Check()) check->SetSelectedTextColor(color);
}

void CUpdateInfoListItemUI::SetNameDisabledTextColor(DWORD color) {
  if (COptionUI* check = Check()) check->SetDisabledTextColor(color);
}
