#pragma once
// The registry's HKEY_CURRENT_USER as a text file under $XDG_CONFIG_HOME/corvane/registry. Key
// paths and value names compare case-blind and keep the spelling they were created with. Only
// string values are kept. Every change rewrites the file whole and atomically. Plain data; the
// Win32 functions in Registry.h serialise access to the file.

#include "platform/os/Result.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::os {

class RegistryStore {
public:
  static constexpr std::size_t kMaxFileBytes = 1 << 20;
  static constexpr std::size_t kMaxKeyNameLength = 255;  // one component of a key path

  struct Value {
    std::wstring name;
    std::wstring text;
  };

  // The store file of HKEY_CURRENT_USER.
  static Result<std::string> FilePath();
  // A missing file is an empty store; a damaged one is BadData (and is never overwritten).
  static Result<RegistryStore> Load();
  Status Save() const;

  static Result<RegistryStore> Parse(std::string_view text);
  std::string Serialize() const;

  // Splits "A\B\C" into its components; nullopt when a component is empty or too long. A single
  // trailing backslash is allowed. The empty path is the root.
  static std::optional<std::vector<std::wstring>> SplitPath(std::wstring_view path);
  static std::wstring JoinPath(const std::vector<std::wstring>& components);

  bool HasKey(std::wstring_view path) const;
  // Creates the key and every missing parent.
  void CreateKey(std::wstring_view path);
  std::optional<std::wstring> FindValue(std::wstring_view path, std::wstring_view name) const;
  // The key must exist.
  void SetValue(std::wstring_view path, std::wstring_view name, std::wstring text);
  // The spelling the key was created with.
  std::wstring KeySpelling(std::wstring_view path) const;

private:
  struct Key {
    std::wstring path;
    std::vector<Value> values;
  };
  std::map<std::wstring, Key> m_keys;  // by case-folded path; the root "" always exists
};

}  // namespace corvane::os
