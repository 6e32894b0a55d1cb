#pragma once
// The macro editor of the keyboard's and the mouse's page ("MacroControlItem"): the macro list
// kept in "macro.config", the events of the selected macro kept in its ".mac" file, recording
// from the hooks and manual insertion of mouse events. UI thread.

#include "device/CJsonFile.h"
#include "platform/ui/CHorizontalLayoutUI.h"

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CEditUI;
class CListUI;
class CListExUI;
class CListContainerElementUI;
struct MouseEventRow;

class CMacroControlUI : public CHorizontalLayoutUI {
public:
  static constexpr int kMaxMacros = 50;
  // More rows than a list shows sensibly; the rest stay in the file.
  static constexpr int kMaxListedMacros = 255;
  static constexpr int kMaxRecordedRows = 2000;
  // An event file past this is kept beside itself; the first events are still shown.
  static constexpr Json::ArrayIndex kMaxFileEvents = 10000;
  static constexpr UINT kTimerMacroScroll = 4101;
  static constexpr UINT kScrollDelayMs = 50;
  static constexpr int kRowHeight = 30;
  static constexpr std::uint32_t kMaxDelay = 65535;

  CMacroControlUI();
  ~CMacroControlUI() override;

  static CControlUI* CreateControl();
  LPCTSTR GetClass() const override;  // "MacroControl"
  LPVOID GetInterface(LPCTSTR name) override;
  void DoEvent(TEventUI& event) override;

  // How a list operation ended. NotWritten: "macro.config" or the new event file could not be
  // written, and nothing changed (rows, files, selection).
  enum class ListResult { Done, Refused, NotWritten };

  // The macro list.
  void SetMacroDir(const CDuiString& folder);
  CDuiString GetMacroDir() const { return m_MacroDir; }
  void LoadMacroList();
  // LoadMacroList and AddMacro without their file, for checks that feed bytes: the rows from a
  // document as the file held it; the list document a change starts from, given the file's text
  // (or the error reading it gave), keepCopy set when that text must be kept beside the file
  // first; and an add that reads and writes the list through the two calls given.
  void LoadMacroListDocument(const Json::Value& doc);
  Json::Value MacroConfigToWrite(const corvane::Result<std::string>& text, bool& keepCopy);
  CDuiString AddMacroWith(const std::function<Json::Value()>& readList,
                          const std::function<bool(const Json::Value&)>& writeList, ListResult* result = nullptr);
  std::vector<CDuiString> GetMacroNames() const { return m_MacroNames; }
  int GetSelectedMacro();
  // Each changes the rows only once its file is written; result (when given) says how it ended.
  CDuiString AddMacro(ListResult* result = nullptr);
  // A file that cannot be written gives index -1 and an empty name.
  CDuiString RenameMacro(int& index, ListResult* result = nullptr);
  // The list entry goes first; the event file after it. -1 when nothing was deleted.
  int DeleteMacro(ListResult* result = nullptr);
  CDuiString ImportMacroFile(const CDuiString& source, ListResult* result = nullptr);
  void ExportMacro(const CDuiString& target);

  // The events of the selected macro.
  void LoadSelectedMacro();
  void ReloadSelectedMacro();
  bool LoadMacroEvents(const CDuiString& path);
  void SaveSelectedMacroFile();
  void SaveMacroToGuidFile();
  void WriteMacroFile(const CDuiString& path);
  // LoadMacroEvents and WriteMacroFile without their file, for checks that feed bytes: the rows
  // from text as the file at path held it (or the error reading it gave), the document a save of
  // the selected macro writes (null when there is none), and whether the file at path must be
  // kept beside itself before that save.
  bool LoadMacroEventsText(const CDuiString& path, const corvane::Result<std::string>& text);
  Json::Value MacroFileDocument();
  static bool IsKeptBeforeSave(const CDuiString& path);
  void MoveEventToTop();
  void MoveEventToBottom();
  void MoveEventUp();
  void MoveEventDown();
  void DeleteEvent();
  void DeleteAllEvents();
  void OnTimer(UINT id);

  // Recording; the hook messages' wParam and lParam come unchanged.
  void StartRecord(int mode);
  void StopRecord();
  void SetEditingEnabled(bool enable);
  bool IsTimeCheckSelected();
  void OnFixedTimeChanged();
  void RecordKeyAppend(WPARAM message, LPARAM event);
  void RecordKeyInsertBefore(WPARAM message, LPARAM event);
  void RecordKeyInsertAfter(WPARAM message, LPARAM event);
  void ReplaceSelectedKey(WPARAM message, LPARAM event);
  void RecordMouseAppend(WPARAM message, LPARAM event);
  void RecordMouseInsertBefore(WPARAM message, LPARAM event);
  void RecordMouseInsertAfter(WPARAM message, LPARAM event);
  void ReplaceSelectedMouse(WPARAM message, LPARAM event);

