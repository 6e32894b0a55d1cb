/*
 * Edits one bullet of one gun at a time, with the gun's JSON file as the store. SelectBullet
 * highlights an option and loads its values into the fields; SaveBullet reads the fields back,
 * merges them into the file's document and writes the whole document. Import, export and reset
 * copy whole files under the same naming. Set the user folder and run BindControls first: without
 * the folder nothing is loaded or saved, and unbound fields are skipped on loading and stop a
 * save.
 */
#include "editors/CShootControlUI.h"

#include "device/BadFileCopy.h"
#include "device/DebugOutput.h"
#include "device/TextFileCopy.h"
#include "editors/ShootFileRecord.h"
#include "platform/os/TextConvert.h"
#include "platform/ui/COptionUI.h"
#include "platform/ui/CTabLayoutUI.h"

#include <algorithm>
#include <cwchar>
#include <new>
#include <string>

namespace {

using corvane::editors::ShootBullet;

COptionUI* AsOption(CControlUI* control) {
  return control ? static_cast<COptionUI*>(control->GetInterface(L"Option")) : nullptr;
}

std::wstring Indexed(const wchar_t* prefix, int n) { return prefix + std::to_wstring(n); }

bool IsGun(int gun) { return gun >= 0 && gun < corvane::editors::kShootGuns; }
bool IsBullet(int bullet) { return bullet >= 0 && bullet < corvane::editors::kShootBullets; }

void SetChecked(COptionUI* option, bool on, const wchar_t* onText, const wchar_t* offText) {
  if (!option) return;
  option->Selected(on, false);
  option->SetText(on ? onText : offText);
}

// A failure is logged and not reported to the caller, so import and reset go on to reload whatever
// the gun's file then holds.
void Copy(const std::wstring& source, const std::wstring& target) {
  const corvane::Status copied =
      corvane::device::CopyTextFile(corvane::os::WideToUtf8(source), corvane::os::WideToUtf8(target));
  if (!copied.IsOk())
    DebugOutput(L"recoil file " + source + L" was not copied to " + target + L": " +
                corvane::os::Utf8ToWide(copied.GetError().context));
}

}  // namespace

CShootControlUI::~CShootControlUI() = default;

CControlUI* CShootControlUI::CreateControl() { return new (std::nothrow) CShootControlUI(); }

LPCTSTR CShootControlUI::GetClass() const { return L"ShootControl"; }

LPVOID CShootControlUI::GetInterface(LPCTSTR name) {
  if (name && std::wcscmp(name, L"ShootControl") == 0) return this;
  return CHorizontalLayoutUI::GetInterface(name);
}

std::wstring CShootControlUI::ShootFileName(int gun) { return L"ShootData_" + std::to_wstring(gun) + L".Shoot"; }

COptionUI* CShootControlUI::OptionNamed(const std::wstring& name) { return AsOption(FindSubControl(name.c_str())); }

// Call it once the skin's controls exist. A name that is not found yields null, which the users of
// these pointers test for. SelectGun and SelectBullet look their options up by index and do not
// depend on it.
void CShootControlUI::BindControls() {
  gunOption = OptionNamed(L"shoot_gun_op_0");
  CControlUI* pictures = FindSubControl(L"shoot_image_display_switch");
  gunPictures = pictures ? static_cast<CTabLayoutUI*>(pictures->GetInterface(L"TabLayout")) : nullptr;
  bulletOption = OptionNamed(L"bullet_op_0");
  bulletIndex = FindSubControl(L"bullet_select_index");
  prevButton = FindSubControl(L"bullet_selected_prev");
  nextButton = FindSubControl(L"bullet_selected_next");
  xCheck = OptionNamed(L"bullet_x_check");
  yCheck = OptionNamed(L"bullet_y_check");
  xEdit = FindSubControl(L"bullet_x_eidt");
  yEdit = FindSubControl(L"bullet_y_eidt");
  delayEdit = FindSubControl(L"bullet_delay_eidt");
  importButton = FindSubControl(L"shootdate_import_btn");
  exportButton = FindSubControl(L"shootdate_export_btn");
  resetButton = FindSubControl(L"shootdate_reset_btn");
  saveButton = FindSubControl(L"shootdate_save_btn");
  editLayout = FindSubControl(L"bullet_edit_layout");
}

