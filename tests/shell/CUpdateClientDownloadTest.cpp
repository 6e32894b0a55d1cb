/*
 * Runs CUpdateClient::DownloadFile against a small HTTP server in the test process and judges it
 * by two traces: the progress reports and what is left on disk. Each test registers its routes
 * first, then starts the server, points the update service address at it or elsewhere, and
 * downloads into a fresh folder. Reports arrive through a callback that appends to a vector owned
 * by the test. A last report whose total is 0 means failure, and then neither the target nor a
 * partial file may remain.
 */
#include "shell/CUpdateClient.h"

#include "UpdateTestSupport.h"
#include "platform/os/Event.h"
#include "platform/os/Thread.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using corvane::http::test::TestHttpServer;

struct Report {
  double total;
  double received;
};

// The item pointer is whatever was handed to DownloadFile as its last argument, so callers of this
// callback must pass a std::vector<Report>*; the cast checks nothing.
void Record(double total, double received, void* item) {
  static_cast<std::vector<Report>*>(item)->push_back({total, received});
}

class DownloadTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/update-download-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    m_folder = pattern;
    m_target = m_folder / "Tessel.exe";
  }
  void TearDown() override { fs::remove_all(m_folder); }

  // Call this after the routes are registered. It makes the same plain HTTP server both the update
  // service and the download host, which is the setup the successful downloads use.
  int Serve() {
    const int port = m_server.Start();
    updatetest::SetServer(updatetest::LocalAddress(port));
    return port;
  }
  // Widening char by char is enough because the address and the test paths are ASCII.
  std::wstring Url(int port, const char* path) {
    const std::string text = "http://127.0.0.1:" + std::to_string(port) + path;
    return std::wstring(text.begin(), text.end());
  }
  // The vector is local and the callback gets its address, so the tests rely on DownloadFile
  // making its reports before it returns.
  std::vector<Report> Download(const std::wstring& url) {
    std::vector<Report> reports;
    CUpdateClient().DownloadFile(url, m_target.wstring(), &Record, &reports);
    return reports;
  }
  // Nothing at the target and no partial beside it.
  void ExpectNothingLeft() {
    // symlink_status looks at the link itself, so even a dangling link at the target counts as
    // something left.
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_target)));
    EXPECT_TRUE(fs::is_empty(m_folder));
  }

  TestHttpServer m_server;
  fs::path m_folder;
  fs::path m_target;
};

// Reports come after each 1024 bytes and at the end: four full chunks make 4096, and the remaining
// 904 bytes bring the fifth report to 5000.
TEST_F(DownloadTest, FiveThousandBytesReportEachChunkAndEndChecked) {
  const std::string body(5000, 'z');
  m_server.Server().Get("/fw.bin", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/octet-stream");
  });
  const int port = Serve();
  // The counter belongs to the class and may already have moved in earlier tests, so only the
  // difference is compared.
  const std::uint64_t yields = CUpdateClient::YieldCount();
  const std::vector<Report> reports = Download(Url(port, "/fw.bin"));

  const double expected[] = {1024, 2048, 3072, 4096, 5000};
  // The cast truncates: 3072 * 100 / 5000 is 61.44 and gives 61, and 4096 gives 81.92 and so 81,
  // not 82.
  const int percent[] = {20, 40, 61, 81, 100};
  ASSERT_EQ(reports.size(), 5u);
  for (std::size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(reports[i].total, 5000);
    EXPECT_EQ(reports[i].received, expected[i]);
    EXPECT_EQ(static_cast<int>(reports[i].received * 100 / reports[i].total), percent[i]);
  }
  EXPECT_EQ(CUpdateClient::YieldCount() - yields, 1u);
  std::ifstream in(m_target, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), body);
  struct stat info {};
  ASSERT_EQ(::stat(m_target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);  // never executable
  // One entry in the folder means the finished file has no partial beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 1);
}

