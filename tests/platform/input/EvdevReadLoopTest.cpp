// The read loop against a stand-in for libevdev's next-event call that keeps its documented
// contract: a SYN_DROPPED read in normal mode returns 1; sync mode then hands out the state
// change, 1 per event, until -EAGAIN; a normal-mode read while a change waits drops it.

#include "platform/input/EvdevReadLoop.h"

#include <libevdev/libevdev.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <deque>
#include <vector>

namespace corvane::input {
namespace {

struct Ev {
  std::uint16_t type;
  std::uint16_t code;
  std::int32_t value;
  bool operator==(const Ev&) const = default;
};

class ScriptedLibevdev {
public:
  // queued: what the kernel delivers; change: the state change a SYN_DROPPED in it leads to.
  ScriptedLibevdev(std::vector<Ev> queued, std::vector<Ev> change)
      : m_queued(queued.begin(), queued.end()), m_change(std::move(change)) {}

  int Next(unsigned flags, input_event& event) {
    if (flags == LIBEVDEV_READ_FLAG_SYNC) {
      if (m_pending.empty()) return -EAGAIN;
      event = Make(m_pending.front());
      m_pending.pop_front();
      return LIBEVDEV_READ_STATUS_SYNC;
    }
    m_pending.clear();  // a change not synced is lost
    if (m_queued.empty()) return m_error != 0 ? m_error : -EAGAIN;
    const Ev next = m_queued.front();
    m_queued.pop_front();
    event = Make(next);
    if (next.type == EV_SYN && next.code == SYN_DROPPED) {
      m_pending.assign(m_change.begin(), m_change.end());
      return LIBEVDEV_READ_STATUS_SYNC;
    }
    return LIBEVDEV_READ_STATUS_SUCCESS;
  }
  void FailWith(int error) { m_error = error; }
  EvdevReadLoop::NextEvent Call() {
    return [this](unsigned flags, input_event& event) { return Next(flags, event); };
  }

private:
  static input_event Make(const Ev& e) {
    input_event event{};
    event.type = e.type;
    event.code = e.code;
    event.value = e.value;
    return event;
  }
  std::deque<Ev> m_queued;
  std::vector<Ev> m_change;
  std::deque<Ev> m_pending;
  int m_error = 0;
};

std::vector<Ev> ReadBatch(EvdevReadLoop& loop, ScriptedLibevdev& libevdev, std::size_t batch) {
  std::vector<input_event> out(batch);
  Result<std::size_t> read = loop.Read(libevdev.Call(), out);
  EXPECT_TRUE(read.IsOk());
  std::vector<Ev> events;
  for (std::size_t i = 0; read.IsOk() && i < read.Value(); ++i) events.push_back({out[i].type, out[i].code, out[i].value});
  return events;
}

// The left button went up while events were lost: the reader gets the release, framed, and no
// SYN_DROPPED that would make it skip that frame.
TEST(EvdevReadLoop, AfterADropTheStateChangeComesOutInsteadOfTheSynDropped) {
  ScriptedLibevdev libevdev({{EV_KEY, BTN_LEFT, 1}, {EV_SYN, SYN_REPORT, 0},  // the press
                             {EV_SYN, SYN_DROPPED, 0},                        // the release was lost
                             {EV_REL, REL_X, 2}, {EV_SYN, SYN_REPORT, 0}},    // motion after it
                            {{EV_KEY, BTN_LEFT, 0}, {EV_SYN, SYN_REPORT, 0}});
  EvdevReadLoop loop;
  EXPECT_EQ(ReadBatch(loop, libevdev, 64),
            (std::vector<Ev>{{EV_KEY, BTN_LEFT, 1}, {EV_SYN, SYN_REPORT, 0}, {EV_KEY, BTN_LEFT, 0},
                             {EV_SYN, SYN_REPORT, 0}, {EV_REL, REL_X, 2}, {EV_SYN, SYN_REPORT, 0}}));
  EXPECT_FALSE(loop.Syncing());
}

// A batch that fills in the middle of the state change: the rest comes with the next read.
TEST(EvdevReadLoop, AStateChangeLongerThanTheBatchGoesOnInTheNextRead) {
  ScriptedLibevdev libevdev({{EV_SYN, SYN_DROPPED, 0}, {EV_REL, REL_Y, 1}, {EV_SYN, SYN_REPORT, 0}},
                            {{EV_KEY, BTN_LEFT, 0}, {EV_KEY, BTN_RIGHT, 0}, {EV_SYN, SYN_REPORT, 0}});
  EvdevReadLoop loop;
  EXPECT_EQ(ReadBatch(loop, libevdev, 2), (std::vector<Ev>{{EV_KEY, BTN_LEFT, 0}, {EV_KEY, BTN_RIGHT, 0}}));
  EXPECT_TRUE(loop.Syncing());  // the node has nothing to read, but the reader must not wait
  EXPECT_EQ(ReadBatch(loop, libevdev, 2), (std::vector<Ev>{{EV_SYN, SYN_REPORT, 0}, {EV_REL, REL_Y, 1}}));
  EXPECT_EQ(ReadBatch(loop, libevdev, 2), (std::vector<Ev>{{EV_SYN, SYN_REPORT, 0}}));
  EXPECT_FALSE(loop.Syncing());
}

TEST(EvdevReadLoop, AGoneNodeAndAFailedReadAreErrors) {
  const struct {
    const char* name;
    int error;
    ErrorCode code;
  } rows[] = {{"unplugged", -ENODEV, ErrorCode::Disconnected}, {"failed", -EIO, ErrorCode::IoError}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ScriptedLibevdev libevdev({}, {});
    libevdev.FailWith(row.error);
    EvdevReadLoop loop;
    std::array<input_event, 4> out{};
    Result<std::size_t> read = loop.Read(libevdev.Call(), out);
    ASSERT_FALSE(read.IsOk());
    EXPECT_EQ(read.GetError().code, row.code);
  }
}

}  // namespace
}  // namespace corvane::input
