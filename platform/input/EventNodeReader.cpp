/*
 * Carries one node from open and grab through a polling thread to release. Take and Stop work on
 * m_node in the owner thread, and Run reads it only between the thread's start and its join.
 */
#include "platform/input/EventNodeReader.h"

#include <array>

namespace corvane::input {

Status EventNodeReader::Start(const std::filesystem::path& node, ProductId expected) {
  TRY(Take(node, expected));
  StartReading();
  return Status::Ok();
}

Status EventNodeReader::Take(const std::filesystem::path& node, ProductId expected) {
  Stop();
  Result<int> opened = m_system.OpenEventNode(node, expected);
  if (!opened.IsOk()) return opened.GetError();
  if (Status grabbed = m_system.GrabEventNode(opened.Value(), true); !grabbed.IsOk()) {
    // m_node is not set yet, so a later Stop would not find this handle.
    m_system.CloseEventNode(opened.Value());
    return grabbed;
  }
  m_node = opened.Value();
  return Status::Ok();
}

void EventNodeReader::StartReading() {
  if (m_node < 0 || m_thread.joinable()) return;
  m_stop.store(false);
  m_ended.store(false);
  m_thread = std::thread([this] { Run(); });
}

void EventNodeReader::Stop() {
  m_stop.store(true);
  // The join comes before the release, because Run uses m_node without a lock.
  if (m_thread.joinable()) m_thread.join();
  if (m_node < 0) return;
  (void)m_system.GrabEventNode(m_node, false);
  m_system.CloseEventNode(m_node);
  m_node = -1;
}

void EventNodeReader::Run() {
  std::array<input_event, kBatch> events{};
  while (!m_stop.load()) {
    Result<std::size_t> read = m_system.ReadEvents(m_node, events, kPollMs);
    if (!read.IsOk()) break;
    if (read.Value() != 0) m_handler(std::span<const input_event>(events.data(), read.Value()));
  }
  // Set after an ordinary Stop too, and cleared by the next StartReading.
  m_ended.store(true);
}

}  // namespace corvane::input