// Loads no bullet: the fields go on showing the former values until SelectBullet or
// LoadCurrentBullet runs, so load before saving.
void CShootControlUI::SelectGun(int gun) {
  for (int i = 0; i < gunCount; ++i)
    if (COptionUI* option = OptionNamed(Indexed(L"shoot_gun_op_", i))) option->Selected(false, false);
  currentGun = std::clamp(gun, 0, gunCount - 1);
  if (COptionUI* option = OptionNamed(Indexed(L"shoot_gun_op_", currentGun))) option->Selected(true, false);
  if (gunPictures) gunPictures->SelectItem(currentGun);
}

void CShootControlUI::SelectBullet(int bullet) {
  for (int i = 0; i < bulletCount; ++i)
    if (COptionUI* option = OptionNamed(Indexed(L"bullet_op_", i))) option->Selected(false, false);
  // This clamp makes the previous and next steps stop at the ends instead of wrapping: from 29,
  // next asks for 30 and gets 29. From the initial -1 both lead to 0.
  currentBullet = std::clamp(bullet, 0, bulletCount - 1);
  if (COptionUI* option = OptionNamed(Indexed(L"bullet_op_", currentBullet))) option->Selected(true, false);
  // Bullets count from 0 inside and from 1 on screen, so bullet 29 shows as 30.
  if (bulletIndex) bulletIndex->SetText(std::to_wstring(currentBullet + 1).c_str());
  LoadCurrentBullet();
}

void CShootControlUI::SelectPrevBullet() { SelectBullet(currentBullet - 1); }
void CShootControlUI::SelectNextBullet() { SelectBullet(currentBullet + 1); }

void CShootControlUI::LoadCurrentBullet() { LoadBullet(currentGun, currentBullet); }

void CShootControlUI::LoadBullet(int gun, int bullet) {
  // A fresh editor has no bullet yet; its -1 must not address any element.
  if (!IsGun(gun) || !IsBullet(bullet) || userFolder.IsEmpty()) return;
  // Folder and file name are joined as they are, so the folder text must end with its separator.
  ShowBullet(jsonFile.ReadJsonValue(userFolder.Str() + ShootFileName(gun)), bullet);
}

void CShootControlUI::ShowBullet(const Json::Value& root, int bullet) {
  if (!IsBullet(bullet)) return;
  const ShootBullet values = corvane::editors::ReadShootBullet(root, bullet);
  SetChecked(xCheck, values.left, L"mouse_move_to_left_text", L"mouse_move_to_right_text");
  SetChecked(yCheck, values.up, L"mouse_move_to_up_text", L"mouse_move_to_down_text");
  if (xEdit) xEdit->SetText(std::to_wstring(values.x).c_str());
  if (yEdit) yEdit->SetText(std::to_wstring(values.y).c_str());
  if (delayEdit) delayEdit->SetText(std::to_wstring(values.delay).c_str());
}

void CShootControlUI::SaveCurrentBullet() { SaveBullet(currentGun, currentBullet); }

void CShootControlUI::SaveBullet(int gun, int bullet) {
  // Without a user folder a relative name would land in the working folder.
  if (!IsGun(gun) || !IsBullet(bullet) || userFolder.IsEmpty()) return;
  const std::wstring path = userFolder.Str() + ShootFileName(gun);
  bool keepCopy = false;
  const Json::Value root = SavedDocument(jsonFile.ReadFileText(path), bullet, keepCopy);
  // A null document means the fields are not bound; the file is left as it is.
  if (root.isNull()) return;
  if (keepCopy) {
    // What cannot be read, or must be replaced, is kept beside the file before it goes.
    corvane::Result<std::filesystem::path> kept = corvane::device::KeepBadCopy(corvane::os::WideToUtf8(path));
    // Without a kept copy the save is given up, because the write below would replace that
    // content.
    if (!kept.IsOk()) {
      DebugOutput(L"recoil file " + path + L" is not saved: no copy of its unusable content could be kept");
      return;
    }
    DebugOutput(L"recoil file " + path + L" could not be used as it was; kept as " +
                corvane::os::Utf8ToWide(kept.Value().string()));
  }
  (void)jsonFile.wirtejsonFile(path, root);
}

