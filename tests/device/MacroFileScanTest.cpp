// The direct scan of macro files: what it takes gives exactly the parsed document's events,
// everything else it declines, and the macro list reads declined files as before.

#include "device/MacroFileScan.h"

#include "device/CJsonFile.h"
#include "device/MacroImage.h"
#include "platform/os/DebugOutputSink.h"
#include "tests/device/JsonTestFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

using corvane::device::test::JsonTestFolder;
using corvane::os::DebugOutputSink;
using Bytes = std::array<std::uint8_t, kMacroEventSize>;

// The events of the full parse, as a declined file gets them.
std::vector<MacroEvent> ParsedEvents(const std::string& text) {
  // Comments are dropped just as in the full reading of the macro files below, so both comparisons
  // rest on the same parser setting.
  corvane::Result<Json::Value> doc = CJsonFile::ParseJsonText(text, JsonComments::Drop);
  EXPECT_TRUE(doc.IsOk()) << "the parser refuses a text the scan takes";
  return doc.IsOk() ? MacroFileEvents(doc.Value()) : std::vector<MacroEvent>();
}

// Turns the records into plain arrays, which EXPECT_EQ can compare and print as a whole.
std::vector<Bytes> BytesOf(const std::vector<MacroEvent>& events) {
  std::vector<Bytes> bytes;
  for (const MacroEvent& e : events) bytes.push_back({e.delay[0], e.delay[1], e.typeDown, e.button});
  return bytes;
}

// Arrays nested inside one event's member: the document is depth + 3 deep.
std::string Nested(int depth) {
  // The three extra levels are the root object, the Events array and the event object. A depth of
  // kMacroScanMaxDepth - 3 therefore lands exactly on the limit and must be taken, while
  // kMacroScanMaxDepth - 2 is one level too deep and must be declined.
  return R"({"Events": [{"Button": 1, "X": )" + std::string(depth, '[') + std::string(depth, ']') + "}]}";
}

