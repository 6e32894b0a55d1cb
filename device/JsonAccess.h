#pragma once
// Type-checked access to values read from files. Readers never insert and never throw: a member of
// the wrong type reads exactly like a missing one. Writers replace a container of the wrong type
// with an empty one of the right type, so a broken document is repaired rather than fatal.

#include <json/json.h>

#include <cstdint>
#include <string>

namespace corvane::device {

// Null unless parent is an object holding key.
const Json::Value& MemberOf(const Json::Value& parent, const char* key);
// Null unless parent is an array longer than index.
const Json::Value& EntryOf(const Json::Value& parent, Json::ArrayIndex index);
// A member of a temporary would dangle.
const Json::Value& MemberOf(Json::Value&& parent, const char* key) = delete;
const Json::Value& EntryOf(Json::Value&& parent, Json::ArrayIndex index) = delete;
// Number of entries when value is an array, else 0.
Json::ArrayIndex ArraySizeOf(const Json::Value& value);

// Integers: numbers (fractions cut toward zero), booleans as 1 and 0; anything else, and numbers
// outside the 64-bit range, read as 0.
std::int64_t IntegerOf(const Json::Value& value);
std::int64_t IntegerOf(const Json::Value& parent, const char* key);
// An integer kept inside [low, high].
std::int64_t ClampedIntegerOf(const Json::Value& parent, const char* key, std::int64_t low, std::int64_t high);
// Truth values: a non-zero number or true.
bool TruthOf(const Json::Value& parent, const char* key);
// Text of a string member; empty for anything else.
std::string TextOf(const Json::Value& parent, const char* key);

// Writable members and entries, created (or replaced when of the wrong type) on the way.
Json::Value& ObjectMember(Json::Value& parent, const char* key);
Json::Value& ArrayMember(Json::Value& parent, const char* key);
Json::Value& ObjectEntry(Json::Value& array, Json::ArrayIndex index);
Json::Value& ArrayEntry(Json::Value& array, Json::ArrayIndex index);

// A packed word of two 16-bit halves: lowKey in bits 0-15, highKey in bits 16-31.
std::uint32_t PackedWordOf(const Json::Value& object, const char* lowKey, const char* highKey);
void SetPackedWord(Json::Value& object, const char* lowKey, const char* highKey, std::uint32_t word);

}  // namespace corvane::device
