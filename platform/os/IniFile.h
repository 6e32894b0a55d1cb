#pragma once
// An INI document kept as its lines, so a change to one key leaves every other line (comments,
// other sections, bytes that are not valid UTF-8) exactly as it was. Sections and keys compare
// case-blind; the first of two sections of one name wins, as on the original platform. Plain data.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::os {

class IniFile {
public:
  static constexpr std::size_t kMaxFileBytes = 1 << 20;

  // Never fails: lines that are neither sections nor keys are kept as they are. Texts are UTF-8.
  static IniFile Parse(std::string_view text);
  std::string Serialize() const;

  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  // Replaces the key's line, or adds it at the end of its section (the section at the end of
  // the file when there is none).
  void Set(std::string_view section, std::string_view key, std::string_view value);
  void RemoveKey(std::string_view section, std::string_view key);
  void RemoveSection(std::string_view section);

  // Texts that would change the file's structure if written: line breaks anywhere, ']' in a
  // section name, '=' in a key, a key that would read as a section, or an empty section or key.
  static bool IsValidSection(std::string_view section);
  static bool IsValidKey(std::string_view key);
  static bool IsValidValue(std::string_view value);

private:
  struct Range {
    std::size_t header;  // index of the "[section]" line
    std::size_t end;     // one past its last line
  };
  std::optional<Range> FindSection(std::string_view section) const;
  std::optional<std::size_t> FindKey(const Range& range, std::string_view key) const;

  std::vector<std::string> m_lines;  // without line ends
  std::string m_lineEnd = "\n";      // "\r\n" when the file used it
};

}  // namespace corvane::os
