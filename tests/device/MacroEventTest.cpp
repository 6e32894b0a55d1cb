/*
 * Checks how one macro event in JSON becomes a four-byte record: the delay's low and high byte,
 * the type with the press bit, and the button. Each text is parsed by CJsonFile, handed to
 * ParseMacroEvent, and compared byte by byte. Members that are missing or of the wrong type leave
 * zero bits and the call still succeeds, whereas a value that is no object is refused.
 */
#include "device/MacroEvent.h"

#include "device/CJsonFile.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

using Bytes = std::array<std::uint8_t, kMacroEventSize>;

Bytes BytesOf(const MacroEvent& e) { return {e.delay[0], e.delay[1], e.typeDown, e.button}; }

// A text that does not parse is recorded as a failure, and the test goes on with a null value.
Json::Value Parse(const std::string& text) {
  corvane::Result<Json::Value> v = CJsonFile::ParseJsonText(text);
  EXPECT_TRUE(v.IsOk()) << text;
  return v.IsOk() ? v.Value() : Json::Value();
}

}  // namespace

TEST(MacroEvent, ParseMacroEventBytes) {
  struct Row {
    const char* name;
    const char* event;
    Bytes bytes;  // delay low, delay high, type | down bit, button
    bool result;
  };
  // Numbers are cut to the width of their field. Button 260 is 0x104 and leaves 0x04; type 130 is
  // 0x82, whose top bit is also the press bit; the largest 64-bit type leaves 0xFF. Button 1e300
  // fits no integer and gives 0. A delay text is read up to its first character that is no digit,
  // after leading blanks, so "  25ms" gives 25 = 0x19.
  const Row rows[] = {
      // Members of the wrong type count as absent; nothing throws.
      {"button as text", R"({"Action":"down","Button":"4","Delay":"300","Type":1})", {0x2C, 0x01, 0x81, 0x00}, true},
      {"type as array", R"({"Action":"up","Button":4,"Delay":"300","Type":[1]})", {0x2C, 0x01, 0x00, 0x04}, true},
      {"delay as object", R"({"Action":"up","Button":4,"Delay":{},"Type":1})", {0x00, 0x00, 0x01, 0x04}, true},
      {"action as number", R"({"Action":1,"Button":4,"Delay":"300","Type":1})", {0x2C, 0x01, 0x01, 0x04}, true},
      {"huge button", R"({"Button":1e300,"Type":18446744073709551615})", {0x00, 0x00, 0xFF, 0x00}, true},
      {"not an object", R"([1,2,3])", {0, 0, 0, 0}, false},
      {"null", "null", {0, 0, 0, 0}, false},
      // 300 ms = 0x012C.
      {"release", R"({"Action":"up","Button":4,"Delay":"300","Type":1})", {0x2C, 0x01, 0x01, 0x04}, true},
      {"press", R"({"Action":"down","Button":4,"Delay":"300","Type":1})", {0x2C, 0x01, 0x81, 0x04}, true},
      {"press is case sensitive", R"({"Action":"Down","Button":4,"Delay":"300","Type":1})", {0x2C, 0x01, 0x01, 0x04}, true},
      // 70000 = 0x11170: the low 16 bits are 4464 = 0x1170.
      {"delay keeps its low 16 bits", R"({"Action":"up","Button":4,"Delay":"70000","Type":1})", {0x70, 0x11, 0x01, 0x04}, true},
      {"delay as number", R"({"Action":"up","Button":4,"Delay":300,"Type":1})", {0x2C, 0x01, 0x01, 0x04}, true},
      {"delay with blanks and tail", R"({"Delay":"  25ms"})", {0x19, 0x00, 0x00, 0x00}, true},
      {"missing keys", R"({})", {0, 0, 0, 0}, true},
      {"low 8 bits of button and type", R"({"Action":"down","Button":260,"Type":130})", {0, 0, 0x82, 0x04}, true},
      {"booleans read as 1", R"({"Button":true,"Type":true})", {0, 0, 0x01, 0x01}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MacroEvent out{};
    EXPECT_EQ(ParseMacroEvent(Parse(row.event), out), row.result);
    EXPECT_EQ(BytesOf(out), row.bytes);
  }
}

TEST(MacroEvent, AccessorsDecodeTheRecord) {
  MacroEvent e{};
  ASSERT_TRUE(ParseMacroEvent(Parse(R"({"Action":"down","Button":9,"Delay":"4464","Type":3})"), e));
  // 4464 is 0x1170, stored as 0x70, 0x11; joined in the wrong order the bytes would give 0x7011 =
  // 28689.
  EXPECT_EQ(e.Delay(), 4464);
  EXPECT_TRUE(e.IsDown());
  // The top bit marks the press, so the type is what remains of 0x83 without it.
  EXPECT_EQ(e.typeDown & 0x7F, 3);
}
