/*
 * Drives the filter driver's control device with requests and checks the error code, the returned
 * length and the effect on packets pushed through simulated mice. What one request stores, such as
 * the speed, the rate, the selected identity node or the button map, is observed by a second
 * request or by delivering packets with Through. Tests that aim at one identity call Select before
 * SetMap or SetEventSlot, because those act on the node selected last. The object manager's
 * reference count shows which events the driver holds after a request is accepted, refused or
 * replaced.
 */
#include "MouseFilterFixture.h"

#include "driver/MouseFilterState.h"
#include "platform/kernel/ObjectManager.h"
#include "platform/kernel/Pool.h"
#include "platform/kernel/RemoveLock.h"
#include "platform/kernel/SecurityDescriptor.h"
#include "platform/os/Mutex.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <limits>

namespace corvane::test {
namespace {

// The Win32 code expected when a selection would need one node more than kMaxIdentityNodes.
constexpr DWORD kNoSystemResources = 1450;

// inLength zero bytes are sent as input, and outLength is the room offered for the reply, not the
// length expected back.
struct SizeRow {
  const char* name;
  DWORD code;
  std::size_t inLength;
  DWORD outLength;
  DWORD error;
};

// The short rows sit just under a limit, for example 15 bytes where the later inject row passes
// the length check with 16. That later row fails with ERROR_GEN_FAILURE instead, since this test
// plugs in no mouse. The map row sends whole 24-byte entries, one too many, so it is the entry
// limit that refuses it and not a partial entry.
TEST_F(MouseFilterTest, ControlRequestSizesAndCodes) {
  const SizeRow rows[] = {
      {"inject short input", IOCTL_MOUFILTR_INJECT, 15, 0, ERROR_INVALID_PARAMETER},
      {"event1 short input", IOCTL_MOUFILTR_SET_EVENT1, 7, 4, ERROR_INVALID_PARAMETER},
      {"event1 short output", IOCTL_MOUFILTR_SET_EVENT1, 8, 3, ERROR_INVALID_PARAMETER},
      {"event2 short input", IOCTL_MOUFILTR_SET_EVENT2, 7, 4, ERROR_INVALID_PARAMETER},
      {"event2 short output", IOCTL_MOUFILTR_SET_EVENT2, 8, 3, ERROR_INVALID_PARAMETER},
      {"select short input", IOCTL_MOUFILTR_SELECT_DEVICE, 15, 0, ERROR_INVALID_PARAMETER},
      {"set speed short input", IOCTL_MOUFILTR_SET_SPEED, 7, 0, ERROR_INVALID_PARAMETER},
      {"get speed short output", IOCTL_MOUFILTR_GET_SPEED, 0, 7, ERROR_INVALID_PARAMETER},
      {"set rate short input", IOCTL_MOUFILTR_SET_RATE, 7, 0, ERROR_INVALID_PARAMETER},
      {"get rate four-byte output", IOCTL_MOUFILTR_GET_RATE, 0, 4, ERROR_INVALID_PARAMETER},
      {"map past the entry limit", IOCTL_MOUFILTR_SET_BUTTON_MAP, (kMaxButtonMapEntries + 1) * 24, 0, ERROR_INVALID_PARAMETER},
      {"unknown code", 0x222000, 0, 0, ERROR_INVALID_FUNCTION},
      {"unknown function", 0x22200C, 16, 16, ERROR_INVALID_FUNCTION},
      {"inject without a mouse", IOCTL_MOUFILTR_INJECT, 16, 0, ERROR_GEN_FAILURE},
      {"nop", IOCTL_MOUFILTR_NOP, 0, 0, ERROR_SUCCESS},
      {"longer buffers are accepted", IOCTL_MOUFILTR_GET_SPEED, 3, 64, ERROR_SUCCESS},
  };
  for (const SizeRow& row : rows) {
    SCOPED_TRACE(row.name);
    const ControlReply reply = Control(row.code, std::vector<unsigned char>(row.inLength, 0), row.outLength);
    EXPECT_EQ(reply.error, row.error);
    // A refused request must report zero bytes. Successful rows are left out because a speed query
    // returns 8.
    if (row.error != ERROR_SUCCESS) {
      EXPECT_EQ(reply.returned, 0u);
    }
  }
}

// Both values travel as the eight raw bytes of a double, so exact comparison is right here.
TEST_F(MouseFilterTest, SpeedAndRateRoundTrip) {
  ASSERT_TRUE(SetDouble(IOCTL_MOUFILTR_SET_SPEED, 0.75));
  // Sent through Control first because GetDouble hides the returned length.
  const ControlReply speed = Control(IOCTL_MOUFILTR_GET_SPEED, {}, 8);
  ASSERT_TRUE(speed.ok);
  EXPECT_EQ(speed.returned, 8u);
  EXPECT_EQ(GetDouble(IOCTL_MOUFILTR_GET_SPEED), 0.75);
  ASSERT_TRUE(SetDouble(IOCTL_MOUFILTR_SET_RATE, 0.125));
  EXPECT_EQ(GetDouble(IOCTL_MOUFILTR_GET_RATE), 0.125);
}

// With buffered I/O the input and the reply share one system buffer, which still holds 0x11 beyond
// the 8 bytes of the answer. Copying back all 16 bytes would put 0x11 into the tail. Only 8 are
// reported, so bytes 8 to 15 must keep the 0xEE that Control filled in beforehand.
TEST_F(MouseFilterTest, BufferedOutputCopiesBackOnlyWhatTheDriverWrote) {
  ASSERT_TRUE(SetDouble(IOCTL_MOUFILTR_SET_SPEED, 0.75));
  const ControlReply reply = Control(IOCTL_MOUFILTR_GET_SPEED, std::vector<unsigned char>(16, 0x11), 16);
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(reply.returned, 8u);
  double value;
  std::memcpy(&value, reply.out.data(), 8);
  EXPECT_EQ(value, 0.75);
  EXPECT_EQ(std::vector<unsigned char>(reply.out.begin() + 8, reply.out.end()), std::vector<unsigned char>(8, 0xEE));
}

struct ValueRow {
  const char* name;
  double value;
};

// The valid values 2.0 and 0.5 go in first, so a refused value that was stored anyway shows up in
// the read that follows. Zero and negative numbers appear only among the speeds, because a rate
// accepts them.
TEST_F(MouseFilterTest, ValuesWithoutAMeaningAreRefusedAndKeepTheOldValue) {
  const ValueRow speeds[] = {{"nan", std::nan("")}, {"infinity", INFINITY}, {"zero", 0.0}, {"negative", -1.0}};
  const ValueRow rates[] = {{"nan", std::nan("")}, {"infinity", INFINITY}, {"minus infinity", -INFINITY}};
  ASSERT_TRUE(SetDouble(IOCTL_MOUFILTR_SET_SPEED, 2.0));
  ASSERT_TRUE(SetDouble(IOCTL_MOUFILTR_SET_RATE, 0.5));
  for (const ValueRow& row : speeds) {
    SCOPED_TRACE(row.name);
    // Control is used instead of SetDouble, which would drop the error code.
    EXPECT_EQ(Control(IOCTL_MOUFILTR_SET_SPEED, Bytes(row.value)).error, ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetDouble(IOCTL_MOUFILTR_GET_SPEED), 2.0);
  }
  for (const ValueRow& row : rates) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Control(IOCTL_MOUFILTR_SET_RATE, Bytes(row.value)).error, ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetDouble(IOCTL_MOUFILTR_GET_RATE), 0.5);
  }
}

