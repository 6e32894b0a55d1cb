#pragma once
// The toolkit's wide text. Format takes the Windows reading of wide format strings: "%s" is a
// wide string and "%S" a narrow one.

#include "platform/ui/UIDefs.h"

#include <cstdarg>
#include <string>
#include <string_view>

class CDuiString {
public:
  CDuiString() = default;
  CDuiString(const wchar_t* text) : m_text(text ? text : L"") {}
  CDuiString(const wchar_t* text, int length);
  CDuiString(std::wstring text) : m_text(std::move(text)) {}
  CDuiString(std::wstring_view text) : m_text(text) {}
  explicit CDuiString(wchar_t ch) : m_text(1, ch) {}

  int GetLength() const { return static_cast<int>(m_text.size()); }
  bool IsEmpty() const { return m_text.empty(); }
  void Empty() { m_text.clear(); }
  const wchar_t* GetData() const { return m_text.c_str(); }
  operator const wchar_t*() const { return m_text.c_str(); }
  const std::wstring& Str() const { return m_text; }
  wchar_t GetAt(int index) const;
  wchar_t operator[](int index) const { return GetAt(index); }

  void Assign(const wchar_t* text, int length = -1);
  void Append(const wchar_t* text) { m_text += text ? text : L""; }
  CDuiString& operator=(const wchar_t* text);
  CDuiString& operator+=(const wchar_t* text);
  CDuiString& operator+=(const CDuiString& text);
  CDuiString& operator+=(wchar_t ch);

  int Compare(const wchar_t* text) const;
  int CompareNoCase(const wchar_t* text) const;
  bool operator==(const wchar_t* text) const { return Compare(text) == 0; }
  bool operator==(const CDuiString& text) const { return m_text == text.m_text; }
  bool operator<(const CDuiString& text) const { return m_text < text.m_text; }

  void MakeUpper();
  void MakeLower();
  CDuiString Left(int length) const;
  CDuiString Mid(int pos, int length = -1) const;
  CDuiString Right(int length) const;
  int Find(wchar_t ch, int pos = 0) const;
  int Find(const wchar_t* text, int pos = 0) const;
  int ReverseFind(wchar_t ch) const;
  int Replace(const wchar_t* from, const wchar_t* to);

  // printf-style; returns the new length, or -1 (text left empty) on a bad format.
  int Format(const wchar_t* format, ...);
  int AppendFormat(const wchar_t* format, ...);

private:
  std::wstring m_text;
};

CDuiString operator+(const CDuiString& a, const CDuiString& b);
CDuiString operator+(const CDuiString& a, const wchar_t* b);
CDuiString operator+(const wchar_t* a, const CDuiString& b);

namespace corvane::ui {
// Case-blind compare of two wide texts (null reads as empty).
int CompareNoCase(const wchar_t* a, const wchar_t* b);
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);
// The Windows reading of a wide format string, rewritten for the C library's.
std::wstring ToLibcWideFormat(const wchar_t* format);
// Formats with the Windows reading; false on a bad format or an over-long result.
bool FormatWide(std::wstring& out, const wchar_t* format, va_list args);
}  // namespace corvane::ui
