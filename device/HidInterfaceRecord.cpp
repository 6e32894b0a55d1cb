/*
 * Copies and compares interface records and reads their identifying numbers out of a device path.
 * The four getters share one parser, which finds a marker in either case and then reads digits up
 * to the first character that is not one in the chosen base. No state is kept between calls, and a
 * path without the marker gives the same 0 as a path that really holds 0.
 */
#include "device/HidInterfaceRecord.h"

#include <cwctype>

namespace {

wchar_t FoldCase(wchar_t c) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))); }

// Case-blind search, as StrStrIW finds a marker.
std::size_t FindCaseBlind(std::wstring_view text, std::wstring_view marker) {
  // An empty marker counts as not found instead of matching at position 0.
  if (marker.empty() || marker.size() > text.size()) return std::wstring_view::npos;
  for (std::size_t at = 0; at + marker.size() <= text.size(); ++at) {
    std::size_t i = 0;
    while (i < marker.size() && FoldCase(text[at + i]) == FoldCase(marker[i])) ++i;
    if (i == marker.size()) return at;
  }
  return std::wstring_view::npos;
}

// Returns -1 for a character that ends the number; in decimal "1a" therefore stops after the 1.
int DigitValue(wchar_t c, PathNumberBase base) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (base == PathNumberBase::Decimal) return -1;
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

}  // namespace

HidInterfaceRecord::HidInterfaceRecord(const HidInterfaceRecord& other) { *this = other; }

// The fields are copied by hand and the copy constructor comes here too, so a new field must be
// added to this list or copies will lack it.
HidInterfaceRecord& HidInterfaceRecord::operator=(const HidInterfaceRecord& other) {
  if (this == &other) return *this;
  vendorId = other.vendorId;
  productId = other.productId;
  interfaceNumber = other.interfaceNumber;
  collectionNumber = other.collectionNumber;
  kind = other.kind;
  subkind = other.subkind;
  present = other.present;
  usagePage = other.usagePage;
  usage = other.usage;
  pairFlag = other.pairFlag;
  pairIndex = other.pairIndex;
  path = other.path;
  return *this;
}

bool HidInterfaceRecord::IsSame(const HidInterfaceRecord& other) const {
  return vendorId == other.vendorId && productId == other.productId && interfaceNumber == other.interfaceNumber &&
         collectionNumber == other.collectionNumber && kind == other.kind && subkind == other.subkind &&
         usagePage == other.usagePage && usage == other.usage;
}

std::uint32_t ParsePathNumber(std::wstring_view path, std::wstring_view marker, PathNumberBase base) {
  std::size_t at = FindCaseBlind(path, marker);
  if (at == std::wstring_view::npos) return 0;
  const std::uint32_t radix = base == PathNumberBase::Decimal ? 10 : 16;
  std::uint32_t value = 0;
  for (std::size_t i = at + marker.size(); i < path.size(); ++i) {
    int digit = DigitValue(path[i], base);
    if (digit < 0) break;
    // For "vid_1A2B" the value runs 1, 26, 418, 6699, which is 0x1A2B.
    value = value * radix + static_cast<std::uint32_t>(digit);
  }
  return value;
}

std::uint16_t GetVidFromPath(std::wstring_view path) {
  // The cast keeps the low 16 bits, so "vid_12345" gives 0x2345.
  return static_cast<std::uint16_t>(ParsePathNumber(path, L"vid_", PathNumberBase::Hexadecimal));
}

std::uint16_t GetPidFromPath(std::wstring_view path) {
  return static_cast<std::uint16_t>(ParsePathNumber(path, L"pid_", PathNumberBase::Hexadecimal));
}

std::uint16_t GetMiFromPath(std::wstring_view path) {
  return static_cast<std::uint16_t>(ParsePathNumber(path, L"&mi_", PathNumberBase::Hexadecimal));
}

std::uint16_t GetColFromPath(std::wstring_view path) {
  return static_cast<std::uint16_t>(ParsePathNumber(path, L"&col", PathNumberBase::Hexadecimal));
}
