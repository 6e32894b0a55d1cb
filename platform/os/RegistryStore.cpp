/*
 * Keeps keys and values in memory and converts them to and from a line-based text: [path] opens a
 * key and the name=value lines below belong to it. Load, one or more edits, then Save is the whole
 * cycle; edits do not touch the file until Save writes everything out. Lookups go through the
 * case-folded path, while the spelling first given is kept beside it for writing and for
 * KeySpelling. Escape and Unescape must stay inverse, as Parse relies on escaping to keep syntax
 * characters out of paths and names.
 */
#include "platform/os/RegistryStore.h"

#include "platform/os/AtomicFile.h"
#include "platform/os/CaseFold.h"
#include "platform/os/KnownFolders.h"
#include "platform/os/TextConvert.h"

namespace corvane::os {
namespace {

constexpr std::string_view kHeader = "# corvane registry: HKEY_CURRENT_USER, format 1";

// Covers the characters Parse gives a meaning to and the control bytes, so a line break inside a
// text cannot end its line. Bytes from 0x80 up pass through and non-ASCII text stays readable
// UTF-8.
bool NeedsEscape(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == '%' || c == '=' || c == '[' || c == ']' || c == '#';
}

std::string Escape(std::wstring_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : WideToUtf8(text)) {
    // Unsigned, so that the shift below gives an index of 0 to 15 for bytes above 0x7F too; = is
    // 0x3D and becomes %3D.
    auto c = static_cast<unsigned char>(ch);
    if (NeedsEscape(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::wstring> Unescape(std::string_view text) {
  // Collected as bytes and converted at the end, since one character may span several escapes.
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      bytes += text[i];
      continue;
    }
    // Both digits must be present: %3D has i + 2 = 2 in a size of 3 and passes, %3 fails.
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = HexDigit(text[i + 1]);
    int lo = HexDigit(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return Utf8ToWide(bytes);
}

Error BadLine(std::size_t lineNumber, const char* what) {
  return MakeError(ErrorCode::BadData, "registry store line " + std::to_string(lineNumber) + ": " + what);
}

}  // namespace

Result<std::string> RegistryStore::FilePath() {
  std::string config = TRY(KnownFolders::ConfigHome());
  return config + "/corvane/registry/HKEY_CURRENT_USER";
}

Result<RegistryStore> RegistryStore::Load() {
  std::string path = TRY(FilePath());
  auto bytes = AtomicFile::Read(path, kMaxFileBytes);
  if (bytes.Code() == ErrorCode::NotFound) return RegistryStore{};
  if (!bytes) return bytes.GetError();
  return Parse(bytes.Value());
}

Status RegistryStore::Save() const {
  std::string path = TRY(FilePath());
  TRY(AtomicFile::CreateFolders(AtomicFile::FolderOf(path)));
  return AtomicFile::Write(path, Serialize(), 0600);
}

// Fails on the first bad line rather than skipping it, so that a later Save cannot drop what was
// not understood. A key or value given twice is merged, the last text winning.
Result<RegistryStore> RegistryStore::Parse(std::string_view text) {
  RegistryStore store;
  std::optional<std::wstring> current;
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++lineNumber;
    // Takes files edited with CRLF line ends; a carriage return that is part of a text is stored
    // as %0D.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    if (line.front() == '[') {
      if (line.back() != ']') return BadLine(lineNumber, "key line without ']'");
      auto path = Unescape(line.substr(1, line.size() - 2));
      if (!path || !SplitPath(*path)) return BadLine(lineNumber, "bad key path");
      store.CreateKey(*path);
      current = FoldCase(*path);
      continue;
    }
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return BadLine(lineNumber, "value line without '='");
    if (!current) return BadLine(lineNumber, "value before any key");
    auto name = Unescape(line.substr(0, equals));
    auto value = Unescape(line.substr(equals + 1));
    if (!name || !value) return BadLine(lineNumber, "bad escape");
    store.SetValue(*current, *name, std::move(*value));
  }
  return store;
}

std::string RegistryStore::Serialize() const {
  std::string out(kHeader);
  out += '\n';
  for (const auto& [folded, key] : m_keys) {
    out += '[' + Escape(key.path) + "]\n";
    for (const Value& value : key.values) out += Escape(value.name) + '=' + Escape(value.text) + '\n';
  }
  return out;
}

std::optional<std::vector<std::wstring>> RegistryStore::SplitPath(std::wstring_view path) {
  std::vector<std::wstring> components;
  if (path.empty()) return components;
  if (path.back() == L'\\') path.remove_suffix(1);
  std::size_t start = 0;
  for (;;) {
    std::size_t end = path.find(L'\\', start);
    std::wstring_view part = path.substr(start, end == std::wstring_view::npos ? path.npos : end - start);
    if (part.empty() || part.size() > kMaxKeyNameLength) return std::nullopt;
    components.emplace_back(part);
    if (end == std::wstring_view::npos) return components;
    start = end + 1;
  }
}

std::wstring RegistryStore::JoinPath(const std::vector<std::wstring>& components) {
  std::wstring path;
  for (const auto& part : components) {
    if (!path.empty()) path += L'\\';
    path += part;
  }
  return path;
}

bool RegistryStore::HasKey(std::wstring_view path) const {
  return path.empty() || m_keys.count(FoldCase(path)) != 0;
}

// For A\B\C adds A, A\B and A\B\C where missing; a key already there keeps its spelling and
// values. A malformed path changes nothing.
void RegistryStore::CreateKey(std::wstring_view path) {
  auto components = SplitPath(path);
  if (!components) return;
  std::wstring prefix;
  for (const auto& part : *components) {
    if (!prefix.empty()) prefix += L'\\';
    prefix += part;
    std::wstring folded = FoldCase(prefix);
    if (m_keys.count(folded) == 0) m_keys.emplace(folded, Key{prefix, {}});
  }
}

std::optional<std::wstring> RegistryStore::FindValue(std::wstring_view path, std::wstring_view name) const {
  auto key = m_keys.find(FoldCase(path));
  if (key == m_keys.end()) return std::nullopt;
  for (const Value& value : key->second.values) {
    if (EqualsCaseBlind(value.name, name)) return value.text;
  }
  return std::nullopt;
}

void RegistryStore::SetValue(std::wstring_view path, std::wstring_view name, std::wstring text) {
  std::wstring folded = FoldCase(path);
  // The root counts as existing without an entry, so it gets one with its first value.
  if (folded.empty() && m_keys.count(folded) == 0) m_keys.emplace(folded, Key{});
  auto key = m_keys.find(folded);
  if (key == m_keys.end()) return;
  for (Value& value : key->second.values) {
    if (EqualsCaseBlind(value.name, name)) {
      value.text = std::move(text);
      return;
    }
  }
  key->second.values.push_back(Value{std::wstring(name), std::move(text)});
}

std::wstring RegistryStore::KeySpelling(std::wstring_view path) const {
  auto key = m_keys.find(FoldCase(path));
  return key == m_keys.end() ? std::wstring(path) : key->second.path;
}

}  // namespace corvane::os
