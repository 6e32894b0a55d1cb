/*
 * Sends packets through the filter and checks what the class driver gets after button mapping,
 * speed scaling and rate thinning. Most tests plug a mouse, change settings through the control
 * device, push a run of packets through the stack and compare the result. Maps, speed and rate are
 * driver state that stays until it is set again, and sub-pixel carries, held-back motion and the
 * rate accumulator pass from one packet to the next, so the order of packets and of settings
 * decides the expected numbers. Reads and injected packets take paths of their own and skip some
 * of these steps.
 */
#include "MouseFilterFixture.h"

#include <cmath>
#include <limits>

namespace corvane::test {
namespace {

struct MapRow {
  const char* name;
  std::vector<BUTTON_MAP_ENTRY> map;
  MOUSE_INPUT_DATA in;
  // Expected button word and data; motion is compared with the input packet because mapping must
  // not change it.
  USHORT flags;
  USHORT data;
};

// Once an entry fires, the button word is built anew from the outputs of the fired entries, so
// bits that no entry covers disappear: a left press joined with a wheel turn of 120, under a keep
// entry for the left button with data 0, comes out as the press alone with data 0. If no entry
// fires, the packet stays as it is.
TEST_F(MouseFilterTest, GlobalMapTable) {
  auto stack = PlugMouse();
  const MapRow rows[] = {
      {"replace left with right", {Entry(kButtonActionReplace, MOUSE_LEFT_BUTTON_DOWN, MOUSE_RIGHT_BUTTON_DOWN, 0)},
       Packet(MOUSE_LEFT_BUTTON_DOWN, 4, 5), MOUSE_RIGHT_BUTTON_DOWN, 0},
      {"drop clears flags and data", {Entry(kButtonActionDrop, MOUSE_LEFT_BUTTON_DOWN)},
       Packet(MOUSE_LEFT_BUTTON_DOWN, 4, 5, 7), 0, 0},
      {"keep writes source flags and keep data", {Entry(kButtonActionKeep, MOUSE_LEFT_BUTTON_DOWN, 0, 9)},
       Packet(MOUSE_LEFT_BUTTON_DOWN), MOUSE_LEFT_BUTTON_DOWN, 9},
      {"unknown action acts as keep", {Entry(7, MOUSE_LEFT_BUTTON_DOWN, MOUSE_RIGHT_BUTTON_DOWN, 3)},
       Packet(MOUSE_LEFT_BUTTON_DOWN), MOUSE_LEFT_BUTTON_DOWN, 3},
      {"unmatched flags pass unchanged", {Entry(kButtonActionReplace, MOUSE_LEFT_BUTTON_DOWN, MOUSE_RIGHT_BUTTON_DOWN)},
       Packet(MOUSE_WHEEL, 0, 0, 120), MOUSE_WHEEL, 120},
      {"no button flags pass unchanged", {Entry(kButtonActionDrop, 0xFFFF)}, Packet(0, 1, 1, 5), 0, 5},
      {"uncovered wheel bit is cleared, entry data wins", {Entry(kButtonActionKeep, MOUSE_LEFT_BUTTON_DOWN, 0, 0)},
       Packet(MOUSE_LEFT_BUTTON_DOWN | MOUSE_WHEEL, 0, 0, 120), MOUSE_LEFT_BUTTON_DOWN, 0},
      {"two entries join flags, later data wins",
       {Entry(kButtonActionReplace, MOUSE_LEFT_BUTTON_DOWN, MOUSE_RIGHT_BUTTON_DOWN, 1),
        Entry(kButtonActionReplace, MOUSE_LEFT_BUTTON_DOWN, MOUSE_BUTTON_4_DOWN, 2)},
       Packet(MOUSE_LEFT_BUTTON_DOWN), MOUSE_RIGHT_BUTTON_DOWN | MOUSE_BUTTON_4_DOWN, 2},
      {"empty map passes unchanged", {}, Packet(MOUSE_LEFT_BUTTON_DOWN, 0, 0, 1), MOUSE_LEFT_BUTTON_DOWN, 1},
  };
  for (const MapRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Setting a map replaces the one before, so the rows do not add up; the empty map in the last
    // row shows that too.
    ASSERT_TRUE(SetMap(row.map));
    const auto got = Through(*stack, {row.in});
    // A drop entry removes the button, not the packet: it still arrives and carries its motion.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].ButtonFlags, row.flags);
    EXPECT_EQ(got[0].ButtonData, row.data);
    EXPECT_EQ(got[0].LastX, row.in.LastX);
    EXPECT_EQ(got[0].LastY, row.in.LastY);
  }
}

// Matching goes by an entry's source flags. Both entries for the left button fire, so the drop
// does not stop the one after it; the third has the left button as its target and stays silent.
TEST_F(MouseFilterTest, FiredEntriesSignalTheirEvents) {
  auto stack = PlugMouse();
  HANDLE first = NewEvent();
  HANDLE second = NewEvent();
  HANDLE other = NewEvent();
  ASSERT_TRUE(SetMap({Entry(kButtonActionDrop, MOUSE_LEFT_BUTTON_DOWN, 0, 0, first),
                      Entry(kButtonActionKeep, MOUSE_LEFT_BUTTON_DOWN, 0, 0, second),
                      Entry(kButtonActionReplace, MOUSE_RIGHT_BUTTON_DOWN, MOUSE_LEFT_BUTTON_DOWN, 0, other)}));
  Through(*stack, {Packet(MOUSE_LEFT_BUTTON_DOWN)});
  EXPECT_TRUE(Signalled(first));
  EXPECT_TRUE(Signalled(second));
  EXPECT_FALSE(Signalled(other));
}

TEST_F(MouseFilterTest, TenEntryProgramMapPassesWheelUnchanged) {
  auto stack = PlugMouse();
  std::vector<BUTTON_MAP_ENTRY> map;
  const USHORT downs[] = {MOUSE_LEFT_BUTTON_DOWN, MOUSE_RIGHT_BUTTON_DOWN, MOUSE_MIDDLE_BUTTON_DOWN, MOUSE_BUTTON_4_DOWN,
                          MOUSE_BUTTON_5_DOWN};
  for (USHORT down : downs) map.push_back(Entry(kButtonActionKeep, down, 0, 0, NewEvent()));
  // The flag for releasing a button is the one for pressing it shifted left by one, so ten entries
  // cover press and release of five buttons.
  for (USHORT down : downs) map.push_back(Entry(kButtonActionKeep, static_cast<USHORT>(down << 1), 0, 0, NewEvent()));
  ASSERT_TRUE(SetMap(map));
  // 0xFF88 is -120 as a signed 16-bit value, a wheel step backwards. It must survive bit for bit,
  // because no entry matches the wheel.
  const auto got = Through(*stack, {Packet(MOUSE_WHEEL, 0, 0, 0xFF88)});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].ButtonFlags, MOUSE_WHEEL);
  EXPECT_EQ(got[0].ButtonData, 0xFF88);
  for (HANDLE h : m_handles) EXPECT_FALSE(Signalled(h));
}

