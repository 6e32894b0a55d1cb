/*
 * Checks the update query from end to end: how the key and version are sent, how a JSON reply
 * becomes an UpdateInfo, and how HttpRequest reports failures. UpdateService stands in for the
 * real service: it records the latest request on the server's thread, sends a fixed reply and
 * makes itself the current service address. CheckUpdate is then called and both sides are
 * compared. The server address, HTTP settings and trust anchor are set through free functions
 * rather than on the client, so tests set them before the call that depends on them.
 */
#include "shell/CUpdateClient.h"

#include "UpdateTestSupport.h"
#include "platform/http/TrustAnchor.h"
#include "shell/HttpRequest.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

using corvane::http::test::RefusingPort;
using corvane::http::test::TestHttpServer;

// The handler writes this on a server thread while the test reads it, hence the mutex. Body and
// headers are those of the latest request; requests counts them all.
struct Seen {
  std::mutex mutex;
  int requests = 0;
  std::string body;
  httplib::Headers headers;
};

// A service answering every query with reply (status 200 unless told).
class UpdateService {
public:
  // The route is registered before Start, and the address is set last because it needs the port.
  // The handler captures this, so the object has to stay where it was built.
  explicit UpdateService(std::string reply, int status = 200) : m_reply(std::move(reply)), m_status(status) {
    m_server.Server().Post("/api/updates", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(m_seen.mutex);
        ++m_seen.requests;
        m_seen.body = req.body;
        m_seen.headers = req.headers;
      }
      res.status = m_status;
      res.set_content(m_reply, "application/json");
    });
    m_port = m_server.Start();
    updatetest::SetServer(updatetest::LocalAddress(m_port));
  }
  int Port() const { return m_port; }
  int Requests() {
    std::lock_guard lock(m_seen.mutex);
    return m_seen.requests;
  }
  std::string Body() {
    std::lock_guard lock(m_seen.mutex);
    return m_seen.body;
  }
  // A header that was not sent and one sent empty both give an empty string.
  std::string Header(const char* name) {
    std::lock_guard lock(m_seen.mutex);
    auto it = m_seen.headers.find(name);
    return it == m_seen.headers.end() ? "" : it->second;
  }

private:
  std::string m_reply;
  int m_status;
  TestHttpServer m_server;
  Seen m_seen;
  int m_port = 0;
};

