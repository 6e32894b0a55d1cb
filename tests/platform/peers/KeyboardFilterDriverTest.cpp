/*
 * Tests the keyboard filter driver along the path a program takes: CreateFileW opens the device by
 * name, DeviceIoControl sends a map of four strokes, and FilterKeyStroke then decides for a stroke
 * whether it passes or is dropped and which event is set. The driver is a singleton that the
 * fixture installs and removes, together with the events the map refers to and the device handles.
 * A refused request has to leave the installed map untouched. The last tests cover an unloaded
 * driver, filtering on a second thread and the byte layout.
 */
#include "platform/peers/KeyboardFilterDriver.h"

#include "platform/os/Event.h"
#include "platform/os/HandleTable.h"
#include "platform/os/LastError.h"
#include "platform/os/WaitableObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace corvane::peers {
namespace {

constexpr wchar_t kName[] = L"\\\\.\\KbFiltr_Orv";

// Cuts the handle to a signed 32-bit value and widens it with its sign, the only form of an event
// value the driver accepts. 0x24 stays 0x24, while a value with bit 31 set gets an upper half of
// ones.
std::uint64_t HandleValue(HANDLE h) {
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(h))));
}

class KeyboardFilterDriverTest : public ::testing::Test {
protected:
  KeyboardFilterDriverTest() {
    InstallKeyboardFilterDriver();
    // Auto-reset and unset at first. A successful wait clears the event again, so later checks see
    // only new signals.
    for (int i = 0; i < 4; ++i) m_events[i] = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  }
  ~KeyboardFilterDriverTest() override {
    // Closes whatever Open collected, so a test that closes a file itself must also clear m_files.
    for (HANDLE& file : m_files) CloseHandle(file);
    for (HANDLE e : m_events) CloseHandle(e);
    UninstallKeyboardFilterDriver();
  }

  // The default share mode of 0 asks for exclusive use, as the mouse does. Only handles that
  // opened are recorded for closing.
  HANDLE Open(DWORD access = GENERIC_READ | GENERIC_WRITE, DWORD share = 0) {
    HANDLE file = CreateFileW(kName, access, share, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) m_files.push_back(file);
    return file;
  }

  // The map the mouse sends when both strokes are assigned a software function: left Ctrl and
  // left Windows, press and release, each with its own event.
  std::vector<KEY_MAP_ENTRY> EventMap() const {
    std::vector<KEY_MAP_ENTRY> map(4);
    // Each pair is a make code and its flags, 1 for release and 2 for the E0 prefix, so {0x5B, 3}
    // is left Windows going up. Row r gets event r: 0 and 2 belong to Ctrl's press and release, 1
    // and 3 to those of Windows.
    const std::uint16_t codes[4][2] = {{0x1D, 0}, {0x5B, 2}, {0x1D, 1}, {0x5B, 3}};
    for (int r = 0; r < 4; ++r) {
      map[r] = KEY_MAP_ENTRY{1, FILTR_ACTION_DROP, 0, codes[r][0], codes[r][1], 0, HandleValue(m_events[r])};
    }
    return map;
  }

  BOOL Send(HANDLE file, const void* bytes, DWORD length, DWORD code = IOCTL_KBFILTR_SET_KEY_MAP) {
    // Without an OVERLAPPED the call needs somewhere to put the byte count, and it finishes before
    // it returns, so a test can read GetLastError at once.
    DWORD returned = 123;
    return DeviceIoControl(file, code, const_cast<void*>(bytes), length, nullptr, 0, &returned, nullptr);
  }

  HANDLE m_events[4]{};
  std::vector<HANDLE> m_files;
};

