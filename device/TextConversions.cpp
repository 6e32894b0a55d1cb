/*
 * Converts between wide and UTF-8 text, and picks apart or checks names. The conversions go
 * through the platform layer; the allocating ones then copy the result into a zero-terminated
 * buffer that the caller owns. Null pointers give an empty string or a null buffer, depending on
 * the return type.
 */
#include "device/TextConversions.h"

#include "platform/os/TextConvert.h"

#include <cstring>
#include <cwchar>

namespace {

std::unique_ptr<char[]> TerminatedCopy(const std::string& narrow) {
  auto copy = std::make_unique<char[]>(narrow.size() + 1);  // Value-initialised: the terminator is there.
  std::memcpy(copy.get(), narrow.data(), narrow.size());
  return copy;
}

}  // namespace

std::wstring DuiStringFromStdString(std::string text) {
  // Text after an embedded zero is dropped, as a reader of zero-terminated text would do.
  const std::size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return corvane::os::Utf8ToWide(text);
}

std::string WideToOemString(const wchar_t* text) {
  return text == nullptr ? std::string() : corvane::os::WideToUtf8(text);
}

std::wstring Utf8ToCString(const char* text) {
  return text == nullptr ? std::wstring() : corvane::os::Utf8ToWide(text);
}

std::unique_ptr<char[]> WideToAnsiAlloc(const wchar_t* text) {
  if (text == nullptr) return nullptr;
  return TerminatedCopy(corvane::os::WideToUtf8(text));
}

std::unique_ptr<char[]> CStringToOemAlloc(std::wstring text) {
  const std::size_t zero = text.find(L'\0');
  if (zero != std::wstring::npos) text.resize(zero);
  return TerminatedCopy(corvane::os::WideToUtf8(text));
}

bool IsPlainFileStem(const std::wstring& name) {
  if (name.empty() || name == L".") return false;
  // The explicit length 3 keeps the zero character in the set of refused characters. The ".." test
  // refuses it anywhere, so "a..b" fails too.
  return name.find_first_of(std::wstring(L"/\\\0", 3)) == std::wstring::npos && name.find(L"..") == std::wstring::npos;
}

bool SplitNameIndex(std::wstring name, std::wstring& prefix, long& index) {
  // Splits at the last underscore, so earlier ones stay in the prefix. name is a copy, so prefix
  // may be the very string the caller passed.
  const std::size_t underscore = name.rfind(L'_');
  if (underscore == std::wstring::npos) return false;
  prefix = name.substr(0, underscore + 1);
  // wcstol's rules: leading blanks and a sign, stop at the first non-digit, no digits gives 0.
  index = std::wcstol(name.c_str() + underscore + 1, nullptr, 10);
  return true;
}

char* RemoveChar(char* text, char c) {
  char* out = text;
  // out never gets ahead of in, so no character is overwritten before it is read.
  for (const char* in = text; *in != '\0'; ++in) {
    if (*in != c) *out++ = *in;
  }
  *out = '\0';
  return out;
}