TEST_F(MouseFilterTest, DeviceMapAppliesAfterGlobalMapOnlyToMatchingDevices) {
  auto matching = PlugMouse();
  MouseStackOptions usb;
  usb.hardwareIds = {L"USB\\VID_046D&PID_C077&REV_7200"};
  auto other = PlugMouse(usb);
  ASSERT_TRUE(SetMap({Entry(kButtonActionReplace, MOUSE_LEFT_BUTTON_DOWN, MOUSE_RIGHT_BUTTON_DOWN, 0)}));
  ASSERT_TRUE(Select({kBusHid, 0x1CBE, 0x0114, 0x0100, 0}));
  // After Select, a map goes to the chosen identity and leaves the global one in place.
  ASSERT_TRUE(SetMap({Entry(kButtonActionReplace, MOUSE_RIGHT_BUTTON_DOWN, MOUSE_MIDDLE_BUTTON_DOWN, 0)}));
  // The global map turns left into right, then the device map turns right into middle. Applied the
  // other way round, the device map would find no right button and the result would be right.
  EXPECT_EQ(Through(*matching, {Packet(MOUSE_LEFT_BUTTON_DOWN)})[0].ButtonFlags, MOUSE_MIDDLE_BUTTON_DOWN);
  EXPECT_EQ(Through(*other, {Packet(MOUSE_LEFT_BUTTON_DOWN)})[0].ButtonFlags, MOUSE_RIGHT_BUTTON_DOWN);
}

