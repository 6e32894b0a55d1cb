/*
 * Reads attribute text strictly: a value is accepted whole or refused whole. Integers, list items
 * and colours all end in ParseNumber, whose 64-bit result lets each caller apply its own range.
 * Rectangles and sizes are integer lists of an exact length, and ParseAttributeList splits a style
 * string into pairs without interpreting the values.
 */
#include "platform/ui/AttributeParsers.h"

#include <cwctype>
#include <limits>

namespace corvane::ui {

namespace {

std::wstring_view Trim(std::wstring_view v) {
  while (!v.empty() && std::iswspace(static_cast<wint_t>(v.front()))) v.remove_prefix(1);
  while (!v.empty() && std::iswspace(static_cast<wint_t>(v.back()))) v.remove_suffix(1);
  return v;
}

// Takes digits only, so callers trim and strip prefixes first. A sign is accepted in base 10
// alone, and a lone sign is refused.
std::optional<std::int64_t> ParseNumber(std::wstring_view v, int base) {
  if (v.empty()) return std::nullopt;
  bool negative = false;
  if (base == 10 && (v.front() == L'-' || v.front() == L'+')) {
    negative = v.front() == L'-';
    v.remove_prefix(1);
    if (v.empty()) return std::nullopt;
  }
  std::int64_t result = 0;
  for (wchar_t c : v) {
    int digit;
    if (c >= L'0' && c <= L'9') digit = c - L'0';
    else if (base == 16 && c >= L'a' && c <= L'f') digit = c - L'a' + 10;
    else if (base == 16 && c >= L'A' && c <= L'F') digit = c - L'A' + 10;
    else return std::nullopt;
    result = result * base + digit;
    // The bound is the largest 32-bit colour. Testing it after each digit also keeps the next
    // multiplication far from overflowing 64 bits, however long the text is.
    if (result > 0xFFFFFFFFll) return std::nullopt;
  }
  return negative ? -result : result;
}

std::optional<std::vector<int>> ParseIntList(std::wstring_view value, std::size_t count) {
  std::vector<int> out;
  while (true) {
    const auto comma = value.find(L',');
    // Without a comma, substr takes the whole rest. Each item is trimmed by ParseInt, so "1, 2"
    // works, while "1,,2" and a trailing comma fail on the empty item.
    auto item = ParseInt(value.substr(0, comma));
    if (!item) return std::nullopt;
    out.push_back(*item);
    if (comma == std::wstring_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  if (out.size() != count) return std::nullopt;
  return out;
}

}  // namespace

std::optional<bool> ParseBool(std::wstring_view value) {
  value = Trim(value);
  if (value == L"true" || value == L"1") return true;
  if (value == L"false" || value == L"0") return false;
  return std::nullopt;
}

std::optional<int> ParseInt(std::wstring_view value) {
  auto n = ParseNumber(Trim(value), 10);
  // ParseNumber lets through values up to 4294967295 in either sign, so the int range is checked
  // here before the cast.
  if (!n || *n > std::numeric_limits<int>::max() || *n < std::numeric_limits<int>::min()) return std::nullopt;
  return static_cast<int>(*n);
}

std::optional<ARGB> ParseColor(std::wstring_view value) {
  value = Trim(value);
  if (value.starts_with(L"#")) {
    value.remove_prefix(1);
    if (value.size() != 6 && value.size() != 8) return std::nullopt;
    auto n = ParseNumber(value, 16);
    if (!n) return std::nullopt;
    ARGB c = static_cast<ARGB>(*n);
    // Six digits carry no alpha and are made opaque: "#FF8000" gives 0xFFFF8000. The 0x form below
    // adds none, so "0xFF8000" gives 0x00FF8000, with alpha 0.
    return value.size() == 6 ? (c | 0xFF000000u) : c;
  }
  if (value.starts_with(L"0x") || value.starts_with(L"0X")) {
    value.remove_prefix(2);
    if (value.empty() || value.size() > 8) return std::nullopt;
    auto n = ParseNumber(value, 16);
    if (!n) return std::nullopt;
    return static_cast<ARGB>(*n);
  }
  auto n = ParseNumber(value, 10);
  if (!n || *n < 0) return std::nullopt;
  return static_cast<ARGB>(*n);
}

std::optional<RECT> ParseRect(std::wstring_view value) {
  auto v = ParseIntList(value, 4);
  if (!v) return std::nullopt;
  return RECT{(*v)[0], (*v)[1], (*v)[2], (*v)[3]};
}

std::optional<SIZE> ParseSize(std::wstring_view value) {
  auto v = ParseIntList(value, 2);
  if (!v) return std::nullopt;
  return SIZE{(*v)[0], (*v)[1]};
}

// Names keep their order and duplicates are kept too. An empty or blank list is valid and gives an
// empty vector; one malformed pair discards the whole list.
std::optional<std::vector<std::pair<std::wstring, std::wstring>>> ParseAttributeList(std::wstring_view list) {
  std::vector<std::pair<std::wstring, std::wstring>> out;
  std::size_t i = 0;
  auto skipSpace = [&] {
    while (i < list.size() && std::iswspace(static_cast<wint_t>(list[i]))) ++i;
  };
  while (true) {
    skipSpace();
    if (i >= list.size()) break;
    const std::size_t nameStart = i;
    while (i < list.size() && list[i] != L'=' && !std::iswspace(static_cast<wint_t>(list[i]))) ++i;
    std::wstring name(list.substr(nameStart, i - nameStart));
    skipSpace();
    if (name.empty() || i >= list.size() || list[i] != L'=') return std::nullopt;
    ++i;
    skipSpace();
    if (i >= list.size() || (list[i] != L'"' && list[i] != L'\'')) return std::nullopt;
    const wchar_t quote = list[i++];
    // The value ends at the next quote of the kind that opened it, so the other kind may appear
    // inside. There is no escape character.
    const std::size_t end = list.find(quote, i);
    if (end == std::wstring_view::npos) return std::nullopt;
    out.emplace_back(std::move(name), std::wstring(list.substr(i, end - i)));
    i = end + 1;
  }
  return out;
}

}  // namespace corvane::ui
