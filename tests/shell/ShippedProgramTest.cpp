// The built executable as users start it: its own main picks the simulated machine, shows the
// window on the display pass's X server and writes its snapshot. The pointer is the X server's
// own (XTest), not the toolkit's test driver. Each run has a home of its own and no session bus.
// Waits are real time across two processes: generous bounds that only stop a broken run.

// gtest first: the X11 headers define None and Bool.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kStartBound = std::chrono::seconds(90);
constexpr auto kChangeBound = std::chrono::seconds(20);
constexpr auto kExitBound = std::chrono::seconds(30);
constexpr auto kPoll = std::chrono::milliseconds(50);

// The main window's layout at 96 DPI (skin/main.xml, DeviceOption.xml, mousedevice.xml): the
// device bar's first item is the mouse's, its icon at 40..88 x 52..100; the mouse page's second
// tab at 236..332 x 152..180, the picture it switches at 348..461 x 120..290.
constexpr int kFittedWidth96 = 1000;

struct Point {
  int x;
  int y;
};
constexpr Point kMouseItem{64, 76};
constexpr Point kSecondMouseTab{284, 166};
struct Region {
  int left;
  int top;
  int right;
  int bottom;
};
// The device's page right of the mouse page's tabs; the mouse page's picture, which its tabs switch.
constexpr Region kPage{340, 120, 0, 0};
constexpr Region kMouseTabPage{348, 120, 461, 290};

// A page's lit keys animate at their own pace; the pixels that stay the same over a second of
// samples are the page's, and at least this share of a page is such.
constexpr double kStillShare = 0.5;
// Of those pixels, what a new page changes at least; the tabs switch only the mouse's picture,
// of which about a tenth differs.
constexpr double kChangedShare = 0.15;
constexpr double kPictureChangedShare = 0.04;