// Declining is not an error verdict: it leaves the text to the full parser. Several rows are valid
// JSON, such as 1.0, 1e2, the escape in a value and the ten-digit number, and still have to be
// declined. Taking a text wrongly is the costly mistake, as its events would then differ from the
// parser's.
TEST(MacroFileScan, DeclinesWhatItIsNotSureOf) {
  struct Row {
    const char* name;
    // A std::string, since some rows carry a zero byte in the middle, where a plain C string would
    // end.
    std::string text;
  };
  const Row rows[] = {
      {"empty", ""},
      {"blanks only", " \t\r\n"},
      {"line comment", "// macro\n{\"Events\": []}"},
      {"block comment after the root", "{\"Events\": []} /* tail */"},
      {"content after the root", "{\"Events\": []} x"},
      {"a second root", "{}{}"},
      {"zero byte after the root", std::string("{}") + '\0'},
      {"zero byte in a string", std::string(R"({"Events": [{"Action": "do)") + '\0' + R"(wn"}]})"},
      {"escape in a value", R"({"Events": [{"Action": "d\u006fwn"}]})"},
      {"escaped quote in a key", R"({"Eve\"nts": []})"},
      {"control byte in a string", "{\"Events\": [{\"Action\": \"down\t\"}]}"},
      {"fraction", R"({"Events": [{"Button": 1.0}]})"},
      {"exponent", R"({"Events": [{"Delay": 1e2}]})"},
      {"leading zero", R"({"Events": [{"Type": 01}]})"},
      {"negative leading zero", R"({"Events": [{"Type": -01}]})"},
      {"ten digits", R"({"Events": [{"Delay": 1234567890}]})"},
      {"sign without digits", R"({"Events": [{"Delay": -}]})"},
      {"plus sign", R"({"Events": [{"Delay": +1}]})"},
      {"trailing comma in an object", R"({"Events": [{"Button": 1,}]})"},
      {"trailing comma in an array", R"({"Events": [{"Button": 1},]})"},
      {"empty entry", R"({"Events": [,]})"},
      {"missing colon", R"({"Events" []})"},
      {"missing comma", R"({"Events": [{"Button": 1} {}]})"},
      {"number run into a word", R"({"Events": [{"Button": 1x}]})"},
      {"unclosed", R"({"Events": [{"Button": 1})"},
      {"unterminated string", R"({"Events": [{"Action": "down)"},
      {"capital word", R"({"Events": [{"Type": True}]})"},
      {"cut word", R"({"Events": [{"Type": nul}]})"},
      {"single quotes", R"({'Events': []})"},
      {"byte order mark", "\xEF\xBB\xBF{\"Events\": []}"},
      {"vertical tab as blank", "{\"Events\":\v[]}"},
      {"nested one past the limit", Nested(kMacroScanMaxDepth - 2)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Starts with three entries so that the clearing can be seen. A scan may already have read
    // events when it meets the trouble, as in the unclosed row, and must not leave them behind.
    std::vector<MacroEvent> out(3);
    EXPECT_FALSE(ScanMacroFileEvents(row.text, out));
    EXPECT_TRUE(out.empty());
  }
}

// Each text is read twice, by the scan and by the full parser, and the events must agree byte for
// byte. The count in the row is checked as well, so two readings that are both wrongly empty do
// not pass.
TEST(MacroFileScan, TakesPlainTextAsTheParserReadsIt) {
  struct Row {
    const char* name;
    std::string text;
    std::size_t events;
  };
  // An entry that is no object still takes its place as an event, so the list of eight mixed
  // entries gives eight. Of repeated members the last one counts even if it is unusable: "Button":
  // 3 followed by "Button": {} must not keep the 3, and a later "Events": "x" removes the events
  // read before it.
  const Row rows[] = {
      {"plain events", R"({"Events": [{"Action": "down", "Button": 4, "Delay": "300", "Type": 1},
                                      {"Action": "up", "Button": 4, "Delay": 70000, "Type": 1}]})", 2},
      {"every blank", "\t{\r\n\"Events\"\t:\n[ {\"Button\" : 9 } ,{}\r] }\n", 2},
      {"no events member", R"({"Name": "x"})", 0},
      {"empty root", "{}", 0},
      {"root array of events", R"([{"Button": 1}])", 0},
      {"root number", " -5 ", 0},
      {"root string", R"("Events")", 0},
      {"root null", "null", 0},
      {"events an object", R"({"Events": {"Button": 1}})", 0},
      {"events empty", R"({"Events": []})", 0},
      {"a later events replaces an earlier",
       R"({"Events": [{"Button": 1}, {"Button": 2}], "Events": [{"Button": 3}]})", 1},
      {"a later events of another type leaves none", R"({"Events": [{"Button": 1}], "Events": "x"})", 0},
      {"an earlier events of another type is replaced", R"({"Events": 5, "Events": [{"Button": 1}]})", 1},
      {"entries that are no object", R"({"Events": [1, "a", null, true, false, [], [{"Button": 2}], {}]})", 8},
      {"repeated members, the last counts",
       R"({"Events": [{"Action": "down", "Action": "up", "Delay": "5", "Delay": 7,)"
       R"( "Type": 2, "Type": true, "Button": 3, "Button": {}}]})", 1},
      {"unknown members with nested values",
       R"({"Meta": {"a": [1, {"b": [true, false, null]}], "Events": 3},)"
       R"( "Events": [{"Extra": {"Events": [[]]}, "Action": "down", "Type": 2}], "Tail": [[], {}]})", 1},
      {"delay of every kind",
       R"({"Events": [{"Delay": 300}, {"Delay": "300"}, {"Delay": true}, {"Delay": false},)"
       R"( {"Delay": null}, {"Delay": [1]}, {"Delay": {"a": 1}}]})", 7},
      {"delay text the C conversion reads",
       R"({"Events": [{"Delay": "  25ms"}, {"Delay": "+12"}, {"Delay": "-1"}, {"Delay": "0x10"}, {"Delay": ""},)"
       R"( {"Delay": "99999999999999999999"}, {"Delay": "00000000000000000000000000000000000000065"}]})", 7},
      {"negative numbers",
       R"({"Events": [{"Delay": -1, "Type": -129, "Button": -1}, {"Delay": -70000}, {"Delay": -0, "Type": -0}]})", 3},
      {"nine digits", R"({"Events": [{"Delay": 999999999, "Type": -999999999, "Button": 123456789}]})", 1},
      {"types of type and button",
       R"({"Events": [{"Type": "4", "Button": false}, {"Type": true, "Button": null}, {"Type": [1], "Button": {}}]})", 3},
      {"press only for the exact text",
       R"({"Events": [{"Action": "Down"}, {"Action": 1}, {"Action": "down "}, {"Action": true}]})", 4},
      {"bytes above 0x7F in strings",
       "{\"N\xFF\": \"\x80\", \"Events\": [{\"Action\": \"\xC3\xA9\", \"Button\": 1}]}", 1},
      {"empty keys and strings", R"({"": 1, "Events": [{"": "", "Delay": ""}]})", 1},
      {"slash inside a string", R"({"Events": [{"Note": "// not a comment /* */", "Button": 5}]})", 1},
      {"nested to the limit", Nested(kMacroScanMaxDepth - 3), 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<MacroEvent> out;
    // Ends the whole test at the first declined text, since its empty list is not worth comparing;
    // the trace names the row.
    ASSERT_TRUE(ScanMacroFileEvents(row.text, out));
    EXPECT_EQ(out.size(), row.events);
    EXPECT_EQ(BytesOf(out), BytesOf(ParsedEvents(row.text)));
  }
}

// Spells out the bytes, so an error that the scan and the parser share would show here, although
// the comparison above would miss it. The first Events array is replaced by the second, so its
// button 9 must not appear in the result.
TEST(MacroFileScan, EventBytes) {
  std::vector<MacroEvent> out;
  ASSERT_TRUE(ScanMacroFileEvents(
      R"({"Events": [{"Button": 9}], "Events": [
        {"Action": "up", "Action": "down", "Delay": 7, "Delay": "300", "Type": 1, "Button": 260},
        5,
        {"Delay": -1, "Type": true, "Button": -1},
        {"Delay": "70000", "Action": "Down"}]})",
      out));
  const std::vector<Bytes> expected = {
      {0x2C, 0x01, 0x81, 0x04},  // 300 ms, type 1 down, the low byte of 260
      {0x00, 0x00, 0x00, 0x00},  // no object: all zero
      {0xFF, 0xFF, 0x01, 0xFF},  // -1 keeps its low bits; true is type 1
      {0x70, 0x11, 0x00, 0x00},  // 70000 = 0x11170: its low 16 bits, a release
  };
  EXPECT_EQ(BytesOf(out), expected);
}

