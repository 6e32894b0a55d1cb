#pragma once
// Helpers shared by the toolkit tests: a skin folder of their own and a look into the diagnostics.

#include "platform/ui/CControlUI.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/SkinDiagnostics.h"
#include "platform/ui/UIEvents.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace corvane::ui::test {

// A fresh skin folder under the test's temporary folder, set as the resource path.
class SkinFolder {
public:
  SkinFolder() {
    const char* tmp = std::getenv("TMPDIR");
    m_path = std::filesystem::path(tmp ? tmp : "/tmp") /
             ("ui-skin-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
    CPaintManagerUI::SetResourcePath((m_path.wstring() + L"/").c_str());
  }
  ~SkinFolder() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  void Write(const std::string& relative, const std::string& text) const {
    const auto file = m_path / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  const std::filesystem::path& Path() const { return m_path; }

private:
  std::filesystem::path m_path;
};

inline bool DiagnosticsMention(const std::wstring& fragment) {
  for (const auto& line : SkinDiagnostics::Lines()) {
    if (line.find(fragment) != std::wstring::npos) return true;
  }
  return false;
}

}  // namespace corvane::ui::test