// Rates at or below 0 and above 1 mean no thinning, and the program is promised success for them.
TEST_F(MouseFilterTest, RatesOutsideTheThinningRangeSucceedAndThinNothing) {
  auto stack = PlugMouse();
  const ValueRow rates[] = {{"zero", 0.0}, {"negative", -0.5}, {"above one", 1.5}, {"one", 1.0}};
  for (const ValueRow& row : rates) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(SetDouble(IOCTL_MOUFILTR_SET_RATE, row.value));
    EXPECT_EQ(GetDouble(IOCTL_MOUFILTR_GET_RATE), row.value);
    // Six packets in and six out means nothing was thinned, although the odd rate is stored and
    // read back unchanged.
    const auto got = Through(*stack, std::vector<MOUSE_INPUT_DATA>(6, Packet(0, 1, 1)));
    EXPECT_EQ(got.size(), 6u);
  }
  // A tiny rate is a real rate: it thins.
  ASSERT_TRUE(SetDouble(IOCTL_MOUFILTR_SET_RATE, 0.25));
  // At 0.25 one packet in four gets through: 8 * 0.25 = 2.
  EXPECT_EQ(Through(*stack, std::vector<MOUSE_INPUT_DATA>(8, Packet(0, 1, 1))).size(), 2u);
}

