#include "shell/CMainWnd.h"

#include "device/DebugOutput.h"
#include "device/JsonAccess.h"
#include "device/TextConversions.h"
#include "editors/CDeviceProfileUI.h"
#include "platform/os/CaseFold.h"
#include "platform/os/Registry.h"
#include "platform/os/SentMessage.h"
#include "platform/os/TextConvert.h"
#include "platform/os/WindowState.h"
#include "platform/ui/CDialogBuilder.h"
#include "platform/ui/CResourceManager.h"
#include "shell/InstalledEntries.h"
#include "shell/WinMain.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cwchar>
#include <new>
#include <optional>

namespace {

struct FontRow {
  int id;  // kDefaultFontId for the paint manager's default font
  int size;
  bool bold;
  bool underline;
};

constexpr int kDefaultFontId = -1;

// In the order they are added.
constexpr FontRow kFonts[] = {
    {0, 15, false, false},  {kDefaultFontId, 15, false, false}, {1, 14, false, true}, {2, 18, false, false},
    {3, 30, false, false},  {4, 16, false, false},              {5, 20, false, false}, {6, 22, false, false},
    {7, 14, false, false},  {8, 12, false, false},              {9, 11, false, false}, {10, 10, false, false},
    {11, 28, false, false}, {50, 18, true, false},
};

constexpr const wchar_t* kLanguageFace = L"Verdana Unicode MS";
constexpr const wchar_t* kLanguageValue = L"LANGUAGE";
// The most of the language value that is read, its terminator included.
constexpr DWORD kLanguageValueChars = 260;
constexpr DWORD kLanguageValueBytes = kLanguageValueChars * sizeof(wchar_t);

// Indices whose languages need the wide face; switching between two others keeps the fonts.
bool NeedsFontRebuild(int index) { return index == 0 || index == 2 || index == 15 || index == -1; }

// The decimal number at the start of text, 0 when there is none or it does not fit an int.
int LeadingNumber(const wchar_t* text) {
  wchar_t* end = nullptr;
  const long value = std::wcstol(text, &end, 10);
  if (end == text || value < INT_MIN || value > INT_MAX) return 0;
  return static_cast<int>(value);
}

// The saved language id; nullopt when the key or the value is missing or cannot be read.
std::optional<int> ReadSavedLanguageId() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // One spare character so the text ends even when the stored value carries no terminator.
  wchar_t text[kLanguageValueChars + 1] = {};
  DWORD type = REG_NONE;
  DWORD size = kLanguageValueBytes;
  const LONG result = RegQueryValueExW(key, kLanguageValue, nullptr, &type, reinterpret_cast<LPBYTE>(text), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  text[std::min<DWORD>(size, kLanguageValueBytes) / sizeof(wchar_t)] = L'\0';
  return LeadingNumber(text);
}

}  // namespace

// Every text comes from the loaded language file.
LPCTSTR CMainWnd::QueryControlText(LPCTSTR, LPCTSTR) { return nullptr; }

int CMainWnd::LoadLanguageIndex() {
  const std::optional<int> id = ReadSavedLanguageId();
  if (!id) return 0;
  using namespace corvane::device;
  const Json::Value list = m_languageFile.ReadJsonValue(GetDefaultDataPath() + L"Language.config");
  const Json::Value& languages = MemberOf(list, "Language");
  for (Json::ArrayIndex i = 0; i < ArraySizeOf(languages); ++i) {
    if (IntegerOf(EntryOf(languages, i), "Language_ID") == *id) return static_cast<int>(i);
  }
  return 0;
}

void CMainWnd::ApplyLanguage(int index) {
  if (index == m_languageIndex) return;
  if (NeedsFontRebuild(index) || NeedsFontRebuild(m_languageIndex)) ApplyFonts(kLanguageFace);
  m_languageIndex = index;

  using namespace corvane::device;
  const Json::Value list = m_languageFile.ReadJsonValue(GetDefaultDataPath() + L"Language.config");
  const Json::Value& languages = MemberOf(list, "Language");
  const Json::Value& entry = index >= 0 ? EntryOf(languages, static_cast<Json::ArrayIndex>(index)) : Json::Value::nullSingleton();
  const std::wstring name = corvane::os::Utf8ToWide(TextOf(entry, "Language_name"));
  const std::wstring file = corvane::os::Utf8ToWide(TextOf(entry, "Language_file"));

  CResourceManager* resources = CResourceManager::GetInstance();
  resources->SetLanguage(name.c_str());
  // The file name comes from a file: one that would reach outside the skin folder is not read.
  if (IsPlainFileStem(file)) {
    (void)resources->LoadLanguage(file.c_str());
  } else if (!file.empty()) {
    DebugOutput(L"Language.config: Language_file is not a plain file name: " + file);
  }
  resources->ReloadText();
  // The desktop's tray shows the exported menu in the new language too.
  ExportTrayMenu();
  // A list without this entry (missing or broken file) keeps the user's saved choice.
  if (entry.isObject()) SaveLanguageId(static_cast<int>(IntegerOf(entry, "Language_ID")));

  InvalidateRect(GetHWND(), nullptr, TRUE);
  if (m_setWnd != nullptr) ::SendMessageW(m_setWnd, WM_LANGUAGE_CHANGED_MSG, 0, 0);
  if (m_aboutWnd != nullptr) ::SendMessageW(m_aboutWnd, WM_LANGUAGE_CHANGED_MSG, 0, 0);
  m_PaintManager.NeedUpdate();
}

void CMainWnd::SaveLanguageId(int id) {
  wchar_t text[16];
  std::swprintf(text, 16, L"%d", id);
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  const DWORD bytes = static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(wchar_t));
  if (RegSetValueExW(key, kLanguageValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes) == ERROR_SUCCESS) {
    DebugOutput(L"写成功！");
  }
  RegCloseKey(key);
}

void CMainWnd::ApplyFonts(LPCTSTR face) {
  m_PaintManager.RemoveAllFonts(true);
  m_PaintManager.RemoveAllFonts(false);
  for (const FontRow& font : kFonts) {
    if (font.id == kDefaultFontId) {
      m_PaintManager.SetDefaultFont(face, font.size, font.bold, font.underline, false, true);
    } else {
      m_PaintManager.AddFont(font.id, face, font.size, font.bold, font.underline, false, true);
    }
  }
}