std::vector<LONG> XsOf(const std::vector<MOUSE_INPUT_DATA>& packets) {
  std::vector<LONG> xs;
  for (const auto& p : packets) xs.push_back(p.LastX);
  return xs;
}

TEST_F(MouseFilterTest, SpeedOneIsExactPassthrough) {
  auto stack = PlugMouse();
  const auto got = Through(*stack, {Packet(0, 7, -3), Packet(0, std::numeric_limits<LONG>::max(), 1)});
  EXPECT_EQ(XsOf(got), (std::vector<LONG>{7, std::numeric_limits<LONG>::max()}));
  EXPECT_EQ(got[0].LastY, -3);
}

struct ScaleRow {
  const char* name;
  double scale;
  LONG x;
  // One value for each of four equal packets, long enough to see the remainder come round.
  std::vector<LONG> expected;
};

TEST_F(MouseFilterTest, ScalingCarriesSubPixelRemainders) {
  auto stack = PlugMouse();
  const ScaleRow rows[] = {
      {"1.5 with +1", 1.5, 1, {1, 2, 1, 2}},
      {"0.5 with -1", 0.5, -1, {0, -1, 0, -1}},
      {"0.25 with +1", 0.25, 1, {0, 0, 0, 1}},
      {"2 with -3", 2.0, -3, {-6, -6, -6, -6}},
  };
  for (const ScaleRow& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(SetDouble(IOCTL_MOUFILTR_SET_SPEED, row.scale));  // also clears the carries
    const auto p = Packet(0, row.x, 0);
    EXPECT_EQ(XsOf(Through(*stack, {p, p, p, p})), row.expected);
  }
}

// 64 times the largest LONG does not fit, so the result is held at the limit on its own side. The
// part cut off must not become a carry, or the next packet of 1 would come out far above 64.
TEST_F(MouseFilterTest, ScalingSaturatesInsteadOfOverflowing) {
  auto stack = PlugMouse();
  ASSERT_TRUE(SetDouble(IOCTL_MOUFILTR_SET_SPEED, 64.0));
  const auto got = Through(*stack, {Packet(0, std::numeric_limits<LONG>::max(), std::numeric_limits<LONG>::min()),
                                    Packet(MOUSE_LEFT_BUTTON_DOWN, 1, 0)});
  EXPECT_EQ(got[0].LastX, std::numeric_limits<LONG>::max());
  EXPECT_EQ(got[0].LastY, std::numeric_limits<LONG>::min());
  EXPECT_EQ(got[1].LastX, 64);  // no huge carry left behind
}

// Absolute packets hold positions, not distances, so scaling would put the pointer somewhere else
// and there is no motion to add up. Speed 2.0 and rate 0.25 would change relative packets visibly;
// here all three arrive with x still 30000, and the button map alone takes effect.
TEST_F(MouseFilterTest, AbsolutePacketsAreNeverThinnedOrScaledButMapped) {
  auto stack = PlugMouse();
  ASSERT_TRUE(SetDouble(IOCTL_MOUFILTR_SET_SPEED, 2.0));
  ASSERT_TRUE(SetDouble(IOCTL_MOUFILTR_SET_RATE, 0.25));
  ASSERT_TRUE(SetMap({Entry(kButtonActionReplace, MOUSE_LEFT_BUTTON_DOWN, MOUSE_RIGHT_BUTTON_DOWN)}));
  const auto abs = Packet(MOUSE_LEFT_BUTTON_DOWN, 30000, 20000, 0, MOUSE_MOVE_ABSOLUTE);
  const auto got = Through(*stack, {abs, abs, abs});
  ASSERT_EQ(got.size(), 3u);
  for (const auto& p : got) {
    EXPECT_EQ(p.LastX, 30000);
    EXPECT_EQ(p.ButtonFlags, MOUSE_RIGHT_BUTTON_DOWN);
  }
}

struct RateRow {
  const char* name;
  double rate;
  std::vector<LONG> expected;  // LastX delivered for eight packets of x = 1
};