TEST_F(DownloadTest, FailuresReportZeroAndLeaveNothing) {
  m_server.Server().Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
    // A chunked reply carries no Content-Length, so there is no total to measure progress against.
    res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
      sink.write("abc", 3);
      sink.done();
      return true;
    });
  });
  m_server.Server().Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "x/y"); });
  m_server.Server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("not here", "text/plain");
  });
  m_server.Server().Get("/huge", [](const httplib::Request&, httplib::Response& res) {
    // One byte over the limit is announced, while the provider sends nothing, so no body of that
    // size has to be built.
    const std::size_t size = CUpdateClient::kMaxDownloadBytes + 1;
    res.set_content_provider(size, "application/octet-stream", [](size_t, size_t, httplib::DataSink&) { return false; });
  });
  m_server.Server().Get("/short", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(5000, "application/octet-stream", [](size_t offset, size_t, httplib::DataSink& sink) {
      // Offsets 0, 1000 and 2000 each send 1000 bytes, so 3000 of the announced 5000 arrive.
      if (offset >= 3000) return false;  // the connection ends early
      const std::string part(1000, 's');
      sink.write(part.data(), part.size());
      return true;
    });
  });
  std::atomic<int> heads{0};
  // The server answers HEAD through the GET route, which lets one handler announce 4000 bytes
  // first and 5000 later.
  m_server.Server().Get("/changing", [&](const httplib::Request& req, httplib::Response& res) {
    res.set_content(std::string(req.method == "HEAD" ? 4000 : 5000, 'c'), "application/octet-stream");
    ++heads;
  });
  const int port = Serve();

  struct Row {
    const char* name;
    std::wstring url;
  } rows[] = {
      {"no Content-Length", Url(port, "/chunked")},
      {"length 0", Url(port, "/empty")},
      {"status 404", Url(port, "/missing")},
      {"past the limit", Url(port, "/huge")},
      {"short body", Url(port, "/short")},
      {"HEAD and GET lengths differ", Url(port, "/changing")},
      {"not http or https", L"ftp://127.0.0.1:" + std::to_wstring(port) + L"/x.bin"},
      {"refused connection", L"http://127.0.0.1:1/x.bin"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<Report> reports = Download(row.url);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().total, 0);
    // A failed download may have reported progress, but must not have reached its total before the
    // closing zero. Writing i + 1 < size leaves out that last report without an unsigned
    // subtraction.
    for (std::size_t i = 0; i + 1 < reports.size(); ++i) EXPECT_LT(reports[i].received, reports[i].total);
    ExpectNothingLeft();
  }
}

TEST_F(DownloadTest, PlainDownloadFromATlsServiceIsRefused) {
  bool served = false;
  m_server.Server().Get("/fw.bin", [&](const httplib::Request&, httplib::Response& res) {
    served = true;
    res.set_content("abc", "application/octet-stream");
  });
  // Serve is not used here because it would set a plain HTTP service address, and the case needs
  // an https one.
  const int port = m_server.Start();
  updatetest::SetServer(L"https://127.0.0.1:1/api/");
  const std::vector<Report> reports = Download(Url(port, "/fw.bin"));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].total, 0);
  EXPECT_FALSE(served);
  ExpectNothingLeft();
}

TEST_F(DownloadTest, UncreatableTargetAndStopLeaveNothing) {
  m_server.Server().Get("/fw.bin", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(50000, 'q'), "application/octet-stream");
  });
  const int port = Serve();
  {
    std::vector<Report> reports;
    // The folder "gone" does not exist. The download must not create it, which the empty-folder
    // check below also covers.
    CUpdateClient().DownloadFile(Url(port, "/fw.bin"), (m_folder / "gone" / "Tessel.exe").wstring(), &Record, &reports);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].total, 0);
    ExpectNothingLeft();
  }
  // A worker told to stop in the middle: its stop event is set from the third report on.
  auto stop = corvane::os::RefPtr<corvane::os::Event>::Adopt(new corvane::os::Event(corvane::os::Event::ResetMode::Manual, false));
  // DownloadFile runs on the calling thread, so the stop event is attached to the test's own
  // thread.
  corvane::os::Thread::Current()->SetStopEvent(stop);
  struct Stopper {
    corvane::os::RefPtr<corvane::os::Event> stop;
    std::vector<Report> reports;
  } stopper{stop, {}};
  // A lambda without captures converts to a plain function pointer, so its state travels through
  // item.
  CUpdateClient().DownloadFile(Url(port, "/fw.bin"), m_target.wstring(), [](double total, double received, void* item) {
    auto* s = static_cast<Stopper*>(item);
    s->reports.push_back({total, received});
    if (s->reports.size() == 3) s->stop->Set();
  }, &stopper);
  // Later tests may run on this same thread, and the manual-reset event stays set; left attached,
  // it could stop their downloads too.
  corvane::os::Thread::Current()->SetStopEvent(nullptr);
  // Three progress reports and the closing zero. A full run of 50000 bytes in 1024-byte chunks
  // would have made 49.
  ASSERT_EQ(stopper.reports.size(), 4u);
  EXPECT_EQ(stopper.reports.back().total, 0);
  ExpectNothingLeft();
}

TEST_F(DownloadTest, ReplacesAnOldFileAndNeverFollowsALinkThere) {
  m_server.Server().Get("/fw.bin", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("new", "application/octet-stream");
  });
  const int port = Serve();
  // The link's destination lies inside the test folder, so TearDown removes it as well.
  const fs::path elsewhere = m_folder / "elsewhere";
  { std::ofstream(elsewhere) << "keep"; }
  fs::create_symlink(elsewhere, m_target);
  const std::vector<Report> reports = Download(Url(port, "/fw.bin"));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].received, 3);
  // The link must have been replaced by a regular entry; writing through it would have changed
  // "keep" in the other file to "new".
  EXPECT_FALSE(fs::is_symlink(m_target));
  std::ifstream kept(elsewhere);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
}

}  // namespace
