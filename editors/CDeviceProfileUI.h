#pragma once
// The profile list of one device page: "ProfileList.ini" in the device's profile folder, the
// profile combo, the operation tabs, and the whole-file profile operations (add, copy, import,
// export, rename, delete, reset). UI thread.

#include "device/CJsonFile.h"
#include "platform/ui/CDuiString.h"
#include "platform/ui/CHorizontalLayoutUI.h"

#include <json/json.h>

#include <array>
#include <string>

class CComboUI;
class COptionUI;

class CDeviceProfileUI : public CHorizontalLayoutUI {
public:
  static constexpr int kRowHeight = 30;
  static constexpr int kOpTabCount = 8;
  static constexpr int kMaxProfiles = 50;
  // An imported name longer than this, in characters, is no name a user typed.
  static constexpr std::size_t kMaxImportNameLength = 64;

  CDeviceProfileUI();
  ~CDeviceProfileUI() override;
  static CControlUI* CreateControl();

  LPCTSTR GetClass() const override;  // "DeviceProfile"
  LPVOID GetInterface(LPCTSTR name) override;

  void SetDeviceKind(int kind) { m_deviceKind = kind; }
  int GetDeviceKind() const { return m_deviceKind; }
  void SetProfilePaths(const CDuiString& profileFolder, const CDuiString& defaultProfilePath);
  // Reads the list (creating "profile1" from the default profile when it is missing or empty),
  // selects the stored profile and fills "device_profile_combo". 1 on success, 0 otherwise.
  int LoadProfileList();
  // Makes row index the selected profile and stores it as "profileselect"; an index that is no
  // row changes nothing. With notify the combo takes the focus and reports "itemselect".
  void SelectProfile(int index, bool notify);
  // The combo's current row; -1 when it has none or the combo is missing.
  int GetSelectedIndex();
  // The selected profile's "profileUUID": the file stem of its profile file.
  CDuiString GetProfileDir() const { return m_profileDir; }
  CDuiString GetNameEditText();
  void SetNameEditText(const CDuiString& text);
  void ShowProfileMenu(int show);
  bool IsProfileMenuVisible();
  // Selects operation tab 1 to 8 and unselects the others, all without notifications; any
  // other number unselects every tab. Nothing changes while a tab is missing.
  void SelectOpTab(int tab);

  // The whole-file operations on the current row. Every one writes so that, whatever fails
  // midway, each entry of the list keeps its file and the rows stay the list's entries; the
  // combo changes only after the list is written. false (or -1) when a file could not be read
  // or written; what was refused as the user sees it (50 rows, the only row) is no failure.
  // None moves the device to another profile: the main window's switch does that.
  bool AddProfile();
  bool CopyProfile();
  // 1 imported, 0 the file is no profile (nothing changes), -1 a file could not be written.
  int ImportProfile(const CDuiString& path);
  int ImportProfileDocument(Json::Value document);
  // An object whose "profilename" is a short text without control characters, whose
  // "profileUUID" is set and whose "Device", when present, is an array with an object first.
  static bool IsImportableProfile(const Json::Value& document);
  // false, writing nothing, when the profile cannot be read or path is the list or a listed
  // profile's file.
  bool ExportProfile(const CDuiString& path);
  // The default profile under the current row's name and id (a headset keeps its own
  // equaliser presets); the list is left alone.
  bool ResetProfile();
  // 1 renamed, 0 refused (no current row, or another row bears the name in any case), -1 a
  // file could not be written (the rows and both files stay as they were).
  int RenameProfile(const CDuiString& name);
  // Removes the current row's entry, then its file; the remembered row (the one before, or the
  // first) becomes current with "itemselect", so the switch takes the device off the file.
  // 1 deleted (or refused: no current row, the only row), -1 the list could not be written
  // (nothing changed), -2 the entry and its row are gone but the file could not be removed.
  int DeleteProfile();

protected:
  CComboUI* ProfileCombo();
  COptionUI* OpTab(int tab);
  CDuiString ListFilePath() const;
  // The profile file of an id: the profile folder + id + ".Json".
  CDuiString ProfilePathOf(const std::string& id) const;
  // "ProfileList.ini" read afresh. Null when it is missing; an existing file that is no list is
  // kept beside itself first (and, when even that fails, protected from being written over).
  Json::Value ReadProfileList();
  bool WriteProfileList(const Json::Value& list);
  // A fixed-height row whose text and user data are name, appended to the combo.
  void AppendProfileRow(const CDuiString& name);
  std::string NewProfileId() const;
  // source with the two root members set, written as the profile file of id. A source that is
  // no object counts as empty.
  bool WriteProfileFile(Json::Value source, const std::string& name, const std::string& id);

  int m_deviceKind = 0;
  CDuiString m_profileFolder;
  CDuiString m_defaultProfilePath;
  CDuiString m_profileDir;
  Json::Value m_listDocument;
  CJsonFile m_jsonFile;

private:
  Json::Value CreateFirstProfile();
  int RowCount();
  CDuiString RowText(int row);
  bool NameTaken(const CDuiString& name, int exceptRow);
  bool ListMatchesRows(const Json::Value& list);
  // The list re-read when it still holds the rows' entries, else the one loaded last; null
  // when neither does.
  Json::Value CheckedList();
  // The "profileUUID" of entry row, refused (with a debugger line) unless it is a plain stem.
  bool EntryId(const Json::Value& list, int row, std::string& id);
  // Writes source as a new profile of name, then the list with its entry, then the row.
  bool AppendProfile(Json::Value source, const CDuiString& name, bool select);
  bool IsProtectedPath(const CDuiString& path, const Json::Value& list) const;
  void ApplyTabVisibility();
  CControlUI* Child(CControlUI*& cache, const wchar_t* name);

  // Set while an unusable list file could not be kept: it is then never written over.
  bool m_listFileGuarded = false;
  CControlUI* m_combo = nullptr;
  CControlUI* m_nameEdit = nullptr;
  CControlUI* m_menuLayout = nullptr;
  std::array<CControlUI*, kOpTabCount> m_opTabs{};
};