TEST_F(MouseFilterTest, AnyFinitePositiveSpeedIsTaken) {
  auto stack = PlugMouse();
  const ValueRow speeds[] = {{"huge", 1e6}, {"tiny", 1e-9}, {"one", 1.0}};
  for (const ValueRow& row : speeds) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(SetDouble(IOCTL_MOUFILTR_SET_SPEED, row.value));
    EXPECT_EQ(GetDouble(IOCTL_MOUFILTR_GET_SPEED), row.value);
  }
  ASSERT_TRUE(SetDouble(IOCTL_MOUFILTR_SET_SPEED, 1e6));
  // The speed multiplies the movement: 3 * 1e6 = 3000000, which still fits a 32-bit LONG.
  EXPECT_EQ(Through(*stack, {Packet(0, 3, -2)})[0].LastX, 3000000);
}

// Lays the entries out as the request expects them, followed by extra bytes of 0xCC. A driver that
// read the tail as another entry would see nonzero values there, not a harmless blank.
std::vector<unsigned char> MapBytes(const std::vector<BUTTON_MAP_ENTRY>& entries, std::size_t extra = 0) {
  std::vector<unsigned char> in(entries.size() * sizeof(BUTTON_MAP_ENTRY) + extra, 0xCC);
  std::memcpy(in.data(), entries.data(), entries.size() * sizeof(BUTTON_MAP_ENTRY));
  return in;
}

// The entry count is the length divided by 24, rounded down. 250 bytes give 10 entries with 10
// bytes left over, and 23 bytes give none, which empties the map and releases its event.
TEST_F(MouseFilterTest, MapLengthsShortClearsAndTrailingBytesAreIgnored) {
  auto stack = PlugMouse();
  std::vector<BUTTON_MAP_ENTRY> ten(10, Entry(kButtonActionReplace, MOUSE_BUTTON_5_DOWN, MOUSE_BUTTON_4_DOWN));
  // Only the tenth entry has an event and matches the left button, so one reference and a remapped
  // click together prove that the last whole entry was kept.
  ten[9] = Entry(kButtonActionReplace, MOUSE_LEFT_BUTTON_DOWN, MOUSE_RIGHT_BUTTON_DOWN, 0, NewEvent());
  ASSERT_TRUE(Control(IOCTL_MOUFILTR_SET_BUTTON_MAP, MapBytes(ten, 10)).ok);  // 250 bytes
  EXPECT_EQ(kernel::ObjectManager::OutstandingReferences(), 1u);
  EXPECT_EQ(Through(*stack, {Packet(MOUSE_LEFT_BUTTON_DOWN)})[0].ButtonFlags, MOUSE_RIGHT_BUTTON_DOWN);

  ASSERT_TRUE(Control(IOCTL_MOUFILTR_SET_BUTTON_MAP, std::vector<unsigned char>(23, 0)).ok);
  EXPECT_EQ(kernel::ObjectManager::OutstandingReferences(), 0u);
  EXPECT_EQ(Through(*stack, {Packet(MOUSE_LEFT_BUTTON_DOWN)})[0].ButtonFlags, MOUSE_LEFT_BUTTON_DOWN);
}

