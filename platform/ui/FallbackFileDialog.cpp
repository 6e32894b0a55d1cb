/*
 * A modal file chooser drawn with the toolkit's own controls, for opening and saving. Run creates
 * the dialog, and InitWindow fills the fields and lists the start folder through Navigate and
 * Refresh. Clicks, list events and the return key reach Notify, which moves between folders or
 * calls Accept to check the typed name. Choose stores the path and posts the close, after which
 * Run copies it to the caller. m_folder and the folder field must agree, since Accept takes a
 * difference as a request to move.
 */
#include "platform/ui/FallbackFileDialog.h"

#include "platform/os/TextConvert.h"
#include "platform/os/WindowFunctions.h"
#include "platform/ui/CListLabelElementUI.h"
#include "platform/ui/CListUI.h"
#include "platform/ui/CResourceManager.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace corvane::ui {

namespace fs = std::filesystem;

namespace {

constexpr DWORD kDialogStyle = UI_WNDSTYLE_DIALOG;

std::wstring Lower(std::wstring text) {
  std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  return text;
}

fs::path Home() {
  const char* home = std::getenv("HOME");
  return home && *home ? fs::path(home) : fs::path("/");
}

// A start path names a folder, or a file whose folder exists; anything else starts at home.
void SplitStart(const std::wstring& start, fs::path& folder, std::wstring& name) {
  std::error_code ec;
  const fs::path path(os::WideToUtf8(start));
  if (!start.empty() && fs::is_directory(path, ec)) {
    folder = path;
    return;
  }
  // For "/home/u/a.txt" with "/home/u" present, the name is "a.txt" and the folder "/home/u". The
  // name is kept even when the folder is missing and home takes its place.
  if (path.has_filename()) name = os::Utf8ToWide(path.filename().string());
  folder = path.has_parent_path() && fs::is_directory(path.parent_path(), ec) ? path.parent_path() : Home();
}

}  // namespace

bool FallbackFileDialog::Matches(const std::wstring& name, const std::vector<std::wstring>& patterns) {
  if (patterns.empty()) return true;
  const std::string lowered = os::WideToUtf8(Lower(name));
  for (const std::wstring& pattern : patterns) {
    // Both sides are lowered, so "*.PNG" matches "photo.png". FNM_PERIOD keeps a wildcard from
    // matching a leading dot.
    if (fnmatch(os::WideToUtf8(Lower(pattern)).c_str(), lowered.c_str(), FNM_PERIOD) == 0) return true;
  }
  return false;
}

bool FallbackFileDialog::Run(bool save, const std::vector<FileDialogFilter>& filters, HWND owner, std::wstring& path) {
  // Owned here, not by OnFinalMessage: the result is read after the window is gone.
  FallbackFileDialog dialog(save, filters, path);
  if (!dialog.Create(owner, L"", kDialogStyle, 0)) return false;
  dialog.CenterWindow();
  const UINT code = dialog.ShowModal();
  // The caller's path is written only after an accepted choice; cancelling or a failed creation
  // leaves it as it was.
  if (code != IDOK || dialog.m_chosen.empty()) return false;
  path = dialog.m_chosen;
  return true;
}

FallbackFileDialog::FallbackFileDialog(bool save, std::vector<FileDialogFilter> filters, const std::wstring& start)
    : m_save(save), m_filters(std::move(filters)) {
  // Only members are set here; the controls are filled later, in InitWindow.
  SplitStart(start, m_folder, m_startName);
}

void FallbackFileDialog::InitWindow() {
  const LPCTSTR title = CResourceManager::GetInstance()->GetText(m_save ? L"file_save_title" : L"file_open_title");
  SetText(L"file_title", title ? title : L"");
  ::SetWindowTextW(GetHWND(), title ? title : L"");
  SetText(L"file_name", m_startName);
  Navigate(m_folder);
}

std::vector<std::wstring> FallbackFileDialog::Patterns() const {
  // The first filter alone decides what is listed. Without filters the list is empty, which
  // Matches takes as everything.
  return m_filters.empty() ? std::vector<std::wstring>{} : m_filters.front().patterns;
}

void FallbackFileDialog::SetText(const wchar_t* control, const std::wstring& text) {
  // A control the skin does not have is skipped, and TextOf reads it as empty.
  if (CControlUI* c = m_PaintManager.FindControl(control)) c->SetText(text.c_str());
}

std::wstring FallbackFileDialog::TextOf(const wchar_t* control) {
  CControlUI* c = m_PaintManager.FindControl(control);
  return c ? c->GetText().Str() : std::wstring();
}

void FallbackFileDialog::Say(LPCTSTR textId) {
  // A null id clears the message line.
  const LPCTSTR text = textId ? CResourceManager::GetInstance()->GetText(textId) : nullptr;
  SetText(L"file_message", text ? text : L"");
}

void FallbackFileDialog::Navigate(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    Say(L"file_no_folder_text");
    // The failed move leaves m_folder and the list alone. Putting the old folder back in the field
    // keeps the next Accept from trying the bad one again.
    SetText(L"file_folder", os::Utf8ToWide(m_folder.string()));
    return;
  }
  const fs::path canonical = fs::weakly_canonical(folder, ec);
  m_folder = ec ? folder : canonical;
  SetText(L"file_folder", os::Utf8ToWide(m_folder.string()));
  Say(nullptr);
  Refresh();
}

