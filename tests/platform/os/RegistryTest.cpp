/*
 * Tests a registry emulation that keeps its keys in a text file below a temporary home directory.
 * Most tests create a key, open it for a handle, set or query values through that handle and close
 * it; the fixture then compares the number of open keys with the number at the start. The
 * RegistryStore tests skip the handles and check the text format itself: escaping, error positions
 * and the size limit. Sizes passed to the registry calls are bytes, not characters, and include
 * the string terminator.
 */
#include "platform/os/Registry.h"

#include "platform/os/DebugOutputSink.h"
#include "platform/os/RegistryStore.h"
#include "tests/platform/os/TempXdgHome.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace corvane::os {
namespace {

constexpr const wchar_t* kLanguageKey = L"SOFTWARE\\Q204-1";
constexpr const char* kStoreFile = "config/corvane/registry/HKEY_CURRENT_USER";

// Reads in binary so that line ends are compared exactly as stored. A file that cannot be opened
// gives an empty string.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Passes the size in bytes with the terminator counted, so "15" is sent as 3 * sizeof(wchar_t)
// bytes.
LONG SetString(HKEY key, const wchar_t* name, const std::wstring& text) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// The text of a value, or the error of the query.
std::wstring QueryString(HKEY key, const wchar_t* name, LONG* result) {
  // Zeroed so that a failed query that writes nothing returns an empty string; callers tell this
  // from a stored empty value by the result code.
  wchar_t buffer[260] = {};
  DWORD size = sizeof buffer;
  DWORD type = REG_NONE;
  *result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  if (*result == ERROR_SUCCESS) {
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, (std::wcslen(buffer) + 1) * sizeof(wchar_t));
  }
  return buffer;
}

class RegistryTest : public ::testing::Test {
protected:
  // Runs after the test body, so a test that opens a key must also close it or it fails here, even
  // when its own checks passed.
  ~RegistryTest() override { EXPECT_EQ(Registry::OpenKeyCount(), m_openBefore) << "a key handle leaked"; }
  test::TempXdgHome m_home;
  std::size_t m_openBefore = Registry::OpenKeyCount();
};

TEST_F(RegistryTest, OpeningAMissingKeyFailsAndCreatesNothing) {
  // Starts as a non-null value, so the null check below proves that a failed open clears the
  // output.
  HKEY key = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kLanguageKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  // Asking for full access does not turn an open into a create; the key has to exist already.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kLanguageKey, 0, KEY_ALL_ACCESS, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(m_home.Files().empty());
}