// Covers a handle to another object type, an event handle without enough access, a pseudo handle
// and a HasEvent value other than 1. None of them may fail the request or leave a reference
// behind, and the button action of each entry still applies.
TEST_F(MouseFilterTest, EntriesWhoseEventCannotBeReferencedStillRemapAndSignalNothing) {
  auto stack = PlugMouse();
  HANDLE event = NewEvent();
  HANDLE limited = nullptr;
  // SYNCHRONIZE lets the holder wait on the event but not set it, so the driver must not signal
  // through this handle.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &limited, SYNCHRONIZE, FALSE, 0));
  m_handles.push_back(limited);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
  m_handles.push_back(mutex);
  auto notAnEvent = Entry(kButtonActionReplace, MOUSE_LEFT_BUTTON_DOWN, MOUSE_RIGHT_BUTTON_DOWN, 0, mutex);
  auto noAccess = Entry(kButtonActionKeep, MOUSE_LEFT_BUTTON_DOWN, 0, 0, limited);
  auto pseudo = Entry(kButtonActionKeep, MOUSE_LEFT_BUTTON_DOWN, 0, 0, GetCurrentProcess());
  // HasEvent 2 with a live event and a forged status: never referenced.
  auto forged = Entry(kButtonActionKeep, MOUSE_LEFT_BUTTON_DOWN, 0, 0, event);
  forged.HasEvent = 2;
  forged.EventStatus = 0;
  const auto sent = MapBytes({notAnEvent, noAccess, pseudo, forged});
  // The caller's buffer serves as input and output: the driver's rewritten copy (statuses and
  // object pointers) must not come back into it.
  auto buffer = sent;
  // Starts nonzero so that the zero checked below must have been written by the call.
  DWORD returned = 0xFFFF;
  ASSERT_TRUE(DeviceIoControl(m_control, IOCTL_MOUFILTR_SET_BUTTON_MAP, buffer.data(), static_cast<DWORD>(buffer.size()),
                              buffer.data(), static_cast<DWORD>(buffer.size()), &returned, nullptr));
  EXPECT_EQ(returned, 0u);
  EXPECT_EQ(buffer, sent);
  EXPECT_EQ(kernel::ObjectManager::OutstandingReferences(), 0u);
  const auto got = Through(*stack, {Packet(MOUSE_LEFT_BUTTON_DOWN)});
  // Results of all matching entries are combined: the replace entry supplies the right press and
  // the keep entries preserve the left one.
  EXPECT_EQ(got[0].ButtonFlags, MOUSE_RIGHT_BUTTON_DOWN | MOUSE_LEFT_BUTTON_DOWN);
  EXPECT_FALSE(Signalled(event));
}

TEST_F(MouseFilterTest, ReplacedTableReleasesItsEventsAndStopsSignallingThem) {
  auto stack = PlugMouse();
  HANDLE old = NewEvent();
  HANDLE fresh = NewEvent();
  ASSERT_TRUE(SetMap({Entry(kButtonActionKeep, MOUSE_LEFT_BUTTON_DOWN, 0, 0, old)}));
  ASSERT_TRUE(SetMap({Entry(kButtonActionKeep, MOUSE_LEFT_BUTTON_DOWN, 0, 0, fresh)}));
  // One reference, not two: the new event was taken and the old one let go when the table was
  // replaced.
  EXPECT_EQ(kernel::ObjectManager::OutstandingReferences(), 1u);
  Through(*stack, {Packet(MOUSE_LEFT_BUTTON_DOWN)});
  EXPECT_FALSE(Signalled(old));
  EXPECT_TRUE(Signalled(fresh));
}

// The first selection covers releases 0x0100 to 0x0100 + 0x00FF = 0x01FF, so 0x0150 falls inside
// it and needs no node of its own. The default mouse has release 0x0100, which the second request
// alone would not cover. The dropped click therefore shows that the map went to the first node.
TEST_F(MouseFilterTest, SelectionInsideANodesRangeReusesTheNode) {
  auto stack = PlugMouse();
  ASSERT_TRUE(Select({kBusHid, 0x1CBE, 0x0114, 0x0100, 0x00FF}));
  ASSERT_TRUE(Select({kBusHid, 0x1CBE, 0x0114, 0x0150, 0}));
  EXPECT_EQ(g_MouseFilter.IdentityNodeCount, 1u);
  ASSERT_TRUE(SetMap({Entry(kButtonActionDrop, MOUSE_LEFT_BUTTON_DOWN)}));
  EXPECT_EQ(Through(*stack, {Packet(MOUSE_LEFT_BUTTON_DOWN)})[0].ButtonFlags, 0);
}

// A slot request answers with the number of mice its node addresses: one for the USB identity and
// two for the global node, which covers the HID mouse as well.
TEST_F(MouseFilterTest, EventRequestsReturnTheAddressedCount) {
  PlugMouse();
  MouseStackOptions usb;
  usb.hardwareIds = {L"USB\\VID_046D&PID_C077&REV_7200"};
  PlugMouse(usb);
  ASSERT_TRUE(Select({kBusUsb, 0x046D, 0xC077, 0x7200, 0}));
  EXPECT_EQ(SetEventSlot(1, NewEvent()), 1);
  ASSERT_TRUE(Select({kBusGlobal, 0, 0, 0, 0}));
  EXPECT_EQ(SetEventSlot(1, NewEvent()), 2);
  EXPECT_EQ(SetEventSlot(2, nullptr), 2);  // handle 0 empties the slot and still succeeds
  // The two references are slot 1 of the USB node and slot 1 of the global node. The null handle
  // added none.
  EXPECT_EQ(kernel::ObjectManager::OutstandingReferences(), 2u);
}

