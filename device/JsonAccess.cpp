/*
 * Reads and writes JSON values without trusting their types. Readers go through MemberOf or
 * EntryOf, which answer a missing or mistyped value with one shared null, and the conversions turn
 * that null into 0, false or empty text. Writers first force the container to the right type,
 * dropping whatever else it held, and hand back a reference into the document for further nesting.
 */
#include "device/JsonAccess.h"

#include <cmath>
#include <cstring>

namespace corvane::device {
namespace {

const Json::Value& Null() {
  // Static, so that the reference handed out stays valid after the call.
  static const Json::Value s_null;
  return s_null;
}

void MakeObject(Json::Value& value) {
  if (!value.isObject()) value = Json::Value(Json::objectValue);
}

void MakeArray(Json::Value& value) {
  if (!value.isArray()) value = Json::Value(Json::arrayValue);
}

}  // namespace

const Json::Value& MemberOf(const Json::Value& parent, const char* key) {
  // The type test comes first because jsoncpp's find rejects a value that is neither an object nor
  // null.
  if (!parent.isObject()) return Null();
  const Json::Value* found = parent.find(key, key + std::strlen(key));
  return found != nullptr ? *found : Null();
}

const Json::Value& EntryOf(const Json::Value& parent, Json::ArrayIndex index) {
  if (!parent.isArray() || index >= parent.size()) return Null();
  return parent[index];
}

Json::ArrayIndex ArraySizeOf(const Json::Value& value) { return value.isArray() ? value.size() : 0; }

std::int64_t IntegerOf(const Json::Value& value) {
  switch (value.type()) {
    case Json::intValue:
      return value.asInt64();
    case Json::uintValue:
      // Above the signed range the low bits are what every caller keeps.
      return static_cast<std::int64_t>(value.asUInt64());
    case Json::realValue: {
      const double d = value.asDouble();
      // 2^63 is exact in a double; anything at or beyond it (or not a number) has no integer.
      if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) return 0;
      return static_cast<std::int64_t>(d);
    }
    case Json::booleanValue:
      return value.asBool() ? 1 : 0;
    default:
      return 0;
  }
}

std::int64_t IntegerOf(const Json::Value& parent, const char* key) { return IntegerOf(MemberOf(parent, key)); }

std::int64_t ClampedIntegerOf(const Json::Value& parent, const char* key, std::int64_t low, std::int64_t high) {
  const std::int64_t v = IntegerOf(parent, key);
  // A missing member reads as 0 and is then clamped: with limits 1 and 10 it gives 1.
  return v < low ? low : (v > high ? high : v);
}

bool TruthOf(const Json::Value& parent, const char* key) {
  const Json::Value& v = MemberOf(parent, key);
  if (v.isBool()) return v.asBool();
  // Fractions are tested as doubles because IntegerOf would cut 0.5 to 0 and make it false.
  if (v.isDouble() && !v.isIntegral()) return v.asDouble() != 0.0;
  return IntegerOf(v) != 0;
}

std::string TextOf(const Json::Value& parent, const char* key) {
  const Json::Value& v = MemberOf(parent, key);
  return v.isString() ? v.asString() : std::string();
}

Json::Value& ObjectMember(Json::Value& parent, const char* key) {
  MakeObject(parent);
  // Indexing inserts a null for a missing key, which MakeObject then turns into an empty object.
  Json::Value& member = parent[key];
  MakeObject(member);
  return member;
}

Json::Value& ArrayMember(Json::Value& parent, const char* key) {
  MakeObject(parent);
  Json::Value& member = parent[key];
  MakeArray(member);
  return member;
}

Json::Value& ObjectEntry(Json::Value& array, Json::ArrayIndex index) {
  MakeArray(array);
  // An index past the end lengthens the array: entry 3 of an empty array makes its size 4.
  Json::Value& entry = array[index];
  MakeObject(entry);
  return entry;
}

Json::Value& ArrayEntry(Json::Value& array, Json::ArrayIndex index) {
  MakeArray(array);
  Json::Value& entry = array[index];
  MakeArray(entry);
  return entry;
}

std::uint32_t PackedWordOf(const Json::Value& object, const char* lowKey, const char* highKey) {
  // The masks stop a wide or negative half from spilling over: -1 becomes 0xFFFF. Halves 0x1234
  // and 0x5678 pack to 0x56781234.
  const auto low = static_cast<std::uint32_t>(IntegerOf(object, lowKey)) & 0xFFFFu;
  const auto high = static_cast<std::uint32_t>(IntegerOf(object, highKey)) & 0xFFFFu;
  return low | (high << 16);
}

void SetPackedWord(Json::Value& object, const char* lowKey, const char* highKey, std::uint32_t word) {
  if (!object.isObject()) object = Json::Value(Json::objectValue);
  object[lowKey] = Json::UInt{word & 0xFFFFu};
  object[highKey] = Json::UInt{word >> 16};
}

}  // namespace corvane::device