// A macro list of one file of each sort: the events and the debugger lines are those of
// parsing every file in full.
TEST(MacroFileScan, MacroListReadsDeclinedFilesAsBefore) {
  // Reads the same files in two ways: first each one in full through CJsonFile, then all of them
  // through ReadMacroList. Events and debugger lines must match, so whether a file was scanned or
  // parsed can't be told from outside.
  const JsonTestFolder folder;
  const std::string events =
      R"({"Events": [{"Action": "down", "Button": 4, "Delay": "12", "Type": 1}, {"Button": 5}]})";
  folder.Write("plain.mac", events);
  folder.Write("commented.mac", "// recorded\n" + events);
  folder.Write("empty.mac", "");
  folder.Write("blank.mac", "  \n");
  // The first event is complete when the text breaks off, so a scan that kept what it had read
  // would give an event the parser's result does not justify.
  folder.Write("broken.mac", R"({"Events": [{"Button": 4})");
  // Adding '\0' to a std::string puts a real zero byte in the file, and the scan declines any text
  // that goes on with one after the root.
  folder.Write("zero.mac", events + '\0' + "garbage");
  // No file is written for "missing", so the list also meets a Guid without a file. Both readings
  // follow this order, which lets the results be compared by index.
  const char* const stems[] = {"plain", "commented", "empty", "blank", "broken", "zero", "missing"};
  std::string list = R"({"MacroInfo": [)";
  // The text still ends in the opening bracket before the first entry, so only later entries get a
  // comma in front.
  for (const char* stem : stems) list += std::string(list.back() == '[' ? "" : ",") + R"({"Guid": ")" + stem + R"("})";
  folder.Write("macro.config", list + "]}");

  DebugOutputSink::Clear();
  // The configuration is read here just for the debugger lines this may leave, because
  // ReadMacroList has to read it too. It comes before the macro files so that the lines of both
  // passes have the same order.
  const CJsonFile json;
  (void)json.ReadJsonValue(folder.Wide("macro.config"), JsonComments::Drop);
  std::vector<std::vector<MacroEvent>> parsed;
  for (const char* stem : stems)
    parsed.push_back(MacroFileEvents(json.ReadJsonValue(folder.Wide(std::string(stem) + ".mac"), JsonComments::Drop)));
  // Taken before the next Clear, which empties the sink for the second pass.
  const std::vector<std::wstring> parsedLines = DebugOutputSink::Lines();

  DebugOutputSink::Clear();
  // Starts as false, so the check below passes only if ReadMacroList sets it.
  bool listed = false;
  const std::vector<std::vector<MacroEvent>> read = ReadMacroList(folder.WideFolder(), &listed);
  EXPECT_TRUE(listed);
  EXPECT_EQ(DebugOutputSink::Lines(), parsedLines);
  // Has to stop the test on a mismatch, as the loop uses one index for both lists.
  ASSERT_EQ(read.size(), parsed.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    SCOPED_TRACE(stems[i]);
    EXPECT_EQ(BytesOf(read[i]), BytesOf(parsed[i]));
  }
  // Fixed expectations besides the comparison: two events in plain.mac, and the same two in
  // commented.mac, whose only difference is a comment that is dropped. Two readings that both lost
  // the events would otherwise agree.
  EXPECT_EQ(read[0].size(), 2u);
  EXPECT_EQ(BytesOf(read[1]), BytesOf(read[0]));
}

}  // namespace