// The global event is registered before any selection, so it belongs to the global node and is
// signalled for both mice. The node's event reacts only to the mouse whose identity matches.
TEST_F(MouseFilterTest, SlotEventsAnnounceArrivalAndRemoval) {
  // Manual-reset, so that checking it with Signalled does not consume the signal and the test
  // decides when to clear it.
  HANDLE global = NewEvent(TRUE);
  EXPECT_EQ(SetEventSlot(1, global), 0);
  ASSERT_TRUE(Select({kBusHid, 0x1CBE, 0x0114, 0x0100, 0}));
  HANDLE node = NewEvent(TRUE);
  EXPECT_EQ(SetEventSlot(2, node), 0);
  MouseStackOptions usb;
  usb.hardwareIds = {L"USB\\VID_046D&PID_C077&REV_7200"};
  auto other = PlugMouse(usb);
  EXPECT_TRUE(Signalled(global));
  EXPECT_FALSE(Signalled(node));
  ResetEvent(global);
  auto mouse = PlugMouse();
  EXPECT_TRUE(Signalled(global));
  EXPECT_TRUE(Signalled(node));
  // Registering the same handle again is a way to read the current count.
  EXPECT_EQ(SetEventSlot(2, node), 1);
  // Clears the signal left by the arrival, so the next check can only see the one from the
  // removal.
  ResetEvent(node);
  machine.Unplug(mouse);
  EXPECT_TRUE(Signalled(node));
  EXPECT_EQ(SetEventSlot(2, node), 0);
}

// A mouse is counted on the first node that matches it, even when a later node covers it too. Node
// B spans 0x00F0 to 0x0110 and includes the mouse's 0x0100, but node A was made earlier.
// Registering a null handle serves as a plain count query throughout.
TEST_F(MouseFilterTest, NodeCountsFollowTheFirstMatchingNode) {
  auto mouse = PlugMouse();
  ASSERT_TRUE(Select({kBusHid, 0x1CBE, 0x0114, 0x0100, 0}));         // node A
  EXPECT_EQ(SetEventSlot(1, nullptr), 1);
  ASSERT_TRUE(Select({kBusHid, 0x1CBE, 0x0114, 0x00F0, 0x0020}));    // node B also covers 0x0100
  EXPECT_EQ(SetEventSlot(1, nullptr), 0);  // the mouse is counted on A, not twice
  auto second = PlugMouse();
  ASSERT_TRUE(Select({kBusHid, 0x1CBE, 0x0114, 0x0100, 0}));
  EXPECT_EQ(SetEventSlot(1, nullptr), 2);
  machine.Unplug(mouse);
  machine.Unplug(second);
  EXPECT_EQ(SetEventSlot(1, nullptr), 0);
  ASSERT_TRUE(Select({kBusHid, 0x1CBE, 0x0114, 0x00F0, 0x0020}));
  // Removal has to be charged to the node that counted the arrival. Had either unplug been taken
  // from node B, its count would no longer be 0.
  EXPECT_EQ(SetEventSlot(1, nullptr), 0);
}

// The forced allocation failure stops the selection from creating its node. The slot and map
// requests after it fail as well, and the zero count shows that the events they brought were not
// left referenced.
TEST_F(MouseFilterTest, RequestsWithoutANodeFailAndKeepNothing) {
  kernel::PoolTracker::FailAllocation(kMouseFilterPoolTag);
  EXPECT_EQ(Control(IOCTL_MOUFILTR_SELECT_DEVICE, Bytes(DEVICE_IDENTITY{kBusHid, 1, 2, 3, 0})).error, ERROR_GEN_FAILURE);
  EXPECT_EQ(SetEventSlot(1, NewEvent()), -1);
  EXPECT_FALSE(SetMap({Entry(kButtonActionKeep, MOUSE_LEFT_BUTTON_DOWN, 0, 0, NewEvent())}));
  EXPECT_EQ(kernel::ObjectManager::OutstandingReferences(), 0u);
}