TEST_F(RegistryTest, StringValueRoundTripsThroughTheStoreFileOnly) {
  // Taken before the first write, so the comparison at the end covers everything the test does.
  auto outside = m_home.WatchOutside({.config = {"corvane"}, .data = {}, .temp = {}});
  ASSERT_TRUE(Registry::CreateKey(kLanguageKey));

  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kLanguageKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  EXPECT_EQ(SetString(key, L"LANGUAGE", L"15"), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  // A different spelling of the same names finds the value.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"software\\q204-1", 0, KEY_READ, &key), ERROR_SUCCESS);
  LONG result = 0;
  EXPECT_EQ(QueryString(key, L"language", &result), L"15");
  EXPECT_EQ(result, ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  EXPECT_EQ(m_home.Files(), std::set<std::string>{kStoreFile});
  // The file holds the key as a bracketed line and the value as name=text below it, without a
  // terminator, in the spelling used when they were created.
  EXPECT_NE(ReadText(m_home.Path(kStoreFile)).find("[SOFTWARE\\Q204-1]\nLANGUAGE=15\n"), std::string::npos);
  outside.ExpectUnchanged();
}

TEST_F(RegistryTest, QueryReportsSizesMissingValuesAndShortBuffers) {
  ASSERT_TRUE(Registry::CreateKey(kLanguageKey));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kLanguageKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  ASSERT_EQ(SetString(key, L"LANGUAGE", L"12345"), ERROR_SUCCESS);
  // Five characters and the terminator.
  const DWORD needed = 6 * sizeof(wchar_t);

  // Without a data buffer the call only reports the size, which lets a caller allocate before it
  // reads.
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(key, L"LANGUAGE", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, needed);

  wchar_t buffer[8] = {L'#', L'#', L'#', L'#', L'#', L'#', L'#', L'#'};
  // One byte too few is enough to fail. The call must then raise the size to what is needed and
  // leave the buffer alone, since a partly written string would have no terminator.
  size = needed - 1;
  EXPECT_EQ(RegQueryValueExW(key, L"LANGUAGE", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, needed);
  EXPECT_EQ(buffer[0], L'#') << "a short buffer was written";

  // A buffer without a size is refused, because the call could not know how much it may write.
  EXPECT_EQ(RegQueryValueExW(key, L"LANGUAGE", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), nullptr),
            ERROR_INVALID_PARAMETER);
  LONG result = 0;
  QueryString(key, L"MISSING", &result);
  EXPECT_EQ(result, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryTest, SetStopsAtTheTerminatorAndHonoursTheSize) {
  ASSERT_TRUE(Registry::CreateKey(kLanguageKey));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kLanguageKey, 0, KEY_SET_VALUE | KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
  // The literal is split because "\034" would be read as one octal escape. The array holds six
  // characters: 1, 2, a zero, 3, 4 and the closing zero.
  const wchar_t text[] = L"12\0" L"34";
  struct Row {
    const char* name;
    DWORD bytes;
    std::wstring stored;
  } rows[] = {
      {"terminator inside", sizeof text, L"12"},
      {"no terminator", 1 * sizeof(wchar_t), L"1"},
      {"half a character", 1 * sizeof(wchar_t) + 1, L"1"},
      {"empty", 0, L""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(RegSetValueExW(key, L"V", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), row.bytes), ERROR_SUCCESS);
    LONG result = 0;
    EXPECT_EQ(QueryString(key, L"V", &result), row.stored);
  }
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryTest, RejectsBadHandlesAccessAndTypes) {
  ASSERT_TRUE(Registry::CreateKey(kLanguageKey));
  HKEY readOnly = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kLanguageKey, 0, KEY_READ, &readOnly), ERROR_SUCCESS);
  EXPECT_EQ(SetString(readOnly, L"LANGUAGE", L"1"), ERROR_ACCESS_DENIED);

  // Rights are checked per handle and in both directions: a handle opened only for setting can
  // write the value but not read it back.
  HKEY writeOnly = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kLanguageKey, 0, KEY_SET_VALUE, &writeOnly), ERROR_SUCCESS);
  ASSERT_EQ(SetString(writeOnly, L"LANGUAGE", L"1"), ERROR_SUCCESS);
  LONG result = 0;
  QueryString(writeOnly, L"LANGUAGE", &result);
  EXPECT_EQ(result, ERROR_ACCESS_DENIED);
  const DWORD number = 7;
  EXPECT_EQ(RegSetValueExW(writeOnly, L"N", 0, 4 /* REG_DWORD */, reinterpret_cast<const BYTE*>(&number), 4),
            ERROR_NOT_SUPPORTED);
  // A null pointer with a size of 4 has its own error, apart from the one for an unsupported type.
  EXPECT_EQ(RegSetValueExW(writeOnly, L"N", 0, REG_SZ, nullptr, 4), ERROR_NOACCESS);

  EXPECT_EQ(RegCloseKey(readOnly), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(writeOnly), ERROR_SUCCESS);
  // A closed handle must stop resolving at once, both for a second close and for a later write.
  EXPECT_EQ(RegCloseKey(writeOnly), ERROR_INVALID_HANDLE) << "closed twice";
  EXPECT_EQ(SetString(writeOnly, L"LANGUAGE", L"1"), ERROR_INVALID_HANDLE) << "used after close";
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(reinterpret_cast<HKEY>(0x12345), L"x", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kLanguageKey, 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, SubkeyPathsResolveAgainstAnOpenKey) {
  // Creating the deep key also creates its parents, which is why SOFTWARE can be opened on the
  // next lines.
  ASSERT_TRUE(Registry::CreateKey(L"SOFTWARE\\Q204-1\\Deep"));
  HKEY software = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE", 0, KEY_READ, &software), ERROR_SUCCESS);
  const std::wstring overLong(RegistryStore::kMaxKeyNameLength + 1, L'k');
  struct Row {
    const char* name;
    const wchar_t* subKey;
    // One trailing separator is tolerated, but a leading or doubled one leaves an empty component
    // and finds nothing. An empty or null path opens the same key again.
    LONG result;
  } rows[] = {
      {"double separator", L"Q204-1\\\\Deep", ERROR_FILE_NOT_FOUND},
      {"leading separator", L"\\Q204-1", ERROR_FILE_NOT_FOUND},
      {"over-long name", overLong.c_str(), ERROR_FILE_NOT_FOUND},
      {"child", L"Q204-1", ERROR_SUCCESS},
      {"grandchild, trailing separator", L"q204-1\\deep\\", ERROR_SUCCESS},
      {"same key", L"", ERROR_SUCCESS},
      {"same key, null", nullptr, ERROR_SUCCESS},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(software, row.subKey, 0, KEY_READ, &key), row.result);
    if (key != nullptr) {
      EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    }
  }
  // Still succeeds after the same-key rows closed their handles, so those opens gave handles of
  // their own and not this one again.
  EXPECT_EQ(RegCloseKey(software), ERROR_SUCCESS);
}

