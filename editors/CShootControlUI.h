#pragma once
// The mouse's recoil-pattern editor: four guns of thirty bullets, each bullet read from and
// written to its gun's file when asked; it keeps only the selected gun and bullet. UI thread.

#include "device/CJsonFile.h"
#include "platform/ui/CHorizontalLayoutUI.h"

#include <string>

class COptionUI;
class CTabLayoutUI;

class CShootControlUI : public CHorizontalLayoutUI {
public:
  CShootControlUI() = default;
  ~CShootControlUI() override;
  static CControlUI* CreateControl();

  LPCTSTR GetClass() const override;  // "ShootControl"
  LPVOID GetInterface(LPCTSTR name) override;

  void SetUserDataFolder(CDuiString folder) { userFolder = std::move(folder); }
  void SetDefaultDataFolder(CDuiString folder) { defaultFolder = std::move(folder); }
  void BindControls();

  void SelectGun(int gun);
  void SelectBullet(int bullet);
  int GetSelectedGun() const { return currentGun; }
  int GetSelectedBullet() const { return currentBullet; }
  void SelectPrevBullet();
  void SelectNextBullet();

  void LoadCurrentBullet();
  void LoadBullet(int gun, int bullet);
  void SaveCurrentBullet();
  void SaveBullet(int gun, int bullet);
  // The two steps above without their file, for checks that feed bytes: the bullet's values
  // shown from a document as the file held it, and the document a save writes in place of the
  // file's text (keepCopy: that text must be kept beside the file first). Null when the editor
  // has nothing to save.
  void ShowBullet(const Json::Value& root, int bullet);
  Json::Value SavedDocument(const corvane::Result<std::string>& text, int bullet, bool& keepCopy) const;

  void ImportShootFile(CDuiString path);
  void ExportShootFile(CDuiString path);
  void ResetCurrentGun();
  void ResetGunData(int gun);

  void UpdateXDirectionText();
  void UpdateYDirectionText();

  // "ShootData_" + gun + ".Shoot" in the folder.
  static std::wstring ShootFileName(int gun);

private:
  COptionUI* OptionNamed(const std::wstring& name);
  void ReloadAfterCopy();

  COptionUI* gunOption = nullptr;
  CTabLayoutUI* gunPictures = nullptr;
  COptionUI* bulletOption = nullptr;
  CControlUI* bulletIndex = nullptr;
  CControlUI* prevButton = nullptr;
  CControlUI* nextButton = nullptr;
  COptionUI* xCheck = nullptr;
  COptionUI* yCheck = nullptr;
  CControlUI* xEdit = nullptr;
  CControlUI* yEdit = nullptr;
  CControlUI* delayEdit = nullptr;
  CControlUI* importButton = nullptr;
  CControlUI* exportButton = nullptr;
  CControlUI* resetButton = nullptr;
  CControlUI* saveButton = nullptr;
  CControlUI* editLayout = nullptr;
  int currentGun = 0;
  int currentBullet = -1;
  int gunCount = 4;
  int bulletCount = 30;
  CDuiString userFolder;
  CDuiString defaultFolder;
  CJsonFile jsonFile;
};