  // Manual insertion.
  void InsertMouseAction(UINT message, int parameter);
  void InsertLeftDown() { InsertMouseAction(0x201, 0); }
  void InsertLeftUp() { InsertMouseAction(0x202, 0); }
  void InsertRightDown() { InsertMouseAction(0x204, 0); }
  void InsertRightUp() { InsertMouseAction(0x205, 0); }
  void InsertMiddleDown() { InsertMouseAction(0x207, 0); }
  void InsertMiddleUp() { InsertMouseAction(0x208, 0); }
  void InsertSideADown() { InsertMouseAction(0x20B, 0); }
  void InsertSideAUp() { InsertMouseAction(0x20C, 0); }
  void InsertSideBDown() { InsertMouseAction(0x20B, 1); }
  void InsertSideBUp() { InsertMouseAction(0x20C, 1); }
  void InsertMoveX(int left) { InsertMouseAction(0x200, left != 0 ? 0 : 1); }
  void InsertMoveY(int up) { InsertMouseAction(0x200, up != 0 ? 2 : 3); }

  // The recording operations' remembered inputs last for the program's life; tests start afresh.
  static void ForgetRememberedInputsForTesting();

  std::int32_t RecordTimeMode() const { return m_MacroRedioTime; }
  std::uint32_t FixedTime() const { return m_MacroFixedTime; }

  // The row's event as stored text, and the delay shown for a "Delay" value.
  static std::string EventText(const Json::Value& event);
  static std::uint32_t ShownDelay(const Json::Value& delay);

private:
  enum class Position { Append, Before, After };
  struct RecordedEvent {
    bool down = false;
    int button = 0;
    int type = 0;
    const wchar_t* nameId = nullptr;
    const wchar_t* labelStyle = nullptr;
  };

  CListExUI* NameList();
  CListUI* ActionList();
  CControlUI* Sub(const wchar_t* name);
  CDuiString SelectedGuid();
  std::wstring GuidPath(const CDuiString& guid) const;
  Json::Value ReadMacroConfig();
  bool WriteMacroConfig(const Json::Value& doc);
  // The smallest "macro_<k>" no row bears, without regard to case.
  CDuiString FreeMacroName();
  // Lists a new macro of that name and Guid at the end and selects it; false, changing nothing,
  // when "macro.config" cannot be written.
  bool AppendMacro(const CDuiString& name, const std::string& guid);
  // The same through the two calls that read and write the list.
  bool AppendMacro(const CDuiString& name, const std::string& guid, const std::function<Json::Value()>& readList,
                   const std::function<bool(const Json::Value&)>& writeList);
  Json::Value RebuiltMacroConfig();
  std::string NewGuid();

  CListContainerElementUI* MakeRow();
  void FillRow(CListContainerElementUI& row, const Json::Value& event);
  static void SetRowDelay(CListContainerElementUI& row, const CDuiString& text);
  static bool ParseRowEvent(CControlUI& row, Json::Value& event);
  static void StoreRowEvent(CControlUI& row, const Json::Value& event);
  void MoveSelected(int target, bool toEnd);

  bool KeyEventOf(WPARAM message, LPARAM event, std::uint32_t remembered[2], RecordedEvent& out);
  bool MouseEventOf(WPARAM message, LPARAM event, std::uint32_t& remembered, RecordedEvent& out);
  std::uint32_t MeasureDelay();
  void InsertRecorded(const RecordedEvent& event, Position position);
  void ReplaceSelected(const RecordedEvent& event);

  std::int32_t m_MacroRedioTime = 1;
  std::int32_t m_MacroRecorded = 1;  // set: the first recording fills the row before it too
  std::uint32_t m_MacroFixedTime = 50;
  std::uint32_t m_MacroLastTick = 0;
  CDuiString m_MacroDir;
  CJsonFile m_MacroJson;
  // Found once: the editor's own lists live as long as it does, and a search by name walks
  // every event row.
  CListExUI* m_nameList = nullptr;
  CListUI* m_actionList = nullptr;
  std::vector<CDuiString> m_MacroNames;
};
