// The main() of every test program: each test process gets a home, XDG folders and temporary
// folder of its own, inside the temporary folder it was given, and removes them when it ends. A
// child process the tests start inherits its parent's folders, so the two still meet there.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/stat.h>

namespace {

constexpr const char* kOwnerVariable = "CORVANE_TEST_PROCESS_HOME";

class ProcessFolders {
public:
  ProcessFolders() {
    if (std::getenv(kOwnerVariable) != nullptr) return;  // a child: the parent's folders
    std::string pattern = (std::filesystem::temp_directory_path() / "process-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    m_root = pattern;
    Use("HOME", "home");
    Use("XDG_DATA_HOME", "data");
    Use("XDG_CONFIG_HOME", "config");
    Use("XDG_CACHE_HOME", "cache");
    Use("XDG_RUNTIME_DIR", "runtime");
    Use("TMPDIR", "tmp");
    ::setenv(kOwnerVariable, m_root.c_str(), 1);
  }
  ~ProcessFolders() {
    if (m_root.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
  }
  ProcessFolders(const ProcessFolders&) = delete;
  ProcessFolders& operator=(const ProcessFolders&) = delete;

private:
  void Use(const char* variable, const char* name) {
    const std::filesystem::path folder = m_root / name;
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    ::chmod(folder.c_str(), 0700);
    ::setenv(variable, folder.c_str(), 1);
  }

  std::filesystem::path m_root;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const ProcessFolders folders;
  return RUN_ALL_TESTS();
}
