#pragma once
// Takes one event node for this process (open, EVIOCGRAB) and reads it on a thread of its own,
// handing each batch of events to the handler there. A node that vanishes ends the reader
// cleanly; Stop ends it within kPollMs and lets the node go. The handler runs on the reader's
// thread only; Start and Stop from one owner thread.

#include "platform/input/InputSystem.h"

#include <atomic>
#include <functional>
#include <span>
#include <thread>

namespace corvane::input {

class EventNodeReader {
public:
  static constexpr int kPollMs = 100;  // how soon Stop is seen
  static constexpr std::size_t kBatch = 64;

  using Handler = std::function<void(std::span<const input_event> events)>;

  EventNodeReader(InputSystem& system, Handler handler) : m_system(system), m_handler(std::move(handler)) {}
  ~EventNodeReader() { Stop(); }
  EventNodeReader(const EventNodeReader&) = delete;
  EventNodeReader& operator=(const EventNodeReader&) = delete;

  // Opens and grabs the node and starts reading; nothing is held when it fails.
  Status Start(const std::filesystem::path& node, ProductId expected);
  // Start in two steps, for an owner that builds what the events go to only once the node is
  // its own: Take opens and grabs (nothing is held when it fails), StartReading starts the thread.
  Status Take(const std::filesystem::path& node, ProductId expected);
  void StartReading();
  // Ends the reading and lets the node go, taken or read.
  void Stop();
  // The node vanished or failed; the reader has ended by itself.
  bool Ended() const { return m_ended.load(); }

private:
  void Run();

  InputSystem& m_system;
  const Handler m_handler;
  int m_node = -1;  // owner thread only
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_ended{false};
  std::thread m_thread;
};

}  // namespace corvane::input
