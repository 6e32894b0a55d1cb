/*
 * Two scoped helpers for file tests, each of which undoes its own effect in its destructor. One
 * owns a uniquely named directory below the system's temporary folder; the other lowers the file
 * size limit of the whole process, so it also affects files outside that directory. Neither can be
 * copied, since a second destructor would undo the same thing twice.
 */
#pragma once
// A fresh folder for one test's files, removed afterwards, with small file helpers.

#include "platform/os/TextConvert.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <sys/resource.h>

namespace corvane::device::test {

class JsonTestFolder {
public:
  JsonTestFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "json-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the string must be writable and holds the
    // real folder name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    m_root = pattern;
  }
  ~JsonTestFolder() {
    std::error_code ignored;
    // A test may have taken access rights from the root; without them remove_all could not list or
    // delete its entries. Both calls report through the error code, so the destructor does not
    // throw.
    std::filesystem::permissions(m_root, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(m_root, ignored);
  }
  JsonTestFolder(const JsonTestFolder&) = delete;
  JsonTestFolder& operator=(const JsonTestFolder&) = delete;

  const std::filesystem::path& Root() const { return m_root; }
  std::filesystem::path Path(const std::string& name) const { return m_root / name; }
  // The path as the program's wide text.
  std::wstring Wide(const std::string& name) const { return os::Utf8ToWide(Path(name).string()); }
  std::wstring WideFolder() const { return os::Utf8ToWide(m_root.string() + "/"); }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // ASSERT_TRUE leaves only this function, which must return void for it; the calling test goes
    // on.
    ASSERT_TRUE(out.good()) << name;
  }
  // A file that can't be opened reads as an empty string; Exists tells the two apart.
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_root)) names.insert(entry.path().filename().string());
    return names;
  }

private:
  std::filesystem::path m_root;
};

// While alive, no file can grow past maxBytes: writes fail part-way as on a full disk.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t maxBytes) {
    EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &m_saved), 0);
    // Growing a file past the limit raises SIGXFSZ, which by default ends the process. Ignored, it
    // lets the write fail with an error instead, so this must come before the limit is lowered.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_saved;
    // Only the soft limit changes, so the destructor can raise it again without special rights.
    limit.rlim_cur = maxBytes;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_saved);
    // Put back last, once the lowered limit can no longer raise the signal.
    std::signal(SIGXFSZ, m_oldHandler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
  rlimit m_saved{};
  void (*m_oldHandler)(int) = SIG_DFL;
};

}  // namespace corvane::device::test
