// The notification maps of the message box, the colour dialog and the about box: which types
// each names, in order, and that any other type reaches none of their handlers.

#include "shell/CAboutWnd.h"
#include "shell/CDpiColorSetWnd.h"
#include "shell/CMsgWnd.h"

#include "platform/ui/CButtonUI.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Walks the entry array up to its DuiSig_end terminator, so a map without that last entry would be
// read past its end. The checks inside the loop are EXPECTs: a wrong signature or a named sender
// is reported, yet the list of types is still returned whole for the caller to compare.
std::vector<std::wstring> TypesOf(const DUI_MSGMAP* map) {
  std::vector<std::wstring> types;
  for (const DUI_MSGMAP_ENTRY* entry = map->lpEntries; entry->nSig != DuiSig_end; ++entry) {
    EXPECT_EQ(DuiSig_vn, entry->nSig);
    EXPECT_STREQ(L"", entry->sCtrlName) << "every entry accepts any sender";
    types.emplace_back(entry->sMsgType);
  }
  return types;
}

TEST(SmallWindowMessageMaps, EachWindowNamesItsTypesInOrderOverTheWindowBase) {
  struct Case {
    const char* name;
    const DUI_MSGMAP* map;
    std::vector<std::wstring> types;
  };
  const Case cases[] = {
      {"message box", CMsgWnd::GetThisMessageMap(), {L"click"}},
      {"about box", CAboutWnd::GetThisMessageMap(), {L"click", L"itemselect", L"selectchanged"}},
      {"colour dialog", CDpiColorSetWnd::GetThisMessageMap(),
       {L"click", L"itemselect", L"selectchanged", L"windowinit", L"setfocus", L"valuechanged", L"movevaluechanged",
        L"killfocus"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.types, TypesOf(c.map));
    // A null base pointer ends the test here, because the next line calls through it.
    ASSERT_NE(nullptr, c.map->pfnGetBaseMap);
    EXPECT_EQ(WindowImplBase::GetThisMessageMap(), c.map->pfnGetBaseMap());
  }
}

TEST(SmallWindowMessageMaps, TheColourDialogTakesItsQuietTypesAndNoOther) {
  CDpiColorSetWnd dialog;  // never created: its handlers run without a window
  CButtonUI sender;
  sender.SetName(L"DPI_edit_2");
  for (const wchar_t* type : {L"windowinit", L"setfocus", L"killfocus", L"valuechanged", L"movevaluechanged", L"itemselect"}) {
    SCOPED_TRACE(std::string(type, type + std::wcslen(type)));
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = &sender;
    // True means that the map took the type. The stage and colour still at their defaults then
    // show that its handler changed neither for this sender.
    EXPECT_TRUE(dialog.LoopDispatch(msg));
    EXPECT_EQ(0, dialog.GetSelectedStage());
    EXPECT_EQ(CDpiColorSetWnd::kDefaultColor, dialog.GetSelectedColor());
  }
  // "textchanged" is in none of the lists above, so both windows must return false.
  TNotifyUI other;
  other.sType = L"textchanged";
  other.pSender = &sender;
  EXPECT_FALSE(dialog.LoopDispatch(other));
  CMsgWnd* box = new CMsgWnd();
  EXPECT_FALSE(box->LoopDispatch(other));
  delete box;
}

}  // namespace
