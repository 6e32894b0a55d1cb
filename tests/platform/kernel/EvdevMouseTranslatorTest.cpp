/*
 * Checks mouse traffic in both directions: EvdevMouseTranslator gathers Linux events into
 * MOUSE_INPUT_DATA packets, and UinputMouseClass turns such packets into Linux events. The first
 * holds its state until a SYN_REPORT closes the report, which is why each event list here ends
 * with one. The second keeps the unspent part of a wheel delta from one call to the next.
 */
#include "platform/kernel/EvdevMouseTranslator.h"

#include "platform/kernel/UinputMouseClass.h"
#include "platform/input/VirtualDevices.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvane::kernel {
namespace {

struct Ev {
  std::uint16_t type;
  std::uint16_t code;
  std::int32_t value;
};

// Runs the whole list through one fresh translator, so nothing carries over between calls. Events
// that were passed on reach the caller only when keys is given.
std::vector<MOUSE_INPUT_DATA> Translate(const std::vector<Ev>& events, std::vector<input_event>* keys = nullptr) {
  EvdevMouseTranslator translator;
  std::vector<MOUSE_INPUT_DATA> packets;
  std::vector<input_event> passed;
  for (const Ev& e : events) translator.Feed(input::MakeInputEvent(e.type, e.code, e.value), packets, passed);
  if (keys != nullptr) *keys = passed;
  return packets;
}

TEST(EvdevMouseTranslator, OneReportBecomesOnePacketWithItsButtonsMotionAndWheel) {
  const auto packets = Translate({{EV_KEY, BTN_SIDE, 1}, {EV_REL, REL_X, 5}, {EV_REL, REL_Y, -2}, {EV_REL, REL_X, 1},
                                  {EV_REL, REL_WHEEL, -1}, {EV_SYN, SYN_REPORT, 0}});
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].ButtonFlags, MOUSE_BUTTON_4_DOWN | MOUSE_WHEEL);
  // ButtonData is unsigned, so the wheel delta is read back through SHORT: one notch down is -1 *
  // 120 = -120, stored as 0xFF88.
  EXPECT_EQ(static_cast<SHORT>(packets[0].ButtonData), -120);
  // Motion on one axis adds up within a report: 5 + 1 = 6.
  EXPECT_EQ(packets[0].LastX, 6);
  EXPECT_EQ(packets[0].LastY, -2);
  EXPECT_EQ(packets[0].Flags, MOUSE_MOVE_RELATIVE);
}

TEST(EvdevMouseTranslator, ButtonsMapToTheirFlagsAndOtherEventsAreLeftOut) {
  const struct {
    std::uint16_t code;
    std::int32_t value;
    USHORT flags;
  } cases[] = {{BTN_LEFT, 1, MOUSE_LEFT_BUTTON_DOWN},  {BTN_LEFT, 0, MOUSE_LEFT_BUTTON_UP},
               {BTN_RIGHT, 1, MOUSE_RIGHT_BUTTON_DOWN}, {BTN_MIDDLE, 0, MOUSE_MIDDLE_BUTTON_UP},
               {BTN_SIDE, 0, MOUSE_BUTTON_4_UP},       {BTN_EXTRA, 1, MOUSE_BUTTON_5_DOWN}};
  for (const auto& c : cases) {
    const auto packets = Translate({{EV_KEY, c.code, c.value}, {EV_SYN, SYN_REPORT, 0}});
    ASSERT_EQ(packets.size(), 1u) << c.code;
    EXPECT_EQ(packets[0].ButtonFlags, c.flags) << c.code;
  }
  // A repeat, a scan-code report and an empty report make no packet.
  EXPECT_TRUE(Translate({{EV_KEY, BTN_LEFT, 2}, {EV_MSC, MSC_SCAN, 0x90001}, {EV_SYN, SYN_REPORT, 0}}).empty());
}

TEST(EvdevMouseTranslator, DroppedEventsAreForgottenUpToTheNextReport) {
  const auto packets = Translate({{EV_REL, REL_X, 4}, {EV_SYN, SYN_DROPPED, 0}, {EV_REL, REL_X, 9},
                                  {EV_SYN, SYN_REPORT, 0}, {EV_REL, REL_X, 2}, {EV_SYN, SYN_REPORT, 0}});
  // The drop discards the 4 gathered before it, and the 9 after it is skipped along with the
  // report that ends it. Only the 2 from the following report survives.
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].LastX, 2);
}

TEST(EvdevMouseTranslator, TheHorizontalWheelIsAPacketOfItsOwnAndKeysPassThrough) {
  std::vector<input_event> keys;
  const auto packets = Translate({{EV_REL, REL_HWHEEL, 2}, {EV_KEY, KEY_LEFTCTRL, 1}, {EV_SYN, SYN_REPORT, 0}}, &keys);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].ButtonFlags, MOUSE_HWHEEL);
  // Two notches at 120 each. The key event goes to the other list and adds no packet.
  EXPECT_EQ(static_cast<SHORT>(packets[0].ButtonData), 240);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].code, KEY_LEFTCTRL);
}

TEST(EvdevMouseTranslator, MotionFromOutsideSaturatesInsteadOfWrapping) {
  const auto packets = Translate({{EV_REL, REL_X, 0x7FFFFFFF}, {EV_REL, REL_X, 5}, {EV_SYN, SYN_REPORT, 0}});
  ASSERT_EQ(packets.size(), 1u);
  // Adding 5 to the largest 32-bit value would wrap to a negative one and throw the pointer the
  // other way.
  EXPECT_EQ(packets[0].LastX, 0x7FFFFFFF);
}

TEST(UinputMouseClass, APacketBecomesButtonMotionAndWholeWheelNotches) {
  // The devices are never opened, as Translate only returns events and the test writes none of
  // them.
  input::VirtualDevices devices;
  UinputMouseClass mouseClass(devices);
  MOUSE_INPUT_DATA packet{};
  packet.ButtonFlags = MOUSE_LEFT_BUTTON_DOWN | MOUSE_BUTTON_5_UP | MOUSE_WHEEL;
  // Half a notch of 120, so the first call produces no wheel event and the second reaches -120,
  // which is one notch down.
  packet.ButtonData = static_cast<USHORT>(static_cast<SHORT>(-60));
  packet.LastX = 3;
  auto events = mouseClass.Translate(packet);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].code, BTN_LEFT);
  EXPECT_EQ(events[0].value, 1);
  EXPECT_EQ(events[1].code, BTN_EXTRA);
  EXPECT_EQ(events[1].value, 0);
  EXPECT_EQ(events[2].code, REL_X);  // half a notch waits for the other half
  events = mouseClass.Translate(packet);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[3].type, EV_REL);
  EXPECT_EQ(events[3].code, REL_WHEEL);
  EXPECT_EQ(events[3].value, -1);
  // Absolute motion has no virtual pointer to go to.
  MOUSE_INPUT_DATA absolute{};
  absolute.Flags = MOUSE_MOVE_ABSOLUTE;
  absolute.LastX = 100;
  EXPECT_TRUE(mouseClass.Translate(absolute).empty());
}

}  // namespace
}  // namespace corvane::kernel