// A new table that cannot be allocated must leave the current one in force.
TEST_F(MouseFilterTest, FailedTableAllocationKeepsTheOldMap) {
  auto stack = PlugMouse();
  ASSERT_TRUE(SetMap({Entry(kButtonActionDrop, MOUSE_LEFT_BUTTON_DOWN)}));
  kernel::PoolTracker::FailAllocation(kMouseFilterPoolTag);
  EXPECT_EQ(Control(IOCTL_MOUFILTR_SET_BUTTON_MAP, MapBytes({Entry(kButtonActionKeep, MOUSE_RIGHT_BUTTON_DOWN)})).error,
            ERROR_GEN_FAILURE);
  // Still 0 because the old drop entry applies. With the map lost, the left press would come
  // through unchanged.
  EXPECT_EQ(Through(*stack, {Packet(MOUSE_LEFT_BUTTON_DOWN)})[0].ButtonFlags, 0);
}

// Each identity differs in its product id and has a zero range, so no selection can reuse an
// earlier node and the loop fills the table exactly.
TEST_F(MouseFilterTest, IdentityNodesHaveALimit) {
  for (std::uint32_t i = 0; i < kMaxIdentityNodes; ++i) ASSERT_TRUE(Select({kBusHid, 1, i, 0, 0}));
  HANDLE last = NewEvent();
  EXPECT_EQ(SetEventSlot(1, last), 0);  // the last node made is selected
  // Vendor 2 matches no existing node, so this selection needs a new one and meets the limit.
  EXPECT_EQ(Control(IOCTL_MOUFILTR_SELECT_DEVICE, Bytes(DEVICE_IDENTITY{kBusHid, 2, 0, 0, 0})).error, kNoSystemResources);
  // The refused selection took no effect: the slot request still reaches the last node, which
  // holds the event registered above until this replaces it.
  EXPECT_EQ(kernel::ObjectManager::OutstandingReferences(), 1u);
  EXPECT_EQ(SetEventSlot(1, nullptr), 0);
  EXPECT_EQ(kernel::ObjectManager::OutstandingReferences(), 0u);
  EXPECT_TRUE(Select({kBusHid, 1, 3, 0, 0}));  // an existing node is still found
  EXPECT_EQ(g_MouseFilter.IdentityNodeCount, kMaxIdentityNodes);
}

// The limit is inclusive: a full map is accepted, and one entry more is refused without disturbing
// the map in force.
TEST_F(MouseFilterTest, MapsHoldUpToTheirEntryLimit) {
  auto stack = PlugMouse();
  // The filler entries match only button 5, so a left press can be changed by nothing but the last
  // entry.
  std::vector<BUTTON_MAP_ENTRY> full(kMaxButtonMapEntries, Entry(kButtonActionKeep, MOUSE_BUTTON_5_DOWN, 0, 1));
  full.back() = Entry(kButtonActionReplace, MOUSE_LEFT_BUTTON_DOWN, MOUSE_RIGHT_BUTTON_DOWN, 64);
  ASSERT_TRUE(SetMap(full));
  const auto got = Through(*stack, {Packet(MOUSE_LEFT_BUTTON_DOWN)});
  EXPECT_EQ(got[0].ButtonFlags, MOUSE_RIGHT_BUTTON_DOWN);  // the 64th entry is in force
  EXPECT_EQ(got[0].ButtonData, 64);
  full.push_back(Entry(kButtonActionDrop, MOUSE_RIGHT_BUTTON_DOWN));
  EXPECT_FALSE(SetMap(full));
  EXPECT_EQ(Through(*stack, {Packet(MOUSE_LEFT_BUTTON_DOWN)})[0].ButtonFlags, MOUSE_RIGHT_BUTTON_DOWN);
}

// The newest mouse of all is plugged in without a class connection, so it cannot take the packet.
// The injection must fall to the second mouse, not to the first or the third.
TEST_F(MouseFilterTest, InjectGoesToTheNewestConnectedMouse) {
  auto first = PlugMouse();
  MouseStackOptions unconnected;
  unconnected.connect = false;
  auto second = PlugMouse();
  auto third = machine.Plug(unconnected).stack;
  first->Class().ClearPackets();
  INJECT_PACKET inject{0, 0, 0, 0, 1, 1};
  ASSERT_TRUE(Control(IOCTL_MOUFILTR_INJECT, Bytes(inject)).ok);
  EXPECT_TRUE(first->Class().Packets().empty());
  EXPECT_EQ(second->Class().Packets().size(), 1u);
  EXPECT_TRUE(third->Class().Packets().empty());
}