TEST_F(RegistryTest, DamagedStoreIsReportedAndNeverOverwritten) {
  std::filesystem::create_directories(m_home.Path("config/corvane/registry"));
  // The second line has no equals sign, which makes the whole file unreadable.
  const std::string damaged = "[SOFTWARE\\Q204-1]\nLANGUAGE 3\n";
  std::ofstream(m_home.Path(kStoreFile)) << damaged;
  DebugOutputSink::Clear();

  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kLanguageKey, 0, KEY_ALL_ACCESS, &key), ERROR_BADDB);
  // Creating a key would normally rewrite the file. Here it must fail instead, as saving would
  // replace the user's damaged but perhaps recoverable data.
  EXPECT_FALSE(Registry::CreateKey(L"SOFTWARE\\Other"));
  EXPECT_EQ(ReadText(m_home.Path(kStoreFile)), damaged);
  EXPECT_TRUE(DebugOutputSink::Contains(L"line 2"));
}

TEST(RegistryStore, ParseSerializeRoundTripKeepsAwkwardText) {
  RegistryStore store;
  // The names and texts use characters that have a meaning in the file format, such as brackets,
  // equals, percent, hash and line breaks, so each must be escaped to survive. The empty value
  // name is the key's default value.
  store.CreateKey(L"A\\B=[x]#");
  store.SetValue(L"a\\b=[X]#", L"name=with%equals", L"line1\nline2\r=%[#]\u00e9\u4e2d");
  store.SetValue(L"A\\B=[x]#", L"", L"default");
  auto parsed = RegistryStore::Parse(store.Serialize());
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->HasKey(L"A"));
  EXPECT_EQ(parsed->FindValue(L"A\\B=[x]#", L"NAME=WITH%EQUALS"), std::optional<std::wstring>(L"line1\nline2\r=%[#]\u00e9\u4e2d"));
  EXPECT_EQ(parsed->FindValue(L"A\\B=[x]#", L""), std::optional<std::wstring>(L"default"));
  // Writing the parsed store again must give the same text, so repeated loading and saving does
  // not change the file.
  EXPECT_EQ(parsed->Serialize(), store.Serialize());
}

TEST(RegistryStore, ParseRejectsDamagedLinesWithTheirNumber) {
  struct Row {
    const char* name;
    const char* text;
    const char* where;
  } rows[] = {
      {"value before key", "A=1\n", "line 1"},
      {"unclosed key", "[A]\n[B\n", "line 2"},
      {"no equals", "[A]\n\nB\n", "line 3"},
      {"bad escape", "[A]\nB=%G1\n", "line 2"},
      {"cut escape", "[A]\nB=%4\n", "line 2"},
      {"empty key component", "[A\\\\B]\n", "line 1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto parsed = RegistryStore::Parse(row.text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.Code(), ErrorCode::BadData);
    EXPECT_NE(parsed.GetError().context.find(row.where), std::string::npos) << parsed.GetError().context;
  }
  EXPECT_TRUE(RegistryStore::Parse("# comment\r\n[A]\r\nB=1\r\n"));
}

TEST(RegistryStore, StoreLargerThanTheLimitIsRefused) {
  test::TempXdgHome home;
  std::filesystem::create_directories(home.Path("config/corvane/registry"));
  // The 7 is the text around the filler: "[A]" and its line break are 4 bytes, "B=" is 2 and the
  // last line break is 1.
  std::string atLimit = "[A]\nB=" + std::string(RegistryStore::kMaxFileBytes - 7, 'x') + "\n";
  ASSERT_EQ(atLimit.size(), RegistryStore::kMaxFileBytes);
  std::ofstream(home.Path(kStoreFile), std::ios::binary) << atLimit;
  EXPECT_TRUE(RegistryStore::Load());
  // The added byte starts a comment line, which the parser accepts, so only the size can be the
  // reason for the refusal.
  std::ofstream(home.Path(kStoreFile), std::ios::binary | std::ios::app) << "#";
  EXPECT_EQ(RegistryStore::Load().Code(), ErrorCode::LimitExceeded);
}

}  // namespace
}  // namespace corvane::os
