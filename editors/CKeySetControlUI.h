/*
 * Declares an editor that turns a two-parameter key record into combo selections and edit texts,
 * and turns them back into a record. The page calls InitControls first, then sets the device kind
 * and macro names, then hands over the records with SetKeyRecords, which also shows them.
 * BuildKeyRecord reads the chosen function and its fields, starting from the current record, so a
 * value that no field supplies carries over. The accessors take item indexes and texts, while
 * function ids are a separate numbering reached through GetFunctionId and FindFunctionIndex.
 */
#pragma once
// The editor of one key or button assignment: shows a key's current record in its function
// combo and fields and builds the edited record back. Holds only the two records of the key
// being edited; talks to no device and no file. UI thread.

#include "device/ProfileRecords.h"
#include "platform/ui/CHorizontalLayoutUI.h"

#include <string>
#include <vector>

// Only pointers to these are held here, so users of this header do not need the full control
// types.
class CComboUI;
class CEditUI;
class CTabLayoutUI;

class CKeySetControlUI : public CHorizontalLayoutUI {
public:
  // The options are numbered 0 to 4: 0 stands for no modifier and 1 to 4 become the bits 1, 2, 4
  // and 8 of the record's first parameter.
  static constexpr int kModifierOptions = 5;
  // The index in the macro end combo that means a repeated macro; with it the second parameter is
  // the cycle count instead of the combo index.
  static constexpr int kRepeatPlayMode = 4;
  static constexpr int kMacroRowHeight = 30;

  CKeySetControlUI() = default;
  // The cached child pointers are not deleted here.
  ~CKeySetControlUI() override;
  static CControlUI* CreateControl();

  LPCTSTR GetClass() const override;  // "CKeySetControlUI"
  LPVOID GetInterface(LPCTSTR name) override;

  // Set-up by the device's page builder.
  void InitControls();
  void SetDeviceKind(int kind);
  int GetDeviceKind() const { return deviceKind; }
  void ShowKeySetLayout(bool show);
  void SetHostWindow(HWND window) { hostWindow = window; }
  HWND GetHostWindow() const { return hostWindow; }
  // Macro names must be listed in the order of the macro numbers, since a record refers to a macro
  // by its row.
  void SetMacroNames(std::vector<std::wstring> names);
  void AddMacroName(const std::wstring& name);
  void RemoveMacroName(int row);
  void RenameMacroName(int row, const std::wstring& name);

  // Records.
  void SetKeyRecords(KeyAssignment records);
  // Replaces the record without touching the fields; call ShowCurrentRecord to display it.
  void SetCurrentRecord(KeyAction record) { currentRecord = record; }
  KeyAction GetCurrentRecord() const { return currentRecord; }
  KeyAction GetDefaultRecord() const { return defaultRecord; }
  void ShowDefaultRecord();
  void ShowCurrentRecord();
  void ShowKeyRecord(KeyAction record);
  // Also stores the result as the current record, so a second build starts from the first one's
  // result. The default record is returned unchanged.
  KeyAssignment BuildKeyRecord();

  // Function selection and layout.
  int GetFunctionComboIndex();
  // Takes a row index, not a function id; convert an id with FindFunctionIndex first.
  void SelectFunctionComboItem(int index);
  int GetFunctionId(int index);
  int FindFunctionIndex(int functionId);
  void SelectFunctionTab(int functionId);
  void ShowFunctionCombos(bool main, bool alternate);
  void SelectFunction(int index);
  int GetFunctionIndex();
  void EnableSaveButtons(bool enable);
  void ShowMacroCycle(bool show);

  // Modifier options and the key name.
  void SelectComboCheck(int n);
  // Returns the lowest selected option, or -1 when none is selected.
  int GetComboCheck();
  void SetKeyboardText(const wchar_t* textId);
  // What matters to a build is whether this text is empty: the key's usage comes from the current
  // record, not from the name.
  std::wstring GetKeyboardText();

