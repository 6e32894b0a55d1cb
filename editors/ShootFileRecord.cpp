/*
 * Translates between one bullet's values and its four consecutive entries in the "Events" array of
 * a JSON document. Reading uses the last two entries of the group and falls back to defaults for
 * whatever does not fit. ShootBulletReplacesData looks at the same entries without changing them,
 * so a caller can ask before WriteShootBullet overwrites something. Amounts read from the document
 * are brought into the 32-bit range on the way in.
 */
#include "editors/ShootFileRecord.h"

#include "device/JsonAccess.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace corvane::editors {

namespace {

using device::EntryOf;
using device::MemberOf;
using device::TextOf;

// The limits are 64-bit so that values are compared before they are narrowed.
constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();

std::int32_t Nearest(std::int64_t value) {
  return static_cast<std::int32_t>(value < kMin ? kMin : value > kMax ? kMax : value);
}

template <typename Char>
std::int32_t ParseDecimal(std::basic_string_view<Char> text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  // The value is at most 2147483647 before a step, so the step gives at most 21474836479, far
  // inside 64 bits. "3000000000" is read in full and then cut to 2147483647 by Nearest.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Past the int range the value only needs to stay past it.
    if (value <= kMax) value = value * 10 + (text[i] - '0');
  }
  return Nearest(negative ? -value : value);
}

// An integer number, or decimal text as macro files allow it; anything else is absent (0).
std::int32_t AmountOf(const Json::Value& element, const char* key) {
  const Json::Value& value = MemberOf(element, key);
  if (value.isString()) return ParseDecimal(std::string_view(value.asString()));
  // Booleans are refused by name, so that true does not count as the amount 1.
  if (value.isBool() || !value.isNumeric()) return 0;
  if (value.isInt64()) return Nearest(value.asInt64());
  // Values that fit a signed 64-bit integer have returned above, so this one is surely too large.
  if (value.isUInt64()) return static_cast<std::int32_t>(kMax);
  const double d = value.asDouble();
  // A real such as 5.0 already passed isInt64. What is left is a fraction like 2.5, which reads 0,
  // or a whole number beyond 64 bits, which takes the limit on its side.
  if (!std::isfinite(d) || std::trunc(d) != d) return 0;
  return d < 0 ? static_cast<std::int32_t>(kMin) : static_cast<std::int32_t>(kMax);
}

bool IsDown(const Json::Value& element) {
  std::string action = TextOf(element, "Action");
  // Only ASCII letters are folded, so "Down" and "DOWN" match; a different or missing action means
  // the opposite direction.
  for (char& c : action) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return action == "down";
}

Json::Value Event(const char* action, std::int32_t button, std::int32_t delay, int type) {
  Json::Value event(Json::objectValue);
  event["Action"] = action;
  event["Button"] = button;
  event["Delay"] = delay;
  event["Type"] = type;
  return event;
}

// Bullet 0 starts at entry 0 and bullet 29 at 116, its last entry being 119. The index is
// unsigned, so a negative bullet must be turned away before this.
Json::ArrayIndex FirstElement(int bullet) { return static_cast<Json::ArrayIndex>(bullet) * kShootEventsPerBullet; }

}  // namespace

bool IsUtf8Text(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    // The smallest code that needs this many bytes; C0 80 decodes to 0, below 0x80, and is
    // refused.
    std::uint32_t lowest = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, code = lead & 0x1F, lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, code = lead & 0x0F, lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, code = lead & 0x07, lowest = 0x10000;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text fails here, before its missing bytes are read.
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if (code < lowest || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
    i += length;
  }
  return true;
}

std::int32_t DecimalTextValue(std::wstring_view text) { return ParseDecimal(text); }
std::int32_t DecimalTextValue(std::string_view text) { return ParseDecimal(text); }

ShootBullet ReadShootBullet(const Json::Value& root, int bullet) {
  ShootBullet out;
  if (bullet < 0 || bullet >= kShootBullets) return out;
  const Json::Value& events = MemberOf(root, "Events");
  const Json::Value& horizontal = EntryOf(events, FirstElement(bullet) + 2);
  const Json::Value& vertical = EntryOf(events, FirstElement(bullet) + 3);
  out.left = IsDown(horizontal);
  out.x = AmountOf(horizontal, "Button");
  out.up = IsDown(vertical);
  out.y = AmountOf(vertical, "Button");
  // Only the vertical move's delay is read; the horizontal one is written as a fixed 5.
  out.delay = AmountOf(vertical, "Delay");
  return out;
}

bool ShootBulletReplacesData(const Json::Value& root, int bullet) {
  // A null root holds nothing that could be lost.
  if (!root.isObject()) return !root.isNull();
  if (!root.isMember("Events")) return false;
  const Json::Value& events = root["Events"];
  if (!events.isArray()) return true;
  for (Json::ArrayIndex i = 0; i < kShootEventsPerBullet; ++i) {
    const Json::Value& element = EntryOf(events, FirstElement(bullet) + i);
    if (!element.isNull() && !element.isObject()) return true;
  }
  return false;
}

void WriteShootBullet(Json::Value& root, int bullet, const ShootBullet& values) {
  if (bullet < 0 || bullet >= kShootBullets) return;
  if (!root.isObject()) root = Json::Value(Json::objectValue);
  Json::Value& events = device::ArrayMember(root, "Events");
  const Json::Value fresh[kShootEventsPerBullet] = {
      Event("down", 1, 10, 1),
      Event("up", 1, 0, 1),
      Event(values.left ? "down" : "up", values.x, 5, 4),
      Event(values.up ? "down" : "up", values.y, values.delay, 5),
  };
  for (Json::ArrayIndex i = 0; i < kShootEventsPerBullet; ++i) {
    Json::Value& element = device::ObjectEntry(events, FirstElement(bullet) + i);
    // Copying the members one by one keeps any other members the element already has.
    for (const char* key : {"Action", "Button", "Delay", "Type"}) element[key] = fresh[i][key];
  }
}

}  // namespace corvane::editors
