#pragma once
// A fresh temporary home for one test: HOME, the XDG folders and TMPDIR point into a new folder
// that is removed afterwards. Files() lists everything below it, so a test can show that nothing
// was written anywhere else; WatchOutside() watches the folders the variables named before.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace corvane::os::test {

class TempXdgHome {
  // (path, size, modification time) of every file below a path, or of the path itself.
  using Listing = std::set<std::tuple<std::string, std::uintmax_t, long long>>;

public:
  TempXdgHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ossvc-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    if (made == nullptr) ADD_FAILURE() << "mkdtemp failed";
    m_root = pattern;
    for (const char* name : kVariables) {
      const char* old = std::getenv(name);
      m_saved.push_back(old ? std::optional<std::string>(old) : std::nullopt);
    }
    Set("HOME", "home");
    Set("XDG_DATA_HOME", "data");
    Set("XDG_CONFIG_HOME", "config");
    Set("XDG_RUNTIME_DIR", "runtime");
    Set("TMPDIR", "tmp");
  }
  ~TempXdgHome() {
    for (std::size_t i = 0; i < std::size(kVariables); ++i) {
      if (m_saved[i]) ::setenv(kVariables[i], m_saved[i]->c_str(), 1);
      else ::unsetenv(kVariables[i]);
    }
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
  }
  TempXdgHome(const TempXdgHome&) = delete;
  TempXdgHome& operator=(const TempXdgHome&) = delete;

  const std::filesystem::path& Root() const { return m_root; }
  std::filesystem::path Path(const std::string& relative) const { return m_root / relative; }

  // Every regular file below the root, relative to it.
  std::set<std::string> Files() const {
    std::set<std::string> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(m_root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (it->is_regular_file(error)) files.insert(std::filesystem::relative(it->path(), m_root).string());
    }
    return files;
  }

  // What lies at the given names below the folders the variables pointed at before (and their
  // defaults below the old HOME), so a test can show that the services wrote none of it.
  struct OutsideNames {
    std::vector<std::string> config;
    std::vector<std::string> data;
    std::vector<std::string> temp;
  };
  class Outside {
  public:
    void ExpectUnchanged() const {
      for (const auto& [path, before] : m_before) EXPECT_EQ(Snapshot(path), before) << path << " changed";
    }

  private:
    friend class TempXdgHome;
    std::vector<std::pair<std::filesystem::path, Listing>> m_before;
  };
  Outside WatchOutside(const OutsideNames& names) const {
    Outside outside;
    auto watch = [&](const std::optional<std::string>& base, const std::string& fallback,
                     const std::vector<std::string>& relative) {
      std::vector<std::filesystem::path> bases;
      if (base && !base->empty()) bases.emplace_back(*base);
      if (m_saved[0] && !fallback.empty()) bases.emplace_back(std::filesystem::path(*m_saved[0]) / fallback);
      for (const auto& b : bases) {
        for (const auto& r : relative) outside.m_before.emplace_back(b / r, Snapshot(b / r));
      }
    };
    watch(m_saved[2], ".config", names.config);
    watch(m_saved[1], ".local/share", names.data);
    watch(m_saved[4], "", names.temp);
    watch(std::string("/tmp"), "", names.temp);
    return outside;
  }

private:
  static constexpr const char* kVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "TMPDIR"};

  static void Add(Listing& listing, const std::filesystem::path& path) {
    std::error_code sizeError;
    std::error_code timeError;
    auto size = std::filesystem::is_regular_file(path, sizeError) ? std::filesystem::file_size(path, sizeError) : 0;
    auto time = std::filesystem::last_write_time(path, timeError).time_since_epoch().count();
    listing.emplace(path.string(), sizeError ? 0 : size, timeError ? 0 : static_cast<long long>(time));
  }
  static Listing Snapshot(const std::filesystem::path& path) {
    Listing listing;
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) Add(listing, path);
    if (!std::filesystem::is_directory(path, error)) return listing;
    listing.emplace(path.string(), 0, 0);
    for (auto it = std::filesystem::recursive_directory_iterator(path, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (it->is_regular_file(error) || it->is_directory(error)) Add(listing, it->path());
    }
    return listing;
  }

  void Set(const char* variable, const char* sub) {
    std::filesystem::path folder = m_root / sub;
    std::filesystem::create_directories(folder);
    ::setenv(variable, folder.c_str(), 1);
  }

  std::filesystem::path m_root;
  std::vector<std::optional<std::string>> m_saved;
};

}  // namespace corvane::os::test