// Each packet adds the rate to the accumulator and passes when it reaches 1, taking the held-back
// motion along. At 0.5 the first packet makes 0.5 + 0.5 and passes with 1; from then on every
// second one passes with 2.
TEST_F(MouseFilterTest, ThinningKeepsHeldBackMotion) {
  const RateRow rows[] = {
      // The accumulator starts at the rate: the third packet fills it, then one in four passes.
      {"rate 0.25", 0.25, {3, 4}},
      {"rate 0.5", 0.5, {1, 2, 2, 2}},
      {"rate 1.0 drops nothing", 1.0, {1, 1, 1, 1, 1, 1, 1, 1}},
  };
  auto stack = PlugMouse();
  for (const RateRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Setting the rate also discards what the previous row left over. The eighth packet at 0.25 is
    // still held back at that point, yet the next row starts with 1 and not 2.
    ASSERT_TRUE(SetDouble(IOCTL_MOUFILTR_SET_RATE, row.rate));
    std::vector<MOUSE_INPUT_DATA> run(8, Packet(0, 1, 0));
    EXPECT_EQ(XsOf(Through(*stack, run)), row.expected);
  }
}

// A press must not wait for the accumulator, so a packet whose button word differs from the one
// before passes at once and leaves the accumulator alone.
TEST_F(MouseFilterTest, ButtonChangeInARunPassesAtOnceWithoutHeldBackMotion) {
  auto stack = PlugMouse();
  ASSERT_TRUE(SetDouble(IOCTL_MOUFILTR_SET_RATE, 0.25));
  const auto got = Through(*stack, {Packet(0, 1, 0), Packet(0, 1, 0), Packet(MOUSE_LEFT_BUTTON_DOWN, 1, 0),
                                    Packet(0, 1, 0), Packet(0, 1, 0)});
  // Two held back; the press goes through as it is, so does the first packet after it (another
  // button word than the press); the held motion rides on the next packet that fills the accumulator.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].ButtonFlags, MOUSE_LEFT_BUTTON_DOWN);
  EXPECT_EQ(got[0].LastX, 1);
  EXPECT_EQ(got[1].LastX, 1);
  // Two packets had brought the accumulator to 0.75, so the last one fills it and carries its own
  // 1 plus the 2 held back.
  EXPECT_EQ(got[2].LastX, 1 + 2);
}

// Motion is held back and added later, but button data is not: of three turns of 120, the class
// receives 240.
TEST_F(MouseFilterTest, EqualWheelPacketsAtHalfRateLoseOne) {
  auto stack = PlugMouse();
  ASSERT_TRUE(SetDouble(IOCTL_MOUFILTR_SET_RATE, 0.5));
  const auto wheel = Packet(MOUSE_WHEEL, 0, 0, 120);
  // The first starts the run, the second fills the accumulator, the third is dropped with its data.
  EXPECT_EQ(Through(*stack, {wheel, wheel, wheel}).size(), 2u);
}

// The third packet fills the accumulator and takes the sum of three extreme values, which stops at
// the limits of LONG instead of wrapping round. The fourth is held back, so one packet arrives.
TEST_F(MouseFilterTest, HeldBackMotionSaturates) {
  auto stack = PlugMouse();
  ASSERT_TRUE(SetDouble(IOCTL_MOUFILTR_SET_RATE, 0.25));
  const auto big = Packet(0, std::numeric_limits<LONG>::max(), std::numeric_limits<LONG>::min());
  const auto got = Through(*stack, {big, big, big, big});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].LastX, std::numeric_limits<LONG>::max());
  EXPECT_EQ(got[0].LastY, std::numeric_limits<LONG>::min());
}

// This port offers again what was not reported as consumed, so the filter has to count thinned-out
// packets as taken. Otherwise they would come back and their motion would count twice.
TEST_F(MouseFilterTest, I8042PortDoesNotResendDroppedPackets) {
  MouseStackOptions options;
  options.mode = kernel::PortMode::I8042;
  auto stack = PlugMouse(options);
  ASSERT_TRUE(SetDouble(IOCTL_MOUFILTR_SET_RATE, 0.5));
  std::vector<MOUSE_INPUT_DATA> run(6, Packet(0, 1, 0));
  const auto got = Through(*stack, run);
  EXPECT_EQ(XsOf(got), (std::vector<LONG>{1, 2, 2}));
  EXPECT_EQ(stack->Port().Reoffered(), 0u);
}