// The installed version 0x0102 travels as "102", in hexadecimal without leading zeros, but is
// shown padded as V0102. For this device the new version shown is "V" plus the reply's version
// text, not its version_name.
TEST(CUpdateClient, FirmwareQuerySendsKeyVersionAndItsZero) {
  UpdateService service(R"({"path":"http://127.0.0.1/fw.bin","name":"Tessel","version_name":"1.3","version":"0103","device_id":2})");
  CUpdateClient client;
  UpdateDeviceInfo mouse{1, 1, 0x0102, L"QORIX", L"Garroway", L"Tessel", L"Tessel", L""};
  const UpdateInfo info = client.CheckUpdate(client.MakeAppKey(mouse), mouse.installedVersion, mouse.type);

  // The zero is appended as a char because a "\0" inside the literal would be lost in the
  // conversion to std::string. The text is 45 characters long, which with the zero gives the
  // Content-Length of 46.
  const std::string expected = std::string("app_key=QORIX_1_Garroway_Tessel_1&version=102") + '\0';
  EXPECT_EQ(service.Body(), expected);
  EXPECT_EQ(service.Header("Content-Length"), "46");
  EXPECT_EQ(service.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(service.Header("Accept"), "application/prs.Qorix.v1+json");
  EXPECT_EQ(service.Header("User-Agent"), "WinHTTP Client/1.0");
  EXPECT_EQ(info.status, 1);
  EXPECT_EQ(info.newVersion, L"V0103");
  EXPECT_EQ(info.curVersion, L"V0102");
  EXPECT_EQ(info.url, L"http://127.0.0.1/fw.bin");
  EXPECT_EQ(info.name, L"Tessel");
  EXPECT_EQ(info.device_id, 2);
}

// With an installed version of 0, MakeAppKey gives the text NULL, and CheckUpdate sends that like
// any other key instead of skipping the query.
TEST(CUpdateClient, KeyNullIsSentAsItIs) {
  UpdateService service(R"({"name":"x","version":"1"})");
  CUpdateClient client;
  UpdateDeviceInfo absent{1, 1, 0, L"QORIX", L"Garroway", L"Tessel", L"Tessel", L""};
  (void)client.CheckUpdate(client.MakeAppKey(absent), 0, 0);
  EXPECT_EQ(service.Body(), std::string("app_key=NULL&version=0") + '\0');
}

// One reply and what CheckUpdate must make of it: wantStatus is 1 for a newer release and 7 for
// everything else in the table.
struct ReplyRow {
  const char* name;
  std::string reply;
  int status;  // HTTP status
  std::int32_t installed;
  // Passed as the third argument of CheckUpdate: 1 reads the reply's version as hexadecimal and
  // shows it after a "V", 0 reads it as decimal and shows version_name.
  std::int32_t hex;
  std::int32_t wantStatus;
  std::wstring wantName;
  std::wstring wantNew;
  std::int32_t wantDeviceId;
};

// Builds a valid reply of exactly total bytes. Head and tail take 35, so total must be at least
// that or the unsigned subtraction wraps; 102400 gives 102365 letters of padding.
std::string Padded(std::size_t total) {
  std::string head = R"({"name":"P","version":"9","pad":")";
  std::string tail = "\"}";
  return head + std::string(total - head.size() - tail.size(), 'a') + tail;
}

// The outer object counts as one level, so the loops add depth - 1 arrays: Nested(64) is one
// object around 63 arrays.
std::string Nested(int depth) {
  std::string text = R"({"name":"N","version":"9","deep":)";
  for (int i = 1; i < depth; ++i) text += "[";
  for (int i = 1; i < depth; ++i) text += "]";
  return text + "}";
}

TEST(CUpdateClient, RepliesAreJudgedByTheirParsedValues) {
  // Several versions are picked so that a careless conversion would pass as newer: 17FFFFFFF cut
  // to 32 bits is 7FFFFFFF, and -18446744073709551615 wraps to 1 in 64 bits, above the installed
  // 0. Both must give 7. An equal version, 10002 against 10002, is not newer either.
  const ReplyRow rows[] = {
      {"empty body", "", 200, 0x102, 1, 7, L"", L"", 0},
      {"404 page", "<html>Not Found</html>", 404, 0x102, 1, 7, L"", L"", 0},
      {"102400 bytes does not fit with its terminator", Padded(102400), 200, 0x102, 1, 7, L"", L"", 0},
      {"top level not an object", R"(["name","version"])", 200, 0x102, 1, 7, L"", L"", 0},
      {"text member past its limit", R"({"name":")" + std::string(2049, 'n') + R"(","version":"9"})", 200, 1, 1, 7, L"", L"", 0},
      {"nesting past the limit", Nested(65), 200, 1, 1, 7, L"", L"", 0},
      {"not a decimal number", R"({"name":"M","version":"abc"})", 200, 10002, 0, 7, L"M", L"", 0},
      {"not a hexadecimal number", R"({"name":"M","version":"xyz"})", 200, 0x102, 1, 7, L"M", L"Vxyz", 0},
      {"past 32 bits is the largest value, not a cut one", R"({"name":"M","version":"17FFFFFFF"})", 200, 0x102, 1, 7, L"M", L"V17FFFFFFF", 0},
      {"a negative number is no newer release, however large", R"({"name":"M","version":"-18446744073709551615"})", 200, 0, 0, 7, L"M", L"", 0},
      {"nor in hexadecimal", R"({"name":"M","version":" -ffffffffffffffff"})", 200, 0, 1, 7, L"M", L"V -ffffffffffffffff", 0},
      {"wrong types read as missing", R"({"name":5,"version":259,"device_id":"1","path":[]})", 200, 1, 1, 7, L"", L"V", 0},
      {"application current", R"({"name":"AP","version":"10002","version_name":"V1000.02","device_id":1})", 200, 10002, 0, 7, L"AP", L"V1000.02", 1},
      {"application newer", R"({"name":"AP","version":"10003","version_name":"V1000.03","device_id":1})", 200, 10002, 0, 1, L"AP", L"V1000.03", 1},
      {"102399 bytes fit", Padded(102399), 200, 1, 1, 1, L"P", L"V9", 0},
      {"nesting at the limit", Nested(64), 200, 1, 1, 1, L"N", L"V9", 0},
  };
  for (const ReplyRow& row : rows) {
    SCOPED_TRACE(row.name);
    // A new service for each row gives it its own reply and a request count starting at 0.
    UpdateService service(row.reply, row.status);
    CUpdateClient client;
    const UpdateInfo info = client.CheckUpdate(L"QORIX_1_Garroway_Tessel_1", row.installed, row.hex);
    // One request per check, so even an empty or 404 reply is not retried.
    EXPECT_EQ(service.Requests(), 1);
    EXPECT_EQ(info.status, row.wantStatus);
    EXPECT_EQ(info.name, row.wantName);
    EXPECT_EQ(info.newVersion, row.wantNew);
    EXPECT_EQ(info.device_id, row.wantDeviceId);
  }
}

// The same number in hexadecimal would be 2712, so the body shows that type 0 is sent in decimal.
// The current version is built from the number, without the dot that version_name has.
TEST(CUpdateClient, AppVersionIsDecimalAndShowsTheVersionName) {
  UpdateService service(R"({"name":"AP","version":"10002","version_name":"V1000.02"})");
  CUpdateClient client;
  const UpdateInfo info = client.CheckUpdate(L"QORIX_0_ALL_Corrib_Vardo_Tessel_1", 10002, 0);
  EXPECT_EQ(service.Body(), std::string("app_key=QORIX_0_ALL_Corrib_Vardo_Tessel_1&version=10002") + '\0');
  EXPECT_EQ(info.curVersion, L"V10002");
}

// A reply of 102400 bytes leaves no room for its terminating zero. HttpRequest then returns 0 and
// leaves an empty string rather than the part that would have fitted.
TEST(CUpdateClient, ReplyPastTheBufferIsRefusedWithAnError) {
  UpdateService service(Padded(102400));
  std::vector<char> reply(CUpdateClient::kReplyBufferBytes, '\0');
  // Resets the settings and the last error, so the error read below comes from this request.
  InitHttpSettings();
  // LocalAddress ends in "/api/", so adding "updates" gives the route the service answers.
  const std::wstring url = updatetest::LocalAddress(service.Port()) + L"updates";
  EXPECT_EQ(HttpRequest(L"post", url.c_str(), "a", 1, reply.data(), CUpdateClient::kReplyBufferBytes, FALSE), 0);
  EXPECT_EQ(GetHttpLastError(), 122u);
  EXPECT_EQ(reply[0], '\0');
}

// A reply whose connection closes before its announced length, though what came parses.
TEST(CUpdateClient, AReplyCutShortIsNoReplyEvenWhenItParses) {
  // Static storage lets the captureless handlers use the text. Version 0106 is above the installed
  // 0x105, so accepting the part would show up as status 1.
  static constexpr std::string_view kPart = R"({"name":"Tessel","version":"0106","device_id":2})";
  TestHttpServer server;
  server.Server().Post("/api/updates", [](const httplib::Request&, httplib::Response& res) {
    // Announces 40 bytes more than are sent, so the reply is short although its JSON is complete.
    res.set_content_provider(kPart.size() + 40, "application/json", [](size_t offset, size_t, httplib::DataSink& sink) {
      if (offset > 0) return false;  // the connection ends early
      sink.write(kPart.data(), kPart.size());
      return true;
    });
  });
  const int port = server.Start();
  updatetest::SetServer(updatetest::LocalAddress(port));
  CUpdateClient client;
  const UpdateInfo info = client.CheckUpdate(L"QORIX_1_Garroway_Tessel_1", 0x105, 1);
  EXPECT_EQ(info.status, 7);
  EXPECT_EQ(info.name, L"");

  // The same reply one layer down: the request fails with an error set and an empty buffer, so a
  // caller has no part to parse.
  std::vector<char> reply(CUpdateClient::kReplyBufferBytes, '\0');
  InitHttpSettings();
  const std::wstring url = updatetest::LocalAddress(port) + L"updates";
  EXPECT_EQ(HttpRequest(L"POST", url.c_str(), "a", 1, reply.data(), CUpdateClient::kReplyBufferBytes, FALSE), 0);
  EXPECT_NE(GetHttpLastError(), 0u);
  EXPECT_EQ(reply[0], '\0');
}

TEST(HttpRequest, RefusesBeforeAnyConnection) {
  UpdateService service("{}");
  std::vector<char> reply(64, '\0');
  const std::wstring url = updatetest::LocalAddress(service.Port()) + L"updates";
  InitHttpSettings();
  // -1 marks a call refused for its arguments, as opposed to the 0 returned when a request was
  // tried and failed.
  EXPECT_EQ(HttpRequest(L"PUT", url.c_str(), nullptr, 0, reply.data(), 64, FALSE), -1);
  EXPECT_EQ(GetHttpLastError(), 87u);
  EXPECT_EQ(HttpRequest(L"POST", L"", nullptr, 0, reply.data(), 64, FALSE), -1);
  EXPECT_EQ(GetHttpLastError(), 3u);
  // Checked before the valid call, since that one is counted too.
  EXPECT_EQ(service.Requests(), 0);
  // The method name is accepted in lower case, and the result is the reply's length, 2 for "{}". A
  // null body with length 0 is allowed and sends Content-Length 0.
  EXPECT_EQ(HttpRequest(L"post", url.c_str(), nullptr, 0, reply.data(), 64, FALSE), 2);
  EXPECT_EQ(std::string(reply.data()), "{}");
  EXPECT_EQ(service.Header("Content-Length"), "0");
}

TEST(HttpClientSettings, AreCopiedPerRequestAndResetByInit) {
  HttpClientSettings settings = CurrentHttpSettings();
  // Longer than the field allows, so the name is cut to kAgentChars - 1 characters, which leaves
  // room for a terminator.
  settings.agentName = std::wstring(80, L'a');
  SetHttpSettings(settings);
  EXPECT_EQ(CurrentHttpSettings().agentName.size(), HttpClientSettings::kAgentChars - 1);
  InitHttpSettings();
  EXPECT_EQ(CurrentHttpSettings().agentName, L"WinHTTP Client/1.0");
  EXPECT_EQ(CurrentHttpSettings().connectTimeout, 60000);
  EXPECT_EQ(GetHttpLastError(), 0u);
  // The caller owns the returned array and frees it with delete[], hence the array form of
  // unique_ptr. The input is read as UTF-8: the bytes C3 BC become the single character U+00FC.
  std::unique_ptr<wchar_t[]> wide(AnsiToWideAlloc("Gr\xC3\xBC\xC3\x9F"));
  EXPECT_EQ(std::wstring(wide.get()), L"Gr\u00FC\u00DF");
  EXPECT_EQ(AnsiToWideAlloc(nullptr), nullptr);
}

TEST(CUpdateClient, NoServiceGivesNoLinkServer) {
  RefusingPort refusing;
  updatetest::SetServer(updatetest::LocalAddress(refusing.Port()));
  CUpdateClient client;
  // This name tells an unreachable service from one that answered badly, where the name stays
  // empty.
  EXPECT_EQ(client.CheckUpdate(L"k", 1, 1).name, L"NO_LINK_SERVER");

  // An untrusted certificate: nothing is sent.
  updatetest::TestIdentity identity = updatetest::MakeTestIdentity();
  updatetest::TestHttpsServer tls(identity);
  // Atomic because the handler runs on a server thread. It stays 0 as long as the handshake fails,
  // which proves that the query was not sent.
  std::atomic<int> served{0};
  tls.Server().Post("/api/updates", [&](const httplib::Request&, httplib::Response& res) {
    ++served;
    res.set_content(R"({"name":"S","version":"0200"})", "application/json");
  });
  const int port = tls.Start();
  ASSERT_GT(port, 0);
  updatetest::SetServer(updatetest::LocalAddress(port, L"https"));
  EXPECT_EQ(client.CheckUpdate(L"k", 0x102, 1).name, L"NO_LINK_SERVER");
  EXPECT_EQ(served.load(), 0);

  // With the anchor it is trusted and checked like any other.
  corvane::http::SetTestTrustAnchor(identity.pem);
  // Same client, port and query as before; the anchor is the one thing that changed, so it alone
  // explains the success.
  const UpdateInfo info = client.CheckUpdate(L"k", 0x102, 1);
  // Taken back right after the query, because it is not tied to this client and would otherwise
  // still apply to later tests.
  corvane::http::SetTestTrustAnchor("");
  EXPECT_EQ(info.name, L"S");
  EXPECT_EQ(info.status, 1);
  EXPECT_EQ(served.load(), 1);
}

TEST(CUpdateClient, AddressThatIsNotAnApiAddressSendsNothing) {
  UpdateService service(R"({"name":"x","version":"9"})");
  const std::wstring good = updatetest::LocalAddress(service.Port());
  // One fault per row: a scheme other than http or https, a missing final slash, a path ending in
  // /api/x/, and no scheme at all.
  const std::wstring rows[] = {
      L"ftp://127.0.0.1:" + std::to_wstring(service.Port()) + L"/api/",
      good.substr(0, good.size() - 1),
      good + L"x/",
      L"127.0.0.1/api/",
  };
  CUpdateClient client;
  for (const std::wstring& address : rows) {
    SCOPED_TRACE(std::string(address.begin(), address.end()));
    updatetest::SetServer(address);
    EXPECT_EQ(client.CheckUpdate(L"k", 1, 1).name, L"NO_LINK_SERVER");
  }
  EXPECT_EQ(service.Requests(), 0);
  // The counterpart to the rows: the service does answer at the right address, so the count of 0
  // above comes from the refusals.
  updatetest::SetServer(good);
  EXPECT_EQ(client.CheckUpdate(L"k", 1, 1).name, L"x");
}

TEST(CUpdateClient, BuiltInAddressIsPlainHttpUnderInvalid) {
  const std::wstring base = CUpdateClient::kDefaultServer;
  // rfind with position 0 can match just at the start, which makes this a prefix test.
  EXPECT_EQ(base.rfind(L"http://", 0), 0u);
  // The .invalid top-level domain is reserved and does not resolve, so the built-in address
  // reaches no real host.
  EXPECT_NE(base.find(L".invalid/"), std::wstring::npos);
  EXPECT_EQ(CUpdateClient::ServiceBaseAddress(), base);
}

// The order in the key differs from that in the struct: {2, 3, -1, "P", "", "M"} becomes P_2__M_3,
// with the second number last. An empty part keeps its underscore. A version of 0 gives NULL,
// while -1 still gives a key.
TEST(CUpdateClient, MakeAppKeyJoinsTheFiveParts) {
  struct Row {
    UpdateDeviceInfo info;
    const wchar_t* key;
  } rows[] = {
      {{1, 1, 0x105, L"QORIX", L"Garroway", L"Tessel", L"Tessel", L""}, L"QORIX_1_Garroway_Tessel_1"},
      {{0, 1, 10002, L"QORIX", L"ALL", L"Corrib_Vardo_Tessel", L"AP", L"V1000.02"}, L"QORIX_0_ALL_Corrib_Vardo_Tessel_1"},
      {{2, 3, -1, L"P", L"", L"M", L"", L""}, L"P_2__M_3"},
      {{2, 1, 0, L"QORIX", L"Hollinmere", L"Corrib", L"Corrib", L""}, L"NULL"},
  };
  CUpdateClient client;
  for (const Row& row : rows) EXPECT_EQ(client.MakeAppKey(row.info), row.key);
}

TEST(CUpdateClient, InstalledVersionIsDigitsAndDotsOrZero) {
  struct Row {
    const wchar_t* text;
    std::int32_t version;
  } rows[] = {
      {L"1000.02", 100002}, {L"1.0.0.7", 1007}, {L"", 0},           {L"1.0a", 0},
      {L"-1", 0},           {L"99999999999", 0}, {L"2147483647", 2147483647},
  };
  CUpdateClient client;
  // Has to come before the loop, whose first pass creates the entry.
  EXPECT_EQ(client.GetInstalledVersion(), 0);  // no uninstall entry
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.text, row.text + std::wcslen(row.text)));
    // Each row overwrites the same value while the client stays the same, so the version must be
    // read afresh on each call.
    updatetest::SetUserText(updatetest::kUninstallKey, L"DisplayVersion", row.text);
    EXPECT_EQ(client.GetInstalledVersion(), row.version);
  }
}

}  // namespace