  // Field accessors: a combo's Select takes an item index without notification, its Get
  // returns the selected index (-1 for none); an edit's Set and Get take and give its text.
  void SelectMouseKeyItem(int index) { SelectSilently(mouseKeyCombo, index); }
  int GetMouseKeyIndex() const { return SelectedIndex(mouseKeyCombo); }
  void SelectSwingItem(int index) { SelectSilently(swingCombo, index); }
  int GetSwingIndex() const { return SelectedIndex(swingCombo); }
  // The count must fit in seven bits, because the top bit of its byte holds the direction.
  void SetSwingCountText(const std::wstring& text) { SetEditText(swingCountEdit, text); }
  std::wstring GetSwingCountText() const { return EditText(swingCountEdit); }
  // Delay and speed share one byte, so each keeps only its low four bits, 0 to 15.
  void SetSwingDelayText(const std::wstring& text) { SetEditText(swingDelayEdit, text); }
  std::wstring GetSwingDelayText() const { return EditText(swingDelayEdit); }
  void SetSwingSpeedText(const std::wstring& text) { SetEditText(swingSpeedEdit, text); }
  std::wstring GetSwingSpeedText() const { return EditText(swingSpeedEdit); }
  void SelectWheelItem(int index) { SelectSilently(wheelCombo, index); }
  int GetWheelIndex() const { return SelectedIndex(wheelCombo); }
  void SetWheelCountText(const std::wstring& text) { SetEditText(wheelCountEdit, text); }
  std::wstring GetWheelCountText() const { return EditText(wheelCountEdit); }
  void SetWheelDelayText(const std::wstring& text) { SetEditText(wheelDelayEdit, text); }
  std::wstring GetWheelDelayText() const { return EditText(wheelDelayEdit); }
  void SetWheelSpeedText(const std::wstring& text) { SetEditText(wheelSpeedEdit, text); }
  std::wstring GetWheelSpeedText() const { return EditText(wheelSpeedEdit); }
  void SelectDpiItem(int index) { SelectSilently(dpiCombo, index); }
  int GetDpiIndex() const { return SelectedIndex(dpiCombo); }
  // Interval and count take a byte each; a larger number keeps its low eight bits, so 300 is
  // stored as 44.
  void SetFireIntervalText(const std::wstring& text) { SetEditText(fireIntervalEdit, text); }
  std::wstring GetFireIntervalText() const { return EditText(fireIntervalEdit); }
  void SetFireCountText(const std::wstring& text) { SetEditText(fireCountEdit, text); }
  std::wstring GetFireCountText() const { return EditText(fireCountEdit); }
  void SelectMediaItem(int index) { SelectSilently(mediaCombo, index); }
  int GetMediaIndex() const { return SelectedIndex(mediaCombo); }
  void SelectSystemItem(int index) { SelectSilently(systemCombo, index); }
  int GetSystemIndex() const { return SelectedIndex(systemCombo); }
  // The index is the macro number stored in the record; -1 shows that the record's macro is not in
  // the list.
  void SelectMacroItem(int index) { SelectSilently(macroCombo, index); }
  int GetMacroIndex() const { return SelectedIndex(macroCombo); }
  int GetMacroCount() const;
  void SelectMacroOverItem(int index) { SelectSilently(macroOverCombo, index); }
  int GetMacroOverIndex() const { return SelectedIndex(macroOverCombo); }
  void SetMacroCycleText(const std::wstring& text) { SetEditText(macroCycleEdit, text); }
  std::wstring GetMacroCycleText() const { return EditText(macroCycleEdit); }
  void SelectGunKeyItem(int index) { SelectSilently(gunKeyCombo, index); }
  int GetGunKeyIndex() const { return SelectedIndex(gunKeyCombo); }
  void SelectComboKeyItem(int index) { SelectSilently(comboKeyCombo, index); }
  int GetComboKeyIndex() const { return SelectedIndex(comboKeyCombo); }

  // An edit's number: blanks, an optional sign, then digits up to the first other character,
  // held at the int range; text without digits reads as 0.
  static int ReadNumber(const std::wstring& text);

private:
  static void SelectSilently(CComboUI* combo, int index);
  static int SelectedIndex(const CComboUI* combo);
  static void SetEditText(CEditUI* edit, const std::wstring& text);
  static std::wstring EditText(const CEditUI* edit);
  CComboUI* FindCombo(const wchar_t* name);
  CEditUI* FindEdit(const wchar_t* name);
  // Fills the fields for the record and returns its function id, or -1 for a type the editor
  // cannot show.
  int ShowFunctionFields(const KeyAction& record);
  // Returns 6 for a key with or without modifiers and 11 for a shortcut, which has its own combo.
  int ShowKeyboardKey(const KeyAction& record);
  void ShowMacro(const KeyAction& record);
  // The record of function f from the fields, starting from the current record.
  KeyAction BuildFunction(int functionId);

  // These pointers stay null until InitControls and stay null for controls the skin lacks, so
  // check them before use.
  CControlUI* keySetLayout = nullptr;
  CComboUI* functionCombo = nullptr;
  CComboUI* functionCombo1 = nullptr;
  CTabLayoutUI* functionTabs = nullptr;
  CControlUI* defaultButton = nullptr;
  CControlUI* saveButton = nullptr;
  CControlUI* cancelButton = nullptr;
  CControlUI* profileSaveButton = nullptr;
  CComboUI* mouseKeyCombo = nullptr;
  CComboUI* swingCombo = nullptr;
  CEditUI* swingCountEdit = nullptr;
  CEditUI* swingDelayEdit = nullptr;
  CEditUI* swingSpeedEdit = nullptr;
  CComboUI* wheelCombo = nullptr;
  CEditUI* wheelCountEdit = nullptr;
  CEditUI* wheelDelayEdit = nullptr;
  CEditUI* wheelSpeedEdit = nullptr;
  CComboUI* dpiCombo = nullptr;
  CEditUI* fireIntervalEdit = nullptr;
  CEditUI* fireCountEdit = nullptr;
  CEditUI* keyboardTextEdit = nullptr;
  CComboUI* mediaCombo = nullptr;
  CComboUI* systemCombo = nullptr;
  CComboUI* macroCombo = nullptr;
  CComboUI* macroOverCombo = nullptr;
  // Holds the cycle count field and is shown only for a repeated macro that is in the list.
  CControlUI* macroCycleLayout = nullptr;
  CEditUI* macroCycleEdit = nullptr;
  CComboUI* gunKeyCombo = nullptr;
  CComboUI* comboKeyCombo = nullptr;

  // The starting point of each build: parameters that the chosen function does not set are taken
  // from here.
  KeyAction currentRecord{};
  // Also the yardstick for display: a record with the same function as this one is shown as
  // function 0, and building function 0 returns it.
  KeyAction defaultRecord{};
  HWND hostWindow = nullptr;
  int deviceKind = 0;
};