// Starts from the parsed document so that the other bullets' values are carried into the write. If
// the text cannot be read or parsed, it starts from an empty document, and keepCopy tells the
// caller when the old text has to be kept first.
Json::Value CShootControlUI::SavedDocument(const corvane::Result<std::string>& text, int bullet, bool& keepCopy) const {
  keepCopy = false;
  // Without its fields the editor has no values to save.
  if (!IsBullet(bullet) || !xCheck || !yCheck || !xEdit || !yEdit || !delayEdit) return Json::Value();
  corvane::Result<Json::Value> read =
      text.IsOk() ? CJsonFile::ParseJsonText(text.Value()) : corvane::Result<Json::Value>(text.GetError());
  Json::Value root;
  if (read.IsOk()) {
    root = std::move(read).Value();
    // Judged before WriteShootBullet changes root, while the data to be replaced can still be
    // seen. The text may be read here because a successful parse implies it was there.
    keepCopy = !corvane::editors::IsUtf8Text(text.Value()) || corvane::editors::ShootBulletReplacesData(root, bullet);
  } else {
    // A file that does not exist yet needs no copy; after other errors there may be content worth
    // keeping.
    keepCopy = read.GetError().code != corvane::ErrorCode::NotFound;
  }
  ShootBullet values;
  values.left = xCheck->IsSelected();
  values.x = corvane::editors::DecimalTextValue(std::wstring_view(xEdit->GetText().Str()));
  values.up = yCheck->IsSelected();
  values.y = corvane::editors::DecimalTextValue(std::wstring_view(yEdit->GetText().Str()));
  values.delay = corvane::editors::DecimalTextValue(std::wstring_view(delayEdit->GetText().Str()));
  corvane::editors::WriteShootBullet(root, bullet, values);
  return root;
}

// Going through SelectBullet also turns the initial -1 into bullet 0, so a bullet is selected
// after the copy.
void CShootControlUI::ReloadAfterCopy() { SelectBullet(currentBullet); }

void CShootControlUI::ImportShootFile(CDuiString path) {
  if (path.IsEmpty() || userFolder.IsEmpty()) return;
  Copy(path.Str(), userFolder.Str() + ShootFileName(currentGun));
  ReloadAfterCopy();
}

void CShootControlUI::ExportShootFile(CDuiString path) {
  if (path.IsEmpty() || userFolder.IsEmpty()) return;
  Copy(userFolder.Str() + ShootFileName(currentGun), path.Str());
}

void CShootControlUI::ResetCurrentGun() { ResetGunData(currentGun); }

// The gun may differ from the selected one; the reload still shows the selected gun's bullet.
void CShootControlUI::ResetGunData(int gun) {
  if (!IsGun(gun) || userFolder.IsEmpty() || defaultFolder.IsEmpty()) return;
  Copy(defaultFolder.Str() + ShootFileName(gun), userFolder.Str() + ShootFileName(gun));
  ReloadAfterCopy();
}

void CShootControlUI::UpdateXDirectionText() {
  // The caption follows the tick, with ticked meaning left, the same pairing ShowBullet uses.
  if (xCheck) xCheck->SetText(xCheck->IsSelected() ? L"mouse_move_to_left_text" : L"mouse_move_to_right_text");
}

void CShootControlUI::UpdateYDirectionText() {
  if (yCheck) yCheck->SetText(yCheck->IsSelected() ? L"mouse_move_to_up_text" : L"mouse_move_to_down_text");
}
