#pragma once
// The open and save dialog of our own skin, for desktops without a file-chooser portal: a
// folder, its sub-folders and the files that match the filter's patterns (case-blind), a name,
// OK and Cancel. A save takes a new name in an existing folder and asks before replacing a
// file. UI thread; the dialog is modal over its owner.

#include "platform/ui/WindowImplBase.h"

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::ui {

struct FileDialogFilter {
  std::wstring name;
  std::vector<std::wstring> patterns;  // globs such as "*.json"
};

class FallbackFileDialog : public WindowImplBase {
public:
  static constexpr const wchar_t* kSkinFile = L"XML/file_dialog.xml";
  // Entries shown of one folder, so a huge folder cannot hold the dialog.
  static constexpr std::size_t kMaxEntries = 2000;
  static constexpr const wchar_t* kFolderMark = L"/";

  // path: in, where to start (a file or a folder); out, the chosen file. True when chosen.
  static bool Run(bool save, const std::vector<FileDialogFilter>& filters, HWND owner, std::wstring& path);

  // True when name matches one of the patterns, letter case aside.
  static bool Matches(const std::wstring& name, const std::vector<std::wstring>& patterns);

  FallbackFileDialog(bool save, std::vector<FileDialogFilter> filters, const std::wstring& start);

protected:
  LPCTSTR GetWindowClassName() const override { return L"CorvaneFileDialog"; }
  CDuiString GetSkinFile() override { return kSkinFile; }
  void InitWindow() override;
  void Notify(TNotifyUI& msg) override;
  LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;

private:
  void Navigate(const std::filesystem::path& folder);
  void Refresh();
  void Accept();
  void Choose(const std::filesystem::path& file);
  void Say(LPCTSTR textId);
  void SetText(const wchar_t* control, const std::wstring& text);
  std::wstring TextOf(const wchar_t* control);
  std::vector<std::wstring> Patterns() const;

  bool m_save;
  std::vector<FileDialogFilter> m_filters;
  std::filesystem::path m_folder;
  std::wstring m_startName;
  std::filesystem::path m_pendingReplace;
  std::wstring m_chosen;
};

}  // namespace corvane::ui
