/*
 * Edits INI text as a list of lines and interprets a line only when a lookup needs it. Parse
 * splits the text and Serialize joins it again; between them, reads and changes first find the
 * section's range of lines, then the key inside it. Ranges are plain indexes, so one found before
 * a change to the list must not be used after it. The validity checks stand apart: Set does not
 * call them, so callers have to do so first.
 */
#include "platform/os/IniFile.h"

namespace corvane::os {
namespace {

std::string_view Trim(std::string_view text) {
  const char* kBlank = " \t\r";
  std::size_t first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(kBlank);
  // For " a b" the first and last kept characters are at 1 and 3, so the length is 3 - 1 + 1 = 3.
  return text.substr(first, last - first + 1);
}

// Folds only ASCII letters, whatever the locale; bytes of multi-byte UTF-8 characters must match
// exactly.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    char y = (b[i] >= 'A' && b[i] <= 'Z') ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
    if (x != y) return false;
  }
  return true;
}

// The name of a "[name]" line, if the line is one.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  std::size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  // Text after the bracket is ignored: "[ab] x" has its ']' at 3, and the two characters from 1
  // give "ab".
  return Trim(line.substr(1, close - 1));
}

// The key of a "key=value" line, if the line is one.
std::optional<std::string_view> KeyName(std::string_view line) {
  std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  // Only the first '=' splits the line. A line such as ";a=1" has the key ";a", so a search for
  // "a" passes over it.
  return Trim(line.substr(0, equals));
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

IniFile IniFile::Parse(std::string_view text) {
  IniFile file;
  // One line end serves the whole file: a single "\r\n" anywhere selects it for every line that
  // Serialize writes.
  if (text.find("\r\n") != std::string_view::npos) file.m_lineEnd = "\r\n";
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    // Without a further '\n', end is npos and the rest of the text is the last line. A final '\n'
    // adds no empty line, so "a\n" gives one line.
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    file.m_lines.emplace_back(line);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return file;
}

std::string IniFile::Serialize() const {
  std::string out;
  for (const std::string& line : m_lines) out += line + m_lineEnd;
  return out;
}

std::optional<IniFile::Range> IniFile::FindSection(std::string_view section) const {
  for (std::size_t i = 0; i < m_lines.size(); ++i) {
    auto name = SectionName(m_lines[i]);
    if (!name || !SameName(*name, section)) continue;
    std::size_t end = i + 1;
    while (end < m_lines.size() && !SectionName(m_lines[end])) ++end;
    // For the lines "[a]", "x=1", "[b]" section "a" gives {0, 2}: the end is the next header or
    // the end of the file.
    return Range{i, end};
  }
  return std::nullopt;
}

std::optional<std::size_t> IniFile::FindKey(const Range& range, std::string_view key) const {
  for (std::size_t i = range.header + 1; i < range.end; ++i) {
    auto name = KeyName(m_lines[i]);
    if (name && SameName(*name, key)) return i;
  }
  return std::nullopt;
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
  auto range = FindSection(section);
  if (!range) return std::nullopt;
  auto line = FindKey(*range, key);
  if (!line) return std::nullopt;
  const std::string& text = m_lines[*line];
  // FindKey matched this line, so it has an '='. For "k = a=b" the value is "a=b".
  return std::string(Trim(std::string_view(text).substr(text.find('=') + 1)));
}

void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  std::string line = std::string(key) + '=' + std::string(value);
  auto range = FindSection(section);
  if (!range) {
    m_lines.push_back('[' + std::string(section) + ']');
    m_lines.push_back(std::move(line));
    return;
  }
  if (auto existing = FindKey(*range, key)) {
    // The whole line is replaced, so blanks around the old '=' go with it.
    m_lines[*existing] = std::move(line);
    return;
  }
  // After the section's last non-blank line, so blank separators stay between sections.
  std::size_t at = range->end;
  while (at > range->header + 1 && Trim(m_lines[at - 1]).empty()) --at;
  // With the header at 0, "x=1" at 1 and a blank line at 2, at falls from 3 to 2 and the new key
  // lands before the blank. It never falls to the header itself.
  m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

void IniFile::RemoveKey(std::string_view section, std::string_view key) {
  auto range = FindSection(section);
  if (!range) return;
  // Only the first match goes; a second line with the same key would then be the one Get finds.
  if (auto line = FindKey(*range, key)) m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(*line));
}

void IniFile::RemoveSection(std::string_view section) {
  auto range = FindSection(section);
  if (!range) return;
  // Takes everything up to the next header, including comments and blank lines.
  m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(range->header),
                m_lines.begin() + static_cast<std::ptrdiff_t>(range->end));
}

bool IniFile::IsValidSection(std::string_view section) {
  return !Trim(section).empty() && !HasLineBreak(section) && section.find(']') == std::string_view::npos;
}

bool IniFile::IsValidKey(std::string_view key) {
  std::string_view trimmed = Trim(key);
  // The '[' test matters because key "[a" with value "b]" would give "[a=b]", which SectionName
  // reads as a header.
  return !trimmed.empty() && trimmed.front() != '[' && !HasLineBreak(key) && key.find('=') == std::string_view::npos;
}

bool IniFile::IsValidValue(std::string_view value) { return !HasLineBreak(value); }

}  // namespace corvane::os
