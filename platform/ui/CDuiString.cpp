/*
 * Implements a wide string over std::wstring with int lengths and positions, plus the case-blind
 * comparison and the formatting it relies on. Null text counts as empty in Assign, the comparisons
 * and operator+, while a null pattern matches nothing in Find and Replace. Format and AppendFormat
 * both go through FormatWide, which first has ToLibcWideFormat rewrite the format so that a plain
 * %s takes wide text.
 */
#include "platform/ui/CDuiString.h"

#include "platform/os/CaseFold.h"

#include <algorithm>
#include <cstdarg>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace corvane::ui {

namespace {
constexpr std::size_t kMaxFormattedLength = 64 * 1024;
}

int CompareNoCase(const wchar_t* a, const wchar_t* b) {
  a = a ? a : L"";
  b = b ? b : L"";
  // Both strings advance in step and a shorter one sorts first: for "ab" and "abc" the third step
  // compares 0 with 'c' and returns -1.
  for (;; ++a, ++b) {
    const wchar_t ca = corvane::os::FoldChar(*a);
    const wchar_t cb = corvane::os::FoldChar(*b);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) { return corvane::os::EqualsCaseBlind(a, b); }

// A wide printf in libc reads %s as narrow text, so "%-10s" becomes "%-10ls" and "%S" becomes
// "%s". A directive with its own size, such as "%hs", is kept.
std::wstring ToLibcWideFormat(const wchar_t* format) {
  std::wstring out;
  for (const wchar_t* p = format; *p; ++p) {
    out += *p;
    if (*p != L'%') continue;
    // The pair is taken whole, or the second percent sign would be read as the start of a
    // directive.
    if (p[1] == L'%') {
      out += *++p;
      continue;
    }
    // Copy flags, width, precision; then fix the size of %s/%c.
    ++p;
    while (*p && std::wcschr(L"-+ #0123456789.*", *p)) out += *p++;
    bool sized = false;
    while (*p && std::wcschr(L"hlLqjzt", *p)) {
      sized = true;
      out += *p++;
    }
    // The format ended inside a directive. Without this break the loop's own ++p would step past
    // the terminator.
    if (!*p) break;
    if (!sized && (*p == L's' || *p == L'c')) {
      out += L'l';
      out += *p;
    } else if (!sized && (*p == L'S' || *p == L'C')) {
      out += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(*p)));
    } else {
      out += *p;
    }
  }
  return out;
}

// out is cleared before the arguments are read, so no argument may point into it. It stays empty
// when the result is false.
bool FormatWide(std::wstring& out, const wchar_t* format, va_list args) {
  out.clear();
  if (!format) return false;
  const std::wstring fixed = ToLibcWideFormat(format);
  std::vector<wchar_t> buffer(256);
  while (buffer.size() <= kMaxFormattedLength) {
    // vswprintf uses up the va_list it is given, so each try needs a fresh copy.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vswprintf(buffer.data(), buffer.size(), fixed.c_str(), copy);
    va_end(copy);
    if (n >= 0) {
      out.assign(buffer.data(), static_cast<std::size_t>(n));
      return true;
    }
    // vswprintf gives no length on overflow; grow and retry, within the limit.
    buffer.resize(buffer.size() * 4);
  }
  return false;
}

}  // namespace corvane::ui

CDuiString::CDuiString(const wchar_t* text, int length) { Assign(text, length); }

wchar_t CDuiString::GetAt(int index) const {
  if (index < 0 || index >= GetLength()) return 0;
  return m_text[static_cast<std::size_t>(index)];
}

void CDuiString::Assign(const wchar_t* text, int length) {
  if (!text) {
    m_text.clear();
    return;
  }
  if (length < 0) {
    m_text = text;
    return;
  }
  // Capping at the real length keeps a large length from reading past the terminator: "abc" with
  // length 10 gives "abc".
  const std::size_t real = std::wcslen(text);
  m_text.assign(text, std::min(real, static_cast<std::size_t>(length)));
}

CDuiString& CDuiString::operator=(const wchar_t* text) {
  Assign(text);
  return *this;
}
CDuiString& CDuiString::operator+=(const wchar_t* text) {
  Append(text);
  return *this;
}
CDuiString& CDuiString::operator+=(const CDuiString& text) {
  m_text += text.m_text;
  return *this;
}
CDuiString& CDuiString::operator+=(wchar_t ch) {
  m_text += ch;
  return *this;
}

int CDuiString::Compare(const wchar_t* text) const {
  const int c = m_text.compare(text ? text : L"");
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int CDuiString::CompareNoCase(const wchar_t* text) const { return corvane::ui::CompareNoCase(m_text.c_str(), text); }

void CDuiString::MakeUpper() {
  for (auto& c : m_text) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
}
void CDuiString::MakeLower() {
  for (auto& c : m_text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
}

CDuiString CDuiString::Left(int length) const { return Mid(0, length); }

CDuiString CDuiString::Mid(int pos, int length) const {
  // A negative pos moves to the start without shortening length: Mid(-2, 3) of "abcdef" is "abc".
  if (pos < 0) pos = 0;
  if (pos >= GetLength()) return {};
  const std::size_t count = length < 0 ? std::wstring::npos : static_cast<std::size_t>(length);
  return CDuiString(m_text.substr(static_cast<std::size_t>(pos), count));
}

CDuiString CDuiString::Right(int length) const {
  if (length <= 0) return {};
  if (length >= GetLength()) return *this;
  return Mid(GetLength() - length);
}

int CDuiString::Find(wchar_t ch, int pos) const {
  if (pos < 0 || pos > GetLength()) return -1;
  const auto at = m_text.find(ch, static_cast<std::size_t>(pos));
  return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CDuiString::Find(const wchar_t* text, int pos) const {
  if (!text || pos < 0 || pos > GetLength()) return -1;
  const auto at = m_text.find(text, static_cast<std::size_t>(pos));
  return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CDuiString::ReverseFind(wchar_t ch) const {
  const auto at = m_text.rfind(ch);
  return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CDuiString::Replace(const wchar_t* from, const wchar_t* to) {
  if (!from || !*from) return 0;
  const std::wstring f(from);
  const std::wstring t(to ? to : L"");
  int count = 0;
  // The search resumes behind the inserted text, so it ends even when to contains from: replacing
  // "a" by "aa" in "aba" gives "aabaa" and a count of 2.
  for (std::size_t at = m_text.find(f); at != std::wstring::npos; at = m_text.find(f, at + t.size())) {
    m_text.replace(at, f.size(), t);
    ++count;
  }
  return count;
}

int CDuiString::Format(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  const bool ok = corvane::ui::FormatWide(m_text, format, args);
  va_end(args);
  // -1 tells a failure from a valid empty result, which returns 0.
  return ok ? GetLength() : -1;
}

int CDuiString::AppendFormat(const wchar_t* format, ...) {
  // Formatting into a separate string lets the current text serve as an argument, and leaves it
  // unchanged on failure.
  std::wstring more;
  va_list args;
  va_start(args, format);
  const bool ok = corvane::ui::FormatWide(more, format, args);
  va_end(args);
  if (!ok) return -1;
  m_text += more;
  return GetLength();
}

CDuiString operator+(const CDuiString& a, const CDuiString& b) { return CDuiString(a.Str() + b.Str()); }
CDuiString operator+(const CDuiString& a, const wchar_t* b) { return CDuiString(a.Str() + (b ? b : L"")); }
CDuiString operator+(const wchar_t* a, const CDuiString& b) { return CDuiString((a ? a : L"") + b.Str()); }