TEST_F(MouseFilterTest, ReadCompletionMapsWholePackets) {
  auto stack = PlugMouse();
  ASSERT_TRUE(SetMap({Entry(kButtonActionReplace, MOUSE_LEFT_BUTTON_DOWN, MOUSE_RIGHT_BUTTON_DOWN, 0)}));
  ASSERT_TRUE(SetDouble(IOCTL_MOUFILTR_SET_SPEED, 2.0));
  for (auto completion : {kernel::Completion::Synchronous, kernel::Completion::Pending}) {
    SCOPED_TRACE(completion == kernel::Completion::Pending ? "pending" : "synchronous");
    // 50 bytes are two packets of 24 and a rest of two. The fill value makes any write to that
    // rest visible.
    std::vector<unsigned char> bytes(50, 0x5A);
    const auto p = Packet(MOUSE_LEFT_BUTTON_DOWN, 3, 0);
    std::memcpy(bytes.data(), &p, sizeof p);
    std::memcpy(bytes.data() + 24, &p, sizeof p);
    stack->Port().SetReadBehaviour(completion, bytes);
    // Larger than the data returned, so the filter has to go by the byte count of the completed
    // read and not by the size of the buffer.
    std::vector<unsigned char> buffer(64, 0);
    const kernel::IrpResult r = kernel::SendRead(stack->Top(), buffer.data(), 64);
    ASSERT_EQ(r.status, STATUS_SUCCESS);
    ASSERT_EQ(r.information, 50u);
    for (int i = 0; i < 2; ++i) {
      MOUSE_INPUT_DATA out;
      std::memcpy(&out, buffer.data() + 24 * i, sizeof out);
      EXPECT_EQ(out.ButtonFlags, MOUSE_RIGHT_BUTTON_DOWN);
      EXPECT_EQ(out.LastX, 3);  // reads are mapped, never scaled
    }
    EXPECT_EQ(buffer[48], 0x5A);
    EXPECT_EQ(buffer[49], 0x5A);
    // A pending read is finished by a worker of the port, so it has to be done before the next
    // pass changes the read behaviour.
    stack->Port().JoinWorkers();
  }
}

struct InjectRow {
  const char* name;
  INJECT_PACKET in;
};

// The map and the speed are there to be bypassed: filtered, the first packet would lose its press
// and arrive as 10 and -6 instead of 5 and -3.
TEST_F(MouseFilterTest, InjectedPacketReachesClassUnfiltered) {
  auto stack = PlugMouse();
  ASSERT_TRUE(SetMap({Entry(kButtonActionDrop, MOUSE_LEFT_BUTTON_DOWN, 0, 0, NewEvent())}));
  ASSERT_TRUE(SetDouble(IOCTL_MOUFILTR_SET_SPEED, 2.0));
  const InjectRow rows[] = {
      {"relative press", {0, 0, MOUSE_LEFT_BUTTON_DOWN, 0, 5, -3}},
      {"flags copied, reserved ignored", {0xBEEF, 0x0004, MOUSE_LEFT_BUTTON_DOWN, 0x1234, 7, 8}},
      {"absolute", {0, MOUSE_MOVE_ABSOLUTE, MOUSE_LEFT_BUTTON_DOWN, 0, 30000, 40000}},
  };
  for (const InjectRow& row : rows) {
    SCOPED_TRACE(row.name);
    stack->Class().ClearPackets();
    ASSERT_TRUE(Control(IOCTL_MOUFILTR_INJECT, Bytes(row.in)).ok);
    const auto got = stack->Class().Packets();
    ASSERT_EQ(got.size(), 1u);
    // The unit is the same in every row, also where the first input field is 0xBEEF, so a caller
    // cannot choose it.
    EXPECT_EQ(got[0].UnitId, 251);
    EXPECT_EQ(got[0].Flags, row.in.Flags);
    EXPECT_EQ(got[0].ButtonFlags, MOUSE_LEFT_BUTTON_DOWN);
    EXPECT_EQ(got[0].ButtonData, row.in.ButtonData);
    EXPECT_EQ(got[0].LastX, row.in.LastX);
    EXPECT_EQ(got[0].LastY, row.in.LastY);
    // The input has no fields for these two, so they must be zeroed and not left with old memory.
    EXPECT_EQ(got[0].RawButtons, 0u);
    EXPECT_EQ(got[0].ExtraInformation, 0u);
  }
  // The dropped button's entry did not fire either, so injection skips the map's events as well as
  // its actions.
  EXPECT_FALSE(Signalled(m_handles[0]));
}

