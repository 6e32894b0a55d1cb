#pragma once
// One bullet of a recoil file: four events, of which the editor shows the two moves. Pure; UI thread.

#include <json/json.h>

#include <cstdint>
#include <string_view>

namespace corvane::editors {

inline constexpr int kShootGuns = 4;
inline constexpr int kShootBullets = 30;
inline constexpr Json::ArrayIndex kShootEventsPerBullet = 4;

struct ShootBullet {
  bool left = false;  // horizontal pull; false pulls right
  std::int32_t x = 0;
  bool up = false;  // vertical pull; false pulls down
  std::int32_t y = 0;
  std::int32_t delay = 0;
};

// Decimal text as the edits hold it: leading blanks and a sign, then digits up to the first other
// character; no digits read 0, and values past the int range read as its nearest end.
std::int32_t DecimalTextValue(std::wstring_view text);
std::int32_t DecimalTextValue(std::string_view text);

// True when text is well-formed UTF-8. A document in any other encoding cannot be written back
// as it was read: the writer replaces what it cannot encode.
bool IsUtf8Text(std::string_view text);

// The bullet's values from a document of any shape; whatever is missing or of another type reads
// as a pull right and down with amounts and delay 0.
ShootBullet ReadShootBullet(const Json::Value& root, int bullet);

// True when writing the bullet must replace something that is there: a root that is no object,
// an "Events" that is no array, or one of the bullet's elements that is no object.
bool ShootBulletReplacesData(const Json::Value& root, int bullet);

// Writes the sixteen members of the bullet's four elements and nothing else; whatever stands in
// the way (see above) is replaced, and missing elements before them become null.
void WriteShootBullet(Json::Value& root, int bullet, const ShootBullet& values);

}  // namespace corvane::editors
