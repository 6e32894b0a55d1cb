/*
 * Turns the text of an image description into a TDrawInfo. Parse runs Apply over the description
 * and then over the modification, both writing into the same structure; Apply cuts the text into
 * pairs and ApplyPair converts each value and stores it. Malformed text raises no error: it sets
 * truncated and ends that one text, and the fields read so far are kept.
 */
#include "platform/ui/render/ImageDescription.h"

#include <algorithm>
#include <cwctype>

namespace corvane::render {
namespace {

constexpr long kMaxCoordinate = 1000000;

std::wstring_view Trim(std::wstring_view s) {
  while (!s.empty() && std::iswspace(s.front())) s.remove_prefix(1);
  while (!s.empty() && std::iswspace(s.back())) s.remove_suffix(1);
  return s;
}

// Only the four letters count, so "TRUE" is true while "1" and " true" are false.
bool IsTrue(std::wstring_view value) {
  if (value.size() != 4) return false;
  std::wstring lower;
  for (wchar_t c : value) lower.push_back(static_cast<wchar_t>(std::towlower(c)));
  return lower == L"true";
}

// One decimal number at s[pos], sign allowed; pos moves past it.
long ReadNumber(std::wstring_view s, std::size_t& pos) {
  bool negative = false;
  if (pos < s.size() && (s[pos] == L'-' || s[pos] == L'+')) negative = s[pos++] == L'-';
  long value = 0;
  while (pos < s.size() && s[pos] >= L'0' && s[pos] <= L'9') {
    // Capping after each digit keeps the product small: at most 1000000 * 10 + 9, which a 32-bit
    // long holds however many digits follow.
    value = std::min(kMaxCoordinate, value * 10 + (s[pos] - L'0'));
    ++pos;
  }
  return negative ? -value : value;
}

// Four numbers, each followed by one separator character.
RECT ReadRect(std::wstring_view s) {
  long v[4] = {0, 0, 0, 0};
  std::size_t pos = 0;
  for (long& n : v) {
    // "1,2,3,4" fills all four, and "5,6" gives 5, 6, 0, 0. Since exactly one character is
    // skipped, the space in "1, 2,3,4" reads as a number of its own: 1, 0, 2, 3.
    n = ReadNumber(s, pos);
    if (pos >= s.size()) break;
    ++pos;
  }
  return RECT{static_cast<LONG>(v[0]), static_cast<LONG>(v[1]), static_cast<LONG>(v[2]), static_cast<LONG>(v[3])};
}

// Reads up to eight digits and stops at the first character that is not one. "#FF00FF" gives
// 0xFFFF00FF, "80FF00FF" keeps its own alpha of 0x80, and text that starts with no digit gives 0,
// which means no mask.
DWORD ReadHexColour(std::wstring_view s) {
  if (!s.empty() && s.front() == L'#') s.remove_prefix(1);
  if (s.size() > 2 && s[0] == L'0' && (s[1] == L'x' || s[1] == L'X')) s.remove_prefix(2);
  DWORD value = 0;
  std::size_t i = 0;
  for (; i < s.size() && i < 8; ++i) {
    wchar_t c = s[i];
    int digit = 0;
    if (c >= L'0' && c <= L'9') digit = c - L'0';
    else if (c >= L'a' && c <= L'f') digit = c - L'a' + 10;
    else if (c >= L'A' && c <= L'F') digit = c - L'A' + 10;
    else break;
    value = (value << 4) | static_cast<DWORD>(digit);
  }
  // "#RRGGBB" names an opaque colour, so black is a usable key too.
  if (i > 0 && i <= 6) value |= 0xFF000000u;
  return value;
}

bool IsFlagKey(std::wstring_view key) {
  return key == L"hole" || key == L"xtiled" || key == L"ytiled" || key == L"hsl";
}

}  // namespace

TDrawInfo ImageDescription::Parse(std::wstring_view description, std::wstring_view modify, LoneFlags loneFlags) {
  TDrawInfo info;
  if (description.size() > kMaxLength || modify.size() > kMaxLength) {
    info.truncated = true;
    return info;
  }
  info.drawString.assign(description);
  if (!modify.empty()) info.drawString.append(L" ").append(modify);
  Apply(info, description, loneFlags);
  // Fields that modify does not name keep their value: "file='a.png' fade='100'" with "fade='200'"
  // gives a.png at 200. It is parsed even if the description was cut short, and truncated then
  // stays set.
  Apply(info, modify, loneFlags);
  return info;
}

void ImageDescription::Apply(TDrawInfo& info, std::wstring_view text, LoneFlags loneFlags) {
  if (Trim(text).empty()) return;
  // Without a quote the whole trimmed text is the name, inner spaces and '=' included. In modify
  // such a text replaces the image name.
  if (text.find(L'\'') == std::wstring_view::npos) {
    info.imageName.assign(Trim(text));
    return;
  }
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && text[pos] == L' ') ++pos;
    if (pos >= text.size()) return;
    std::size_t keyEnd = pos;
    while (keyEnd < text.size() && text[keyEnd] != L'=' && text[keyEnd] != L' ') ++keyEnd;
    std::wstring_view key = text.substr(pos, keyEnd - pos);
    if (keyEnd >= text.size() || text[keyEnd] != L'=') {
      // A lone flag word means true; anything else ends the description.
      if (loneFlags == LoneFlags::Stop || !IsFlagKey(key)) {
        info.truncated = true;
        return;
      }
      // A flag key is never empty, so moving pos to keyEnd makes progress and the loop cannot
      // stall on it.
      ApplyPair(info, key, L"true");
      pos = keyEnd;
      continue;
    }
    std::size_t open = keyEnd + 1;
    if (open >= text.size() || text[open] != L'\'') {
      info.truncated = true;
      return;
    }
    // The value runs to the next quote, so it may hold spaces and '=' but no quote: there is no
    // escape for one.
    std::size_t close = text.find(L'\'', open + 1);
    if (close == std::wstring_view::npos) {
      info.truncated = true;
      return;
    }
    ApplyPair(info, key, text.substr(open + 1, close - open - 1));
    pos = close + 1;
    if (pos < text.size() && text[pos] != L' ') {
      info.truncated = true;
      return;
    }
  }
}

void ImageDescription::ApplyPair(TDrawInfo& info, std::wstring_view key, std::wstring_view value) {
  // An empty value leaves the field as it was, so modify cannot blank a file name; a flag is
  // turned off by a value such as 'false'.
  if (value.empty()) return;
  if (key == L"file" || key == L"res") {
    info.imageName.assign(value);
  } else if (key == L"restype") {
    info.resType.assign(value);
  } else if (key == L"dest") {
    info.dest = ReadRect(value);
    // Tells a written dest of '0,0,0,0' from a missing one, as both leave the same rectangle.
    info.hasDest = true;
  } else if (key == L"source") {
    info.source = ReadRect(value);
  } else if (key == L"corner") {
    info.corner = ReadRect(value);
  } else if (key == L"mask") {
    info.mask = ReadHexColour(value);
  } else if (key == L"fade") {
    std::size_t pos = 0;
    info.fade = static_cast<int>(std::clamp<long>(ReadNumber(value, pos), 0, 255));
  } else if (key == L"hole") {
    info.hole = IsTrue(value);
  } else if (key == L"xtiled") {
    info.tiledX = IsTrue(value);
  } else if (key == L"ytiled") {
    info.tiledY = IsTrue(value);
  } else if (key == L"hsl") {
    info.hsl = IsTrue(value);
  }
}

}  // namespace corvane::render