TEST_F(MouseFilterTest, AUnitChangeEndsAThinningRun) {
  auto stack = PlugMouse();
  ASSERT_TRUE(SetDouble(IOCTL_MOUFILTR_SET_RATE, 0.5));
  // Unit 0: delivered, dropped, delivered with the held-back 1, dropped (1 held back); unit 1
  // passes at once without it, and its next packet starts unit 1's own run.
  const auto got = Through(*stack, {Packet(0, 1), Packet(0, 1), Packet(0, 1), Packet(0, 1), Packet(0, 5, 0, 0, 0, 1),
                                    Packet(0, 1, 0, 0, 0, 1)});
  // The last 2 is the packet's own 1 plus the 1 held back from unit 0: a unit change ends the run
  // but keeps the held motion for a later packet.
  EXPECT_EQ(XsOf(got), (std::vector<LONG>{1, 2, 5, 2}));
}

TEST_F(MouseFilterTest, AFailedReadIsLeftUnmapped) {
  auto stack = PlugMouse();
  ASSERT_TRUE(SetMap({Entry(kButtonActionReplace, MOUSE_LEFT_BUTTON_DOWN, MOUSE_RIGHT_BUTTON_DOWN, 0)}));
  const auto p = Packet(MOUSE_LEFT_BUTTON_DOWN, 3, 0);
  for (auto completion : {kernel::Completion::Synchronous, kernel::Completion::Pending}) {
    SCOPED_TRACE(completion == kernel::Completion::Pending ? "pending" : "synchronous");
    // The port hands over bytes even though the read fails, so a completion routine that ignored
    // the status would be caught turning the left press into a right one.
    stack->Port().SetReadBehaviour(completion, Bytes(p), STATUS_DEVICE_NOT_CONNECTED);
    std::vector<unsigned char> buffer(24, 0);
    const kernel::IrpResult r = kernel::SendRead(stack->Top(), buffer.data(), 24);
    EXPECT_EQ(r.status, STATUS_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(buffer, Bytes(p));
    stack->Port().JoinWorkers();
  }
}

// An i8042 port offers what the class did not consume again; the filter must hand back only the
// leading run the class took, so nothing is skipped or sent twice, and a refused packet's motion
// counts once.
TEST_F(MouseFilterTest, APartlyConsumedRunIsNeitherSkippedNorRepeated) {
  MouseStackOptions options;
  options.mode = kernel::PortMode::I8042;
  auto stack = PlugMouse(options);
  ASSERT_TRUE(SetDouble(IOCTL_MOUFILTR_SET_SPEED, 1.5));
  stack->Class().SetRefusal(2);
  std::vector<MOUSE_INPUT_DATA> run;
  for (USHORT i = 0; i < 7; ++i) run.push_back(Packet(0, 1, 0, 0, 0, 0));
  // The filter leaves this field alone, so it shows the order in which the packets arrive,
  // whatever happens to their motion.
  for (USHORT i = 0; i < 7; ++i) run[i].ExtraInformation = i;  // names each packet
  const auto got = Through(*stack, run);
  std::vector<ULONG> order;
  for (const auto& p : got) order.push_back(p.ExtraInformation);
  EXPECT_EQ(order, (std::vector<ULONG>{0, 1, 2, 3, 4, 5, 6}));
  // Steps of 1.5 alternate between 1 and 2 across all seven packets. Scaling a refused packet a
  // second time would use up its carry and break the pattern.
  EXPECT_EQ(XsOf(got), (std::vector<LONG>{1, 2, 1, 2, 1, 2, 1}));
  // Without a packet offered again, the checks above would pass without testing anything.
  EXPECT_GT(stack->Port().Reoffered(), 0u);
}

}  // namespace
}  // namespace corvane::test
