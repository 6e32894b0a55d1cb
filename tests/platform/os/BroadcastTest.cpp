/*
 * Checks that a registered window message broadcast in one process reaches the top-level windows
 * there and in other running instances, which are reached through Unix sockets. A record carries
 * the message's name and not its number, because each process registers names by itself and the
 * numbers can differ; the receiver looks the name up and drops one it does not know. The tests go
 * from decoding bytes, through local delivery, to a real second process started from this same
 * binary. The channel is one shared instance per process, so its state carries over between tests.
 */
#include "WindowTestSupport.h"

#include "platform/os/BroadcastChannel.h"
#include "platform/os/Clock.h"
#include "platform/os/HandleTable.h"
#include "platform/os/LastError.h"
#include "platform/os/Mutex.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace corvane::os::test {
namespace {

// Set by SpawnSecondInstance and looked up by the BroadcastChild test, to tell a started second
// process from an ordinary test run.
constexpr const char* kChildVariable = "CORVANE_BROADCAST_CHILD";
// Only the child may register this name; registering it in the parent would turn the expected drop
// into a delivery.
constexpr const char* kUnknownName = "corvane-test-name-the-first-process-never-registers";

// Takes nameBytes separately from the name so that a row can announce a wrong length. The 7 and -3
// match the wParam and lParam of the encoded good record.
std::vector<std::uint8_t> Record(std::uint32_t magic, std::uint16_t version, std::uint16_t nameBytes,
                                 const std::string& name) {
  BroadcastRecordHeader header{magic, version, nameBytes, 7, -3};
  std::vector<std::uint8_t> bytes(kBroadcastRecordHeaderSize + name.size());
  std::memcpy(bytes.data(), &header, kBroadcastRecordHeaderSize);
  if (!name.empty()) std::memcpy(bytes.data() + kBroadcastRecordHeaderSize, name.data(), name.size());
  return bytes;
}

TEST(BroadcastChannel, DecodesOnlyWellFormedRecords) {
  const auto good = BroadcastChannel::Encode(L"Q204-1", 7, -3);
  const std::uint32_t magic = BroadcastChannel::kMagic;
  const std::uint16_t version = BroadcastChannel::kVersion;
  const std::string longName(BroadcastChannel::kMaxNameBytes + 1, 'n');
  struct Row {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  // Q204-1 is 6 bytes long: announcing 7 runs past the end and announcing 5 leaves one byte over,
  // and both are refused, so the length must match exactly. The nul row passes its length of 6
  // explicitly, because the string would otherwise end after Q2.
  const Row bad[] = {
      {"empty", {}},
      {"shorter than the header", std::vector<std::uint8_t>(good.begin(), good.begin() + 10)},
      {"wrong magic", Record(magic ^ 1, version, 6, "Q204-1")},
      {"unknown version", Record(magic, version + 1, 6, "Q204-1")},
      {"no name", Record(magic, version, 0, "")},
      {"name longer than the limit", Record(magic, version, static_cast<std::uint16_t>(longName.size()), longName)},
      {"name shorter than announced", Record(magic, version, 7, "Q204-1")},
      {"bytes after the name", Record(magic, version, 5, "Q204-1")},
      {"nul inside the name", Record(magic, version, 6, std::string("Q2\0-1x", 6))},
  };
  for (const Row& row : bad) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(BroadcastChannel::Decode(row.bytes).has_value());
  }
  auto arrival = BroadcastChannel::Decode(good);
  ASSERT_TRUE(arrival.has_value());
  EXPECT_EQ(arrival->name, L"Q204-1");
  EXPECT_EQ(arrival->wParam, 7u);
  EXPECT_EQ(arrival->lParam, -3);
  // A name of exactly the limit is accepted while one byte more is refused above, so the limit is
  // inclusive.
  const std::string atLimit(BroadcastChannel::kMaxNameBytes, 'n');
  EXPECT_TRUE(BroadcastChannel::Decode(Record(magic, version, static_cast<std::uint16_t>(atLimit.size()), atLimit)));
}

TEST(BroadcastChannel, DeliversOnlyNamesRegisteredInThisProcessToTopLevelWindows) {
  const UINT known = RegisterWindowMessageW(L"corvane-test-known-broadcast");
  TestWindow top, child;
  ASSERT_NE(top.Create(), nullptr);
  ASSERT_NE(child.Create(top.Hwnd(), WS_CHILD), nullptr);
  BroadcastChannel& channel = BroadcastChannel::Instance();
  // An unknown name is turned down and not registered on the fly.
  EXPECT_FALSE(channel.Deliver(BroadcastArrival{L"corvane-test-never-registered", 0, 0}));
  // Registered in lower case and delivered in upper case: message names are matched without regard
  // to case.
  EXPECT_TRUE(channel.Deliver(BroadcastArrival{L"CORVANE-TEST-KNOWN-BROADCAST", 1, 2}));
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, top.Hwnd());
  EXPECT_EQ(msg.message, known);
  EXPECT_EQ(msg.lParam, 2);
  // An empty queue shows that the child window got no copy and that the unregistered name posted
  // nothing.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(BroadcastSystemMessageW, PostsToEveryTopLevelWindowOfTheProcess) {
  const UINT claim = RegisterWindowMessageW(L"{4695579F-999A-41d4-9FAF-EFFCE93EBF16}");
  TestWindow a, b, child;
  ASSERT_NE(a.Create(), nullptr);
  ASSERT_NE(b.Create(), nullptr);
  ASSERT_NE(child.Create(a.Hwnd(), WS_CHILD), nullptr);
  DWORD recipients = BSM_APPLICATIONS;
  EXPECT_GT(BroadcastSystemMessageW(BSF_POSTMESSAGE, &recipients, claim, 1, 1), 0);
  EXPECT_EQ(a.Count(claim), 0u);  // posted, not sent
  // Posted messages reach the window procedures only when dispatched, so the queue is drained
  // before the counts are compared.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  EXPECT_EQ(a.Count(claim), 1u);
  EXPECT_EQ(b.Count(claim), 1u);
  EXPECT_EQ(child.Count(claim), 0u);
  // Sent to HWND_BROADCAST, a system message reaches the windows at once.
  SendMessageW(HWND_BROADCAST, WM_WININICHANGE, 0x69, 0);
  EXPECT_EQ(a.Count(WM_WININICHANGE), 1u);
  EXPECT_EQ(b.Count(WM_WININICHANGE), 1u);
}