TEST_F(KeyboardFilterDriverTest, AbsentDriverCannotBeOpened) {
  // The constructor has already installed the driver, so it has to go first.
  UninstallKeyboardFilterDriver();
  EXPECT_EQ(CreateFileW(kName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  InstallKeyboardFilterDriver();
  EXPECT_NE(Open(), INVALID_HANDLE_VALUE);
}

TEST_F(KeyboardFilterDriverTest, OnlyTheExactDeviceNameOpens) {
  EXPECT_NE(Open(GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE), INVALID_HANDLE_VALUE);
  // Case does not count in the device name. One more character, or a path below the device, does.
  HANDLE folded = CreateFileW(L"\\\\.\\kbfiltr_orv", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(folded, INVALID_HANDLE_VALUE);
  // This handle did not come from Open, so it is recorded by hand for the destructor to close.
  m_files.push_back(folded);
  EXPECT_EQ(CreateFileW(L"\\\\.\\KbFiltr_Orv2", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(CreateFileW(L"\\\\.\\KbFiltr_Orv\\x", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
}

TEST_F(KeyboardFilterDriverTest, EveryArrivalCanOpenItAgain) {
  // The mouse opens without sharing at each arrival and may keep the earlier handle.
  EXPECT_NE(Open(), INVALID_HANDLE_VALUE);
  EXPECT_NE(Open(), INVALID_HANDLE_VALUE);
  // By the usual share rules the second exclusive open would fail. Both succeed because share
  // checks stay off until a test turns them on.
  EXPECT_EQ(KeyboardFilterDriver::Instance().OpenHandles(), 2u);
}

TEST_F(KeyboardFilterDriverTest, WithShareChecksOpensFollowTheShareRules) {
  KeyboardFilterDriver::Instance().SetShareChecks(true);
  // Each open is judged both ways: its access against the share mode of the other, and its share
  // mode against the other's access. In the third row the first handle shares reading only, so a
  // writer is turned away. An open without any access conflicts with nothing, even next to an
  // exclusive one.
  struct Row {
    const char* name;
    DWORD firstAccess, firstShare, secondAccess, secondShare;
    bool secondOpens;
  } rows[] = {
      {"exclusive then exclusive", GENERIC_READ | GENERIC_WRITE, 0, GENERIC_READ | GENERIC_WRITE, 0, false},
      {"exclusive then reader", GENERIC_READ | GENERIC_WRITE, 0, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
      {"sharing reader then writer", GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, FILE_SHARE_READ, false},
      {"sharing both twice", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
       GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
      {"exclusive then no access", GENERIC_READ | GENERIC_WRITE, 0, 0, 0, true},
      {"no access then exclusive", 0, 0, GENERIC_READ | GENERIC_WRITE, 0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HANDLE first = Open(row.firstAccess, row.firstShare);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    HANDLE second = Open(row.secondAccess, row.secondShare);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, row.secondOpens);
    if (!row.secondOpens) {
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    }
    // Handles left open would collide with the next row's first open. Clearing the list keeps the
    // destructor from closing them twice.
    for (HANDLE& file : m_files) CloseHandle(file);
    m_files.clear();
    EXPECT_EQ(KeyboardFilterDriver::Instance().OpenHandles(), 0u);
  }
  // Closing the exclusive handle lets the next one in.
  HANDLE first = Open();
  CloseHandle(first);
  m_files.clear();
  EXPECT_NE(Open(), INVALID_HANDLE_VALUE);
}

TEST_F(KeyboardFilterDriverTest, MappedStrokesSetTheirEventAndAreDropped) {
  HANDLE file = Open();
  std::vector<KEY_MAP_ENTRY> map = EventMap();
  ASSERT_TRUE(Send(file, map.data(), kKeyMapSize));
  auto& driver = KeyboardFilterDriver::Instance();
  EXPECT_EQ(driver.KeyMapRequests(), 1u);
  KeyboardFilterDriver::KeyMap installed = driver.CurrentKeyMap();
  // The driver keeps the rows byte for byte as sent, event values included.
  EXPECT_EQ(std::memcmp(installed.entries.data(), map.data(), kKeyMapSize), 0);

  EXPECT_EQ(driver.FilterKeyStroke(0x5B, KEY_FLAG_E0 | KEY_FLAG_BREAK), FilterVerdict::Drop);  // left Windows up
  // A zero timeout is enough, since the event is set by the time FilterKeyStroke returns. The
  // flags 2 | 1 = 3 match row 3 and not row 1, the press of the same key.
  EXPECT_EQ(WaitForSingleObject(m_events[3], 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(m_events[1], 0), WAIT_TIMEOUT);
  EXPECT_EQ(driver.FilterKeyStroke(0x1D, 0), FilterVerdict::Drop);  // left Ctrl down
  EXPECT_EQ(WaitForSingleObject(m_events[0], 0), WAIT_OBJECT_0);
  // Right Ctrl (E0) and other keys pass and set nothing.
  EXPECT_EQ(driver.FilterKeyStroke(0x1D, KEY_FLAG_E0), FilterVerdict::Pass);
  EXPECT_EQ(driver.FilterKeyStroke(0x1E, 0), FilterVerdict::Pass);
  for (HANDLE e : m_events) EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
}

TEST_F(KeyboardFilterDriverTest, TheDriverKeepsItsOwnReferenceToTheEvents) {
  HANDLE file = Open();
  std::vector<KEY_MAP_ENTRY> map = EventMap();
  ASSERT_TRUE(Send(file, map.data(), kKeyMapSize));
  CloseHandle(m_events[0]);
  m_events[0] = CreateEventW(nullptr, FALSE, FALSE, nullptr);  // may reuse the value; the driver does not care
  EXPECT_EQ(KeyboardFilterDriver::Instance().FilterKeyStroke(0x1D, 0), FilterVerdict::Drop);
  KeyboardFilterDriver::KeyMap installed = KeyboardFilterDriver::Instance().CurrentKeyMap();
  ASSERT_TRUE(installed.events[0]);
  // The first event lives on through the driver's reference, and the stroke set that object. The
  // new event in slot 0 stays unset even if it got the same handle value.
  EXPECT_TRUE(installed.events[0]->IsSet());
  EXPECT_EQ(WaitForSingleObject(m_events[0], 0), WAIT_TIMEOUT);
}

TEST_F(KeyboardFilterDriverTest, KeepAndDisableRows) {
  HANDLE file = Open();
  std::vector<KEY_MAP_ENTRY> map = EventMap();
  map[0] = {0, FILTR_ACTION_KEEP, 0, 0x1D, 0, 0, 0};  // kept, no event
  map[2] = {0, FILTR_ACTION_DROP, 0, 0x1D, 1, 0, 0};  // disabled
  ASSERT_TRUE(Send(file, map.data(), kKeyMapSize));
  auto& driver = KeyboardFilterDriver::Instance();
  EXPECT_EQ(driver.FilterKeyStroke(0x1D, 0), FilterVerdict::Pass);
  EXPECT_EQ(driver.FilterKeyStroke(0x1D, KEY_FLAG_BREAK), FilterVerdict::Drop);
  // The two Ctrl rows have HasEvent 0, so their strokes signal nothing. Events 1 and 3 belong to
  // the Windows key, which is not struck here.
  for (HANDLE e : m_events) EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
}

TEST_F(KeyboardFilterDriverTest, NullEventsReferenceNothing) {
  // A program whose input library failed to load sends its rows without events.
  HANDLE file = Open();
  std::vector<KEY_MAP_ENTRY> map = EventMap();
  // HasEvent stays 1 while Event becomes 0. The driver accepts such a row and still drops the
  // stroke; there is just no event to set.
  for (auto& row : map) row.Event = 0;
  ASSERT_TRUE(Send(file, map.data(), kKeyMapSize));
  EXPECT_EQ(KeyboardFilterDriver::Instance().FilterKeyStroke(0x1D, 0), FilterVerdict::Drop);
  EXPECT_FALSE(KeyboardFilterDriver::Instance().CurrentKeyMap().events[0]);
}

TEST_F(KeyboardFilterDriverTest, BadRequestsFailAndKeepTheOldMap) {
  HANDLE file = Open();
  std::vector<KEY_MAP_ENTRY> good = EventMap();
  ASSERT_TRUE(Send(file, good.data(), kKeyMapSize));

  // A valid handle of the wrong kind: it names the device file, not an event.
  HANDLE notAnEvent = Open(0, 0);
  // Freed handle values are reused at once (the request's own wait event takes one), so a
  // value far beyond any issued handle stands for a stale one.
  HANDLE closed = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(0x3FFFFFF0));
  struct Row {
    const char* name;
    // Changes one thing in an otherwise valid map; its handles are the file and the stale value.
    // Null leaves the map as it is, for the rows where only the length is wrong.
    void (*change)(std::vector<KEY_MAP_ENTRY>&, HANDLE, HANDLE);
    DWORD length;
    // A wrong length or a field out of range gives ERROR_INVALID_PARAMETER. A well-formed row
    // whose Event names no event object gives ERROR_INVALID_HANDLE.
    DWORD error;
  } rows[] = {
      {"one byte short", nullptr, kKeyMapSize - 1, ERROR_INVALID_PARAMETER},
      {"one byte long", nullptr, kKeyMapSize + 1, ERROR_INVALID_PARAMETER},
      {"empty", nullptr, 0, ERROR_INVALID_PARAMETER},
      {"HasEvent 2", [](auto& m, HANDLE, HANDLE) { m[1].HasEvent = 2; }, kKeyMapSize, ERROR_INVALID_PARAMETER},
      {"Action replace", [](auto& m, HANDLE, HANDLE) { m[1].Action = FILTR_ACTION_REPLACE; }, kKeyMapSize,
       ERROR_INVALID_PARAMETER},
      {"unknown flag", [](auto& m, HANDLE, HANDLE) { m[2].Flags = 0x8; }, kKeyMapSize, ERROR_INVALID_PARAMETER},
      {"make code above a byte", [](auto& m, HANDLE, HANDLE) { m[2].MakeCode = 0x11D; }, kKeyMapSize,
       ERROR_INVALID_PARAMETER},
      {"handle of a file", [](auto& m, HANDLE file, HANDLE) { m[3].Event = HandleValue(file); }, kKeyMapSize,
       ERROR_INVALID_HANDLE},
      {"handle never issued", [](auto& m, HANDLE, HANDLE gone) { m[3].Event = HandleValue(gone); }, kKeyMapSize,
       ERROR_INVALID_HANDLE},
      {"not sign-extended", [](auto& m, HANDLE, HANDLE) { m[3].Event |= 0x100000000ull; }, kKeyMapSize,
       ERROR_INVALID_HANDLE},
      {"pseudo handle", [](auto& m, HANDLE, HANDLE) { m[3].Event = ~0ull; }, kKeyMapSize, ERROR_INVALID_HANDLE},
  };
  // One byte larger than a map, so the row that is one byte too long still reads inside the
  // buffer.
  std::vector<std::uint8_t> bytes(kKeyMapSize + 1);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<KEY_MAP_ENTRY> map = EventMap();
    for (auto& r : map) r.Event = 0;  // distinguishable from the installed map
    // Runs after the events are zeroed, so the row that is not sign-extended sends 0x100000000.
    // Its low half alone would be a null event, which is allowed, so the refusal proves that the
    // upper half is looked at too.
    if (row.change) row.change(map, notAnEvent, closed);
    std::memcpy(bytes.data(), map.data(), kKeyMapSize);
    EXPECT_FALSE(Send(file, bytes.data(), row.length));
    EXPECT_EQ(GetLastError(), row.error);
    KeyboardFilterDriver::KeyMap installed = KeyboardFilterDriver::Instance().CurrentKeyMap();
    EXPECT_EQ(std::memcmp(installed.entries.data(), good.data(), kKeyMapSize), 0);
  }
  // The map itself is good here, so the control code, which belongs to the HID filter, is the only
  // reason to fail.
  EXPECT_FALSE(Send(file, good.data(), kKeyMapSize, IOCTL_HIDFILTR_SET_REPORT_MAP));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
  EXPECT_FALSE(DeviceIoControl(file, IOCTL_KBFILTR_SET_KEY_MAP, nullptr, kKeyMapSize, nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Counts accepted requests only: the first good map and none of the refused ones.
  EXPECT_EQ(KeyboardFilterDriver::Instance().KeyMapRequests(), 1u);
}

TEST_F(KeyboardFilterDriverTest, HandlesOfAnUnloadedDriverFail) {
  HANDLE file = Open();
  std::vector<KEY_MAP_ENTRY> map = EventMap();
  UninstallKeyboardFilterDriver();
  EXPECT_FALSE(Send(file, map.data(), kKeyMapSize));
  // The handle is still open, so the error speaks of the missing device and not of a bad handle.
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
  // With no driver in the way, a stroke goes through.
  EXPECT_EQ(KeyboardFilterDriver::Instance().FilterKeyStroke(0x1D, 0), FilterVerdict::Pass);
}

// The keyboard below filters on its own thread while the program replaces the map.
TEST_F(KeyboardFilterDriverTest, StrokesFilterWhileTheMapChanges) {
  HANDLE file = Open();
  std::vector<KEY_MAP_ENTRY> map = EventMap();
  std::atomic<bool> stop{false};
  std::atomic<int> dropped{0};
  std::thread keyboard([&] {
    while (!stop.load()) {
      if (KeyboardFilterDriver::Instance().FilterKeyStroke(0x1D, 0) == FilterVerdict::Drop) dropped.fetch_add(1);
    }
  });
  for (int i = 0; i < 200; ++i) {
    // Even rounds drop and odd rounds keep. The last round is 199, so the map left at the end is a
    // keep map, as the final check expects.
    map[0].Action = (i % 2 == 0) ? FILTR_ACTION_DROP : FILTR_ACTION_KEEP;
    EXPECT_TRUE(Send(file, map.data(), kKeyMapSize));
  }
  stop.store(true);
  // The thread uses the locals by reference, so it must end before they do. The loop above uses
  // EXPECT and not ASSERT, which would leave the test early and skip this join.
  keyboard.join();
  EXPECT_EQ(KeyboardFilterDriver::Instance().KeyMapRequests(), 200u);
  EXPECT_EQ(KeyboardFilterDriver::Instance().CurrentKeyMap().entries[0].Action, FILTR_ACTION_KEEP);
}

TEST_F(KeyboardFilterDriverTest, ControlCodesAndLayout) {
  // By the CTL_CODE layout this is device type 0x22, any access, function 0x843 and buffered
  // transfer: 0x843 << 2 is 0x210C.
  EXPECT_EQ(IOCTL_KBFILTR_SET_KEY_MAP, 0x22210Cu);
  // Row 1 as bytes: HasEvent 1, Action 2, pad, MakeCode 0x5B, Flags 2 (E0), reserved, Event 0x24.
  const std::uint8_t row[kKeyMapEntrySize] = {0x01, 0x02, 0x00, 0x00, 0x5B, 0x00, 0x02, 0x00,
                                              0, 0, 0, 0, 0, 0, 0, 0, 0x24, 0, 0, 0, 0, 0, 0, 0};
  KEY_MAP_ENTRY entry;
  // Copying raw bytes pins the layout: MakeCode at byte 4, Flags at 6 and the 64-bit Event at 16,
  // each with its low byte first.
  std::memcpy(&entry, row, sizeof(row));
  EXPECT_EQ(entry.HasEvent, 1);
  EXPECT_EQ(entry.Action, FILTR_ACTION_DROP);
  EXPECT_EQ(entry.MakeCode, 0x5B);
  EXPECT_EQ(entry.Flags, KEY_FLAG_E0);
  EXPECT_EQ(entry.Event, 0x24u);
}

}  // namespace
}  // namespace corvane::peers