// The injecting call enters the hook, which starts the unplug on another thread and holds the
// callback open until that thread waits on the remove lock. Once the hook returns, the injection
// can finish and release the lock, and the removal completes.
TEST_F(MouseFilterTest, RemovalWaitsForAnInjectionInsideTheClassCallback) {
  auto stack = PlugMouse();
  PIO_REMOVE_LOCK lock = &FilterExtension(stack->FilterDevice())->RemoveLock;
  std::thread unplugger;
  std::atomic<bool> removalWaited{false};
  std::atomic<bool> stillThere{false};
  // The injection stays inside the class callback until removal is blocked on the remove lock;
  // removing the device under it would be a use after free the address sanitizer reports.
  stack->Class().SetServiceHook([&] {
    stack->Class().SetServiceHook(nullptr);
    unplugger = std::thread([&] { machine.Unplug(stack); });
    // The loop is bounded so that a removal that never waits fails the checks below instead of
    // hanging the test.
    for (int i = 0; i < 10000000 && kernel::RemoveLockWaiters(lock) == 0; ++i) std::this_thread::yield();
    removalWaited.store(kernel::RemoveLockWaiters(lock) == 1);
    stillThere.store(!stack->Removed());
  });
  INJECT_PACKET inject{0, 0, MOUSE_LEFT_BUTTON_DOWN, 0, 0, 0};
  EXPECT_TRUE(Control(IOCTL_MOUFILTR_INJECT, Bytes(inject)).ok);
  // The join comes before the check of Removed, because the removal finishes only on that thread.
  unplugger.join();
  EXPECT_TRUE(removalWaited.load());
  EXPECT_TRUE(stillThere.load());
  EXPECT_TRUE(stack->Removed());
  // With the only mouse gone, the same request finds no target.
  EXPECT_EQ(Control(IOCTL_MOUFILTR_INJECT, Bytes(inject)).error, ERROR_GEN_FAILURE);
}

TEST_F(MouseFilterTest, DeviceControlOnAFilterDeviceIsPassedDown) {
  auto stack = PlugMouse();
  double speed = 3.0;
  const kernel::IrpResult r =
      kernel::SendDeviceControl(stack->Top(), IOCTL_MOUFILTR_SET_SPEED, &speed, sizeof speed, 0, UserMode);
  EXPECT_EQ(r.status, STATUS_SUCCESS);
  EXPECT_THAT(stack->Port().DeviceControlCodesSeen(), ::testing::ElementsAre(IOCTL_MOUFILTR_SET_SPEED));
  EXPECT_EQ(GetDouble(IOCTL_MOUFILTR_GET_SPEED), 1.0);
}

struct AccessRow {
  const char* name;
  kernel::Token token;
  DWORD access;
  bool opens;
};

// The interactive user may read and write, yet asking for GENERIC_ALL fails outright: an open
// grants all the access requested or none of it.
TEST_F(MouseFilterTest, ControlDeviceOpensOnlyForItsDescriptor) {
  const AccessRow rows[] = {
      {"system", kernel::Token::LocalSystem(), GENERIC_ALL, true},
      {"administrator", kernel::Token::Administrator(), GENERIC_ALL, true},
      {"interactive read and write", kernel::Token::InteractiveUser(), GENERIC_READ | GENERIC_WRITE, true},
      {"interactive all access", kernel::Token::InteractiveUser(), GENERIC_ALL, false},
      {"network user", kernel::Token::NetworkUser(), GENERIC_READ, false},
  };
  for (const AccessRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Set before the open because access is checked against the caller's token at that moment.
    kernel::SetCallerToken(row.token);
    HANDLE h = CreateFileW(kMouseFilterUserPath, row.access, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, row.opens);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
    } else {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
  }
  // The loop ends with the network user as caller, so the interactive user is put back before
  // teardown.
  kernel::SetCallerToken(kernel::Token::InteractiveUser());
}

}  // namespace
}  // namespace corvane::test