void FallbackFileDialog::Refresh() {
  auto* list = static_cast<CListUI*>(m_PaintManager.FindControl(L"file_list"));
  if (!list) return;
  list->RemoveAll();
  std::vector<std::wstring> folders;
  std::vector<std::wstring> files;
  const std::vector<std::wstring> patterns = Patterns();
  std::error_code ec;
  // The cap counts folders and files together and applies before sorting, so a larger folder shows
  // the entries the iterator gave first, not the first by name. An iteration error ends the
  // listing with what was read so far.
  for (fs::directory_iterator it(m_folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end && folders.size() + files.size() < kMaxEntries; it.increment(ec)) {
    const std::wstring name = os::Utf8ToWide(it->path().filename().string());
    if (name.empty() || name[0] == L'.') continue;
    // A separate error code, so that one entry whose type can't be read does not stop the loop.
    std::error_code kind;
    // The mark at the end of the text is all that tells a folder row from a file row later in
    // Notify.
    if (it->is_directory(kind)) folders.push_back(name + kFolderMark);
    else if (Matches(name, patterns)) files.push_back(name);
  }
  auto caseBlind = [](const std::wstring& a, const std::wstring& b) { return Lower(a) < Lower(b); };
  std::sort(folders.begin(), folders.end(), caseBlind);
  std::sort(files.begin(), files.end(), caseBlind);
  for (const auto* group : {&folders, &files}) {
    for (const std::wstring& name : *group) {
      auto* row = new CListLabelElementUI();
      row->SetText(name.c_str());
      row->SetFixedHeight(24);
      list->Add(row);
    }
  }
  std::wstring shown;
  if (!m_filters.empty()) shown = m_filters.front().name;
  SetText(L"file_filter", shown);
}

void FallbackFileDialog::Choose(const fs::path& file) {
  m_chosen = os::Utf8ToWide(file.string());
  // Close only posts WM_CLOSE, so the choice must be stored already when the modal loop ends.
  Close(IDOK);
}

void FallbackFileDialog::Accept() {
  const std::wstring folderText = TextOf(L"file_folder");
  // An edited folder field goes first: this Accept only moves there, and the file name is used by
  // the next one.
  if (fs::path(os::WideToUtf8(folderText)) != m_folder) {
    Navigate(fs::path(os::WideToUtf8(folderText)));
    return;
  }
  const std::wstring name = TextOf(L"file_name");
  if (name.empty()) return;
  const fs::path given(os::WideToUtf8(name));
  // With the folder "/home/u", "docs/a.txt" becomes "/home/u/docs/a.txt"; an absolute name ignores
  // the current folder.
  const fs::path target = given.is_absolute() ? given : m_folder / given;
  std::error_code ec;
  if (fs::is_directory(target, ec)) {
    // A name that is a folder opens it, and the field is cleared so that the name isn't applied
    // again inside it.
    SetText(L"file_name", L"");
    Navigate(target);
    return;
  }
  if (!m_save) {
    // Opening needs an existing regular file, while saving below needs only an existing parent
    // folder.
    if (fs::is_regular_file(target, ec)) Choose(target);
    else Say(L"file_missing_text");
    return;
  }
  if (!target.has_filename() || !fs::is_directory(target.parent_path(), ec)) {
    Say(L"file_no_folder_text");
    return;
  }
  if (fs::exists(target, ec)) {
    // An existing target is not chosen yet: it waits here until file_replace_yes passes it to
    // Choose or file_replace_no clears it.
    m_pendingReplace = target;
    const LPCTSTR ask = CResourceManager::GetInstance()->GetText(L"file_replace_text");
    SetText(L"file_replace_text", os::Utf8ToWide(target.filename().string()) + L" " + (ask ? ask : L""));
    if (CControlUI* row = m_PaintManager.FindControl(L"file_replace")) row->SetVisible(true);
    return;
  }
  Choose(target);
}

void FallbackFileDialog::Notify(TNotifyUI& msg) {
  const std::wstring name = msg.pSender ? msg.pSender->GetName().Str() : L"";
  if (msg.sType == DUI_MSGTYPE_CLICK) {
    if (name == L"file_ok") return Accept();
    if (name == L"file_cancel" || name == L"closebtn") return Close(IDCANCEL);
    // The parent of the root is the root itself, so going up from there just lists it again.
    if (name == L"file_up") return Navigate(m_folder.parent_path());
    if (name == L"file_replace_yes" && !m_pendingReplace.empty()) return Choose(m_pendingReplace);
    if (name == L"file_replace_no") {
      m_pendingReplace.clear();
      if (CControlUI* row = m_PaintManager.FindControl(L"file_replace")) row->SetVisible(false);
      return;
    }
  } else if (msg.sType == DUI_MSGTYPE_ITEMSELECT && name == L"file_list") {
    auto* list = static_cast<CListUI*>(msg.pSender);
    CControlUI* row = list->GetItemAt(static_cast<int>(msg.wParam));
    const std::wstring text = row ? row->GetText().Str() : L"";
    // Selecting a file copies its name to the field; a folder row leaves the field alone, so a
    // name typed for saving survives browsing.
    if (!text.empty() && text.back() != kFolderMark[0]) SetText(L"file_name", text);
  } else if (msg.sType == DUI_MSGTYPE_ITEMACTIVATE) {
    const std::wstring text = msg.pSender ? msg.pSender->GetText().Str() : L"";
    if (!text.empty() && text.back() == kFolderMark[0]) {
      // Drops the one-character mark to get the real folder name back.
      Navigate(m_folder / os::WideToUtf8(text.substr(0, text.size() - 1)));
    } else if (!text.empty()) {
      // Filled first, because Accept takes the name from the field and not from the row.
      SetText(L"file_name", text);
      Accept();
    }
  } else if (msg.sType == DUI_MSGTYPE_RETURN) {
    Accept();
  }
  WindowImplBase::Notify(msg);
}

LRESULT FallbackFileDialog::ResponseDefaultKeyEvent(WPARAM wParam) {
  if (wParam == VK_ESCAPE) {
    // Ends the modal run with a code other than IDOK, so Run returns false.
    Close(IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

}  // namespace corvane::ui
