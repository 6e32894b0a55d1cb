/*
 * Drives the file API against an in-memory device and against real files on disk. LoopbackProvider
 * is registered under a device prefix and hands out a LoopbackDevice when CreateFileW opens that
 * name. Reads queue up in the device until the test completes them with Feed or a cancel call ends
 * them, so each test decides when a request finishes. Completion goes through CompleteOverlapped,
 * and the tests observe it through events, the file handle or GetOverlappedResult.
 */
#include "platform/os/Event.h"
#include "platform/os/FileObject.h"
#include "platform/os/HandleTable.h"
#include "platform/os/LastError.h"
#include "platform/os/Thread.h"
#include "tests/support/BoundedWait.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>
#include <cstring>
#include <deque>
#include <filesystem>
#include <atomic>
#include <mutex>
#include <thread>

namespace {

using namespace corvane::os;

// A device whose reads stay pending until the test feeds data, like a HID interface.
class LoopbackDevice final : public FileObject {
public:
  // Keeps the raw buffer and OVERLAPPED pointers, so both must stay alive until Feed or Cancel has
  // taken the request out. The issuing thread is stored for Cancel to match against.
  DWORD Read(void* buffer, DWORD length, OVERLAPPED* o) override {
    std::lock_guard lock(m_mutex);
    m_pending.push_back({static_cast<char*>(buffer), length, o, Thread::Current()});
    return ERROR_IO_PENDING;
  }
  // Completes the request before returning, so a write never pends.
  DWORD Write(const void*, DWORD length, OVERLAPPED* o) override {
    CompleteOverlapped(o, ERROR_SUCCESS, length);
    return ERROR_SUCCESS;
  }
  // Adds one to a four-byte integer. Arguments that don't fit are refused before
  // CompleteOverlapped is called, so the OVERLAPPED is left alone then. The copies through memcpy
  // make no demand on the alignment of the caller's buffers.
  DWORD IoControl(DWORD code, const void* in, DWORD inLength, void* out, DWORD outLength, OVERLAPPED* o) override {
    if (code != 0x222000 || inLength != 4 || outLength < 4) return ERROR_INVALID_PARAMETER;
    std::uint32_t v;
    std::memcpy(&v, in, 4);
    v += 1;
    std::memcpy(out, &v, 4);
    CompleteOverlapped(o, ERROR_SUCCESS, 4);
    return ERROR_SUCCESS;
  }
  void Cancel(Thread* issuer, OVERLAPPED* only) override {
    std::deque<Request> cancelled;
    {
      std::lock_guard lock(m_mutex);
      for (auto it = m_pending.begin(); it != m_pending.end();) {
        // A given OVERLAPPED decides alone, whoever issued it. Without one, a null issuer matches
        // every request and any other issuer just its own.
        const bool match = only ? it->o == only : (issuer == nullptr || it->issuer == issuer);
        if (match) {
          cancelled.push_back(*it);
          it = m_pending.erase(it);
        } else {
          ++it;
        }
      }
    }
    // Done after the mutex is released, so that whatever a completion sets going can call into
    // this device without blocking on it.
    for (auto& r : cancelled) CompleteOverlapped(r.o, ERROR_OPERATION_ABORTED, 0);
  }
  // Completes the oldest pending read, or gives false if there is none, which lets a caller retry.
  // Data beyond the length of the read is dropped: five bytes fed to a read of three complete it
  // with three.
  bool Feed(const char* data, DWORD length) {
    Request r;
    {
      std::lock_guard lock(m_mutex);
      if (m_pending.empty()) return false;
      r = m_pending.front();
      m_pending.pop_front();
    }
    std::memcpy(r.buffer, data, std::min(length, r.length));
    CompleteOverlapped(r.o, ERROR_SUCCESS, std::min(length, r.length));
    return true;
  }
  std::size_t Pending() {
    std::lock_guard lock(m_mutex);
    return m_pending.size();
  }

private:
  struct Request {
    char* buffer = nullptr;
    DWORD length = 0;
    OVERLAPPED* o = nullptr;
    Thread* issuer = nullptr;
  };
  std::mutex m_mutex;
  std::deque<Request> m_pending;
};

class LoopbackProvider final : public DeviceProvider {
public:
  DWORD Open(const std::wstring& path, DWORD, DWORD, DWORD, RefPtr<FileObject>* file) override {
    if (wcscasecmp(path.c_str(), L"\\\\.\\Loopback") != 0) return ERROR_FILE_NOT_FOUND;
    // The provider keeps its own reference so that a test can feed the very device behind its
    // handle. A further open replaces it.
    device = RefPtr<LoopbackDevice>::Make();
    *file = device;
    return ERROR_SUCCESS;
  }
  RefPtr<LoopbackDevice> device;
};

class FileObjectTest : public ::testing::Test {
protected:
  // The registration holds the address of a member of this fixture, so TearDown has to remove it
  // before the fixture is destroyed.
  void SetUp() override { RegisterDevicePrefix(L"\\\\.\\Loopback", &m_provider); }
  void TearDown() override { UnregisterDevicePrefix(L"\\\\.\\Loopback"); }
  LoopbackProvider m_provider;
};

TEST_F(FileObjectTest, UnknownDeviceNamesFail) {
  for (const wchar_t* path : {L"\\\\.\\MouFiltr_Nothing", L"\\\\?\\hid#nothing", L""}) {
    SCOPED_TRACE(testing::Message() << path);
    EXPECT_EQ(CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_NE(GetLastError(), ERROR_SUCCESS);
  }
}

TEST_F(FileObjectTest, OverlappedReadCompletesThroughItsEvent) {
  // The name is in lower case here, while the prefix was registered with a capital: device names
  // match without regard to case.
  HANDLE h = CreateFileW(L"\\\\.\\loopback", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  OVERLAPPED o{};
  // Manual reset, so the event stays set after the wait below has seen it.
  o.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  char buffer[8] = {};
  DWORD read = 0;
  EXPECT_FALSE(ReadFile(h, buffer, sizeof buffer, &read, &o));
  EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
  // With FALSE as the last argument a pending request is reported as ERROR_IO_INCOMPLETE instead
  // of being waited for.
  EXPECT_FALSE(GetOverlappedResult(h, &o, &read, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);
  ASSERT_TRUE(m_provider.device->Feed("abc", 3));
  EXPECT_EQ(WaitForSingleObject(o.hEvent, 1000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetOverlappedResult(h, &o, &read, TRUE));
  EXPECT_EQ(read, 3u);
  EXPECT_STREQ(buffer, "abc");
  CloseHandle(o.hEvent);
  CloseHandle(h);
}

TEST_F(FileObjectTest, CancelEndsTheRequestBeforeReturning) {
  HANDLE h = CreateFileW(L"\\\\.\\Loopback", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OVERLAPPED, nullptr);
  OVERLAPPED o{};
  o.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  char buffer[8];
  ReadFile(h, buffer, sizeof buffer, nullptr, &o);
  EXPECT_EQ(m_provider.device->Pending(), 1u);
  // The request has to be completed by the time this returns, because the caller may then free the
  // buffer and the OVERLAPPED.
  EXPECT_TRUE(CancelIoEx(h, &o));
  EXPECT_TRUE(HasOverlappedIoCompleted(&o));
  EXPECT_EQ(m_provider.device->Pending(), 0u);
  DWORD n = 0;
  EXPECT_FALSE(GetOverlappedResult(h, &o, &n, TRUE));
  EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
  CloseHandle(o.hEvent);
  CloseHandle(h);
}

TEST_F(FileObjectTest, SynchronousHandleWaitsForCompletion) {
  HANDLE h = CreateFileW(L"\\\\.\\Loopback", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  auto device = m_provider.device;
  std::atomic<bool> fed{false};
  // The feeder must be running before ReadFile, which blocks on a handle opened without
  // FILE_FLAG_OVERLAPPED. Feed gives false until the read is queued, hence the bounded retry.
  std::thread feeder([device, &fed] { fed = corvane::test::SpinUntil([device] { return device->Feed("xyz", 3); }); });
  char buffer[4] = {};
  DWORD read = 0;
  EXPECT_TRUE(ReadFile(h, buffer, 3, &read, nullptr));
  feeder.join();
  ASSERT_TRUE(fed.load()) << "the read never took the bytes";
  EXPECT_EQ(read, 3u);
  EXPECT_STREQ(buffer, "xyz");
  // The device adds one, so 41 comes back as 42; an input length of 3 is refused further down.
  std::uint32_t in = 41, out = 0;
  DWORD returned = 0;
  EXPECT_TRUE(DeviceIoControl(h, 0x222000, &in, 4, &out, 4, &returned, nullptr));
  EXPECT_EQ(out, 42u);
  EXPECT_EQ(returned, 4u);
  EXPECT_FALSE(DeviceIoControl(h, 0x222000, &in, 3, &out, 4, &returned, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  CloseHandle(h);
}

TEST_F(FileObjectTest, DiskFilesReadBackWhatWasWritten) {
  // The process id keeps test processes that run at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("corvane-file-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::wstring path = (dir / "a.bin").wstring();
  HANDLE w = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(w, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(w, "hello", 5, &n, nullptr));
  EXPECT_EQ(n, 5u);
  CloseHandle(w);
  HANDLE r = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  char buffer[8] = {};
  // Asks for eight bytes of a five-byte file: a short read at the end of the file is a success,
  // and the count tells how much arrived.
  EXPECT_TRUE(ReadFile(r, buffer, sizeof buffer, &n, nullptr));
  EXPECT_EQ(n, 5u);
  CloseHandle(r);
  EXPECT_EQ(CreateFileW((dir / "missing").wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  std::filesystem::remove_all(dir);
}

}  // namespace

#include "platform/os/FileSystem.h"

namespace {

TEST(FileSystem, CreateDirectoryAndExistence) {
  const auto dir = std::filesystem::temp_directory_path() / ("corvane-dir-" + std::to_string(getpid()));
  // Clears what an earlier run with the same process id may have left, since the first check needs
  // the directory to be absent.
  std::filesystem::remove_all(dir);
  const std::wstring path = dir.wstring();
  EXPECT_FALSE(PathFileExistsW(path.c_str()));
  EXPECT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
  EXPECT_TRUE(PathFileExistsW(path.c_str()));
  EXPECT_FALSE(CreateDirectoryW(path.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // Only the last level is created. The parent "a" doesn't exist, and that is reported as a
  // missing path, not a missing file.
  EXPECT_FALSE(CreateDirectoryW((dir / "a" / "b").wstring().c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(PathFileExistsW(L""));
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

class FileSignalTest : public FileObjectTest {};

TEST_F(FileSignalTest, AFileWithoutEventIsSignalledOnlyByItsLatestRequest) {
  HANDLE h = CreateFileW(L"\\\\.\\Loopback", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char buffer[4] = {};
  OVERLAPPED first{};
  EXPECT_FALSE(ReadFile(h, buffer, 3, nullptr, &first));
  ASSERT_TRUE(m_provider.device->Feed("one", 3));
  // Feed completes the request on this same thread, so the file must already be signalled and a
  // zero timeout is enough.
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);

  // A second request pends: waiting on the file must wait for it, not see the old completion.
  OVERLAPPED second{};
  EXPECT_FALSE(ReadFile(h, buffer, 3, nullptr, &second));
  EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
  // Issuing the second read has cleared the signal left by the first.
  EXPECT_EQ(WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  ASSERT_TRUE(m_provider.device->Feed("two", 3));
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
  DWORD n = 0;
  EXPECT_TRUE(GetOverlappedResult(h, &second, &n, TRUE));
  EXPECT_EQ(n, 3u);
  CloseHandle(h);
}

}  // namespace