TEST(BroadcastChannel, SkipsAndRemovesSocketsOfDeadProcesses) {
  Result<std::string> folder = BroadcastChannel::Folder();
  ASSERT_TRUE(folder.IsOk());
  // Read as a process id, this number is far above what Linux hands out, so the file cannot clash
  // with the socket of a live process.
  const std::string stale = folder.Value() + "/2147483000.sock";
  int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path is a small fixed array, and the copy below includes the terminating zero, so the path
  // must be strictly shorter.
  ASSERT_LT(stale.size(), sizeof(address.sun_path));
  std::memcpy(address.sun_path, stale.c_str(), stale.size() + 1);
  // A file left by an earlier aborted run would make bind fail because the address is in use.
  unlink(stale.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  close(fd);  // its file stays behind, as after a crash
  ASSERT_EQ(access(stale.c_str(), F_OK), 0);
  // Sending is what triggers the cleanup: nobody holds this socket open any more, so its file is
  // removed.
  BroadcastChannel::Instance().SendToPeers(L"corvane-test-stale", 0, 0);
  EXPECT_NE(access(stale.c_str(), F_OK), 0);
}

// Starts this test binary again with just the BroadcastChild tests selected and the marker
// variable set. Strings and pointer arrays are built before the fork, because the child of a
// process that may have several threads should make only async-signal-safe calls until it runs
// execve.
pid_t SpawnSecondInstance() {
  std::string filter = "--gtest_filter=BroadcastChild.*";
  std::string variable = std::string(kChildVariable) + "=1";
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  // The array stores pointers, not copies, so variable and filter have to stay alive until execve
  // has run.
  env.push_back(variable.data());
  env.push_back(nullptr);
  char exe[] = "/proc/self/exe";
  char* argv[] = {exe, filter.data(), nullptr};
  const pid_t pid = fork();
  if (pid == 0) {
    execve(exe, argv, env.data());
    // Reached only if execve fails. _exit skips the exit handlers and buffers inherited from the
    // parent, and the non-zero code fails the parent's status check.
    _exit(127);
  }
  return pid;
}

TEST(BroadcastSystemMessageW, SecondInstanceFindsTheMutexTakenAndItsBroadcastReachesTheFirstWindow) {
  // Held until the end of the test, so the second instance is sure to find the name taken.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, L"Q204-1");
  ASSERT_NE(mutex, nullptr);
  ASSERT_NE(GetLastError(), ERROR_ALREADY_EXISTS) << "another process holds Q204-1";
  const UINT activate = RegisterWindowMessageW(L"Q204-1");
  std::atomic<int> received{0};
  std::atomic<LPARAM> lParam{0};
  TestWindow window([&](HWND, UINT m, WPARAM, LPARAM lp) -> std::optional<LRESULT> {
    if (m == activate) {
      received.fetch_add(1);
      lParam.store(lp);
    }
    return std::nullopt;
  });
  ASSERT_NE(window.Create(), nullptr);
  // Listening must start before the child does, since a broadcast sent while no socket is bound
  // here would be missed.
  ASSERT_TRUE(BroadcastChannel::Instance().EnsureListening());
  // The counter may already have risen in earlier tests, so the check below compares it with this
  // value and not with zero.
  const std::uint64_t droppedBefore = BroadcastChannel::Instance().DroppedCount();

  const pid_t child = SpawnSecondInstance();
  ASSERT_GT(child, 0);
  int status = -1;
  bool exited = false;
  // Real time across processes: a generous bound that only stops a broken test from hanging.
  const std::uint64_t giveUpAt = CurrentClock().NowMs() + 60000;
  // Both conditions are needed: the child can exit before its message is dispatched here, and the
  // message can arrive while the child still runs.
  while ((!exited || received.load() == 0) && CurrentClock().NowMs() < giveUpAt) {
    // The end of the child does not wake this wait, so it lasts at most 50 ms before waitpid is
    // polled again.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    // Once waitpid has collected the child, its id must not be waited for again; the flag prevents
    // that and keeps status as it was.
    if (!exited && waitpid(child, &status, WNOHANG) == child) exited = true;
  }
  // A child that outlives the time limit is killed and collected, so no process is left behind
  // when the assertion below fails.
  if (!exited) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ASSERT_TRUE(exited);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second instance's checks failed";
  EXPECT_EQ(received.load(), 1);
  // 1 is the lParam of the activation broadcast; the unknown message carries 5, so the two cannot
  // be confused.
  EXPECT_EQ(lParam.load(), 1);
  EXPECT_GT(BroadcastChannel::Instance().DroppedCount(), droppedBefore);  // the name we never registered
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

// The second process of the test above; skipped unless started by it.
TEST(BroadcastChild, SecondInstanceBroadcastsTheActivationMessage) {
  if (std::getenv(kChildVariable) == nullptr) GTEST_SKIP() << "runs only as the second instance";
  HANDLE mutex = CreateMutexW(nullptr, TRUE, L"Q204-1");
  // The name is shared between processes; the call still returns a handle to the existing mutex,
  // which is closed at the end.
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // Registered in another order than in the first process, so the ids differ.
  const UINT unknown = RegisterWindowMessageA(kUnknownName);
  const UINT activate = RegisterWindowMessageW(L"Q204-1");
  DWORD recipients = BSM_APPLICATIONS;
  // Sent before the activation message, because the parent may stop waiting as soon as that one
  // has arrived and this process has ended.
  EXPECT_GT(BroadcastSystemMessageW(BSF_POSTMESSAGE, &recipients, unknown, 5, 5), 0);
  EXPECT_GT(BroadcastSystemMessageW(BSF_POSTMESSAGE, &recipients, activate, 0, 1), 0);
  if (mutex != nullptr) CloseHandle(mutex);
}

}  // namespace
}  // namespace corvane::os::test