// A region's pixels and which of them held still while sampled.
struct StillPixels {
  std::vector<unsigned long> values;
  std::vector<bool> still;
  double StillShare() const {
    if (values.empty()) return 0.0;
    return static_cast<double>(std::count(still.begin(), still.end(), true)) / static_cast<double>(values.size());
  }
  // The share of the still pixels that now differ.
  double ChangedShare(const std::vector<unsigned long>& now) const {
    if (now.size() != values.size()) return 1.0;
    std::size_t stillCount = 0;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (!still[i]) continue;
      stillCount += 1;
      differing += values[i] != now[i] ? 1 : 0;
    }
    return stillCount != 0 ? static_cast<double>(differing) / static_cast<double>(stillCount) : 0.0;
  }
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ShippedProgram : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "shipped-XXXXXX").string();
    ASSERT_NE(nullptr, ::mkdtemp(pattern.data()));
    m_home = pattern;
    for (const char* sub : {"data", "config", "runtime", "tmp"}) fs::create_directories(m_home / sub);
    fs::permissions(m_home / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  }
  void TearDown() override {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_display) XCloseDisplay(m_display);
    std::error_code ignored;
    fs::remove_all(m_home, ignored);
  }

  bool OpenDisplay() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return false;
    m_display = XOpenDisplay(nullptr);
    return m_display != nullptr;
  }

  // Starts the program with the run's home; CORVANE_* and the bus addresses come only from here.
  void Start(const std::map<std::string, std::string>& settings) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      const std::size_t eq = entry.find('=');
      if (eq == std::string::npos) continue;
      const std::string name = entry.substr(0, eq);
      if (name.rfind("CORVANE_", 0) == 0 || name.rfind("DBUS_", 0) == 0) continue;
      env[name] = entry.substr(eq + 1);
    }
    env["HOME"] = m_home.string();
    env["XDG_DATA_HOME"] = (m_home / "data").string();
    env["XDG_CONFIG_HOME"] = (m_home / "config").string();
    env["XDG_RUNTIME_DIR"] = (m_home / "runtime").string();
    env["TMPDIR"] = (m_home / "tmp").string();
    env["DBUS_SESSION_BUS_ADDRESS"] = "";
    env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + (m_home / "no-system-bus").string();
    for (const auto& [name, value] : settings) env[name] = value;
    std::vector<std::string> entries;
    for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string out = (m_home / "stdout").string();
    const std::string err = (m_home / "stderr").string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string program = std::string(CORVANE_BINARY_DIR) + "/shell/Corvane";
    char* argv[] = {program.data(), nullptr};
    const int spawned = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(0, spawned) << program;
  }

  // The exit status once the program has ended within the bound.
  std::optional<int> WaitForExit(Clock::duration bound) {
    const auto giveUpAt = Clock::now() + bound;
    int status = 0;
    while (Clock::now() < giveUpAt) {
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(kPoll);
    }
    return std::nullopt;
  }

  template <typename Cond>
  static bool WaitFor(Cond cond, Clock::duration bound) {
    const auto giveUpAt = Clock::now() + bound;
    while (!cond()) {
      if (Clock::now() >= giveUpAt) return false;
      std::this_thread::sleep_for(kPoll);
    }
    return true;
  }

  // The program's main window: the viewable top-level window named as the program names it.
  ::Window FindMainWindow() {
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    ::Window found = 0;
    if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
      XWindowAttributes attributes{};
      if (!XGetWindowAttributes(m_display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
      char* name = nullptr;
      if (XFetchName(m_display, children[i], &name) && name) {
        if (std::strcmp(name, "Q204-1") == 0) found = children[i];
        XFree(name);
      }
    }
    if (children) XFree(children);
    return found;
  }

  struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
  };
  Geometry GeometryOf(::Window window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(m_display, window, &attributes);
    ::Window child = 0;
    Geometry g;
    XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &g.x, &g.y, &child);
    g.width = attributes.width;
    g.height = attributes.height;
    return g;
  }

  // The pixels of a region given at 96 DPI (right and bottom 0: to the window's edge), sampled
  // every other pixel.
  std::vector<unsigned long> Pixels(::Window window, const Geometry& g, int scale, const Region& r) {
    const int left = r.left * scale / 100;
    const int top = r.top * scale / 100;
    const int right = r.right ? r.right * scale / 100 : g.width;
    const int bottom = r.bottom ? r.bottom * scale / 100 : g.height;
    std::vector<unsigned long> pixels;
    if (right <= left || bottom <= top) return pixels;
    XImage* image = XGetImage(m_display, window, left, top, static_cast<unsigned>(right - left),
                              static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
    if (!image) return pixels;
    for (int y = 0; y < image->height; y += 2) {
      for (int x = 0; x < image->width; x += 2) pixels.push_back(XGetPixel(image, x, y));
    }
    XDestroyImage(image);
    return pixels;
  }

  // The region's pixels over a second of samples, each marked whether it held still meanwhile.
  StillPixels SampleStill(::Window window, const Geometry& g, int scale, const Region& r) {
    StillPixels sample;
    sample.values = Pixels(window, g, scale, r);
    sample.still.assign(sample.values.size(), true);
    for (int i = 0; i < 4 && !sample.values.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      const std::vector<unsigned long> now = Pixels(window, g, scale, r);
      if (now.size() != sample.values.size()) return {};
      for (std::size_t j = 0; j < now.size(); ++j) {
        if (now[j] != sample.values[j]) sample.still[j] = false;
      }
    }
    return sample;
  }

  // A press and release of the first button, moved there first, through the X server.
  void ClickAt(const Geometry& g, Point at, int scale) {
    XTestFakeMotionEvent(m_display, -1, g.x + at.x * scale / 100, g.y + at.y * scale / 100, CurrentTime);
    XSync(m_display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
    XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
    XSync(m_display, False);
  }

  // What a window manager sends when the user closes the window.
  void CloseWindow(::Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(m_display, window, False, NoEventMask, &event);
    XSync(m_display, False);
  }

  fs::path m_home;
  pid_t m_pid = -1;
  Display* m_display = nullptr;
};

TEST_F(ShippedProgram, StartsOnTheSimulatedMachineFollowsRealClicksAndEndsOnClose) {
  if (!OpenDisplay()) GTEST_SKIP() << "no display; the display pass runs this under scripts/with-xvfb";
  const fs::path snapshot = m_home / "main-window.png";
  Start({{"CORVANE_SIMULATE", "1"}, {"CORVANE_SNAPSHOT", snapshot.string()}});
  ASSERT_TRUE(WaitFor([&] { return ReadText(m_home / "stdout").find(snapshot.string()) != std::string::npos; },
                      kStartBound))
      << "no snapshot line; stderr: " << ReadText(m_home / "stderr");
  EXPECT_GT(fs::file_size(snapshot), 0u);

  ::Window window = 0;
  ASSERT_TRUE(WaitFor([&] { return (window = FindMainWindow()) != 0; }, kStartBound));
  // Fitted to the screen once its DPI timer has run.
  Geometry g;
  ASSERT_TRUE(WaitFor([&] {
    g = GeometryOf(window);
    return g.width >= kFittedWidth96;
  }, kStartBound));
  const int scale = g.width * 100 / kFittedWidth96;

  // A new page changes a good share of what held still of the old one.
  StillPixels before;
  ASSERT_TRUE(WaitFor([&] {
    before = SampleStill(window, g, scale, kPage);
    return before.StillShare() >= kStillShare;
  }, kStartBound)) << "the page does not hold still";
  ClickAt(g, kMouseItem, scale);
  EXPECT_TRUE(WaitFor([&] { return before.ChangedShare(Pixels(window, g, scale, kPage)) > kChangedShare; }, kChangeBound))
      << "the mouse item's click did not change the page";

  // The tabs switch only the mouse's picture: a smaller share changes.
  StillPixels buttons;
  ASSERT_TRUE(WaitFor([&] {
    buttons = SampleStill(window, g, scale, kMouseTabPage);
    return buttons.StillShare() >= kStillShare;
  }, kStartBound));
  ClickAt(g, kSecondMouseTab, scale);
  EXPECT_TRUE(WaitFor([&] { return buttons.ChangedShare(Pixels(window, g, scale, kMouseTabPage)) > kPictureChangedShare; },
                      kChangeBound))
      << "the tab's click did not change the page";

  CloseWindow(window);
  const std::optional<int> code = WaitForExit(kExitBound);
  ASSERT_TRUE(code.has_value()) << "the program did not end on its close";
  EXPECT_EQ(0, *code) << ReadText(m_home / "stderr");
}

TEST_F(ShippedProgram, AnUnknownSimulatedKindIsRefusedWithTheKindsThatExist) {
  Start({{"CORVANE_SIMULATE", "bogus"}});
  const std::optional<int> code = WaitForExit(kExitBound);
  ASSERT_TRUE(code.has_value());
  EXPECT_NE(0, *code);
  const std::string said = ReadText(m_home / "stderr");
  EXPECT_NE(std::string::npos, said.find("'bogus'")) << said;
  for (const char* kind : {"keyboard", "mouse", "mousepad", "headset"}) {
    EXPECT_NE(std::string::npos, said.find(kind)) << kind << " in: " << said;
  }
}

}  // namespace
