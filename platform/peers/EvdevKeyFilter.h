#pragma once
// The keyboard and HID filters over a real mouse's key node: the node is taken for this process
// and each stroke goes through the keyboard filter's key map (the left Ctrl and left Windows
// strokes of the mouse's keys) or, for the consumer key (AC Home, usage 0x0223), through the HID
// filter's report map as the report the mouse sent; what the filters pass goes out through the
// virtual keyboard. A node that vanishes ends the reader; Stop lets the node go and releases
// what it passed down. Start and Stop from the owner thread; strokes are filtered on the
// reader's thread.

#include "platform/input/EventNodeReader.h"
#include "platform/input/Forward.h"
#include "platform/peers/FilterRecords.h"

#include <set>

namespace corvane::peers {

class EvdevKeyFilter {
public:
  EvdevKeyFilter(input::InputSystem& system, input::VirtualDevices& devices);
  ~EvdevKeyFilter() { Stop(); }

  Status Start(const std::filesystem::path& node, input::ProductId expected);
  // Lets the node go and releases the keys it passed down to the virtual keyboard.
  void Stop();
  bool Ended() const { return m_reader.Ended(); }

  // One event through the filters (the reader's thread, or a test's).
  void Filter(const input_event& event);

private:
  FilterVerdict Verdict(std::uint16_t key, std::int32_t value);

  input::VirtualDevices& m_devices;
  std::set<std::uint16_t> m_dropped;  // keys whose press a filter took out; reader thread only
  std::set<std::uint16_t> m_passed;   // keys passed down and not up; reader thread, then Stop
  input::EventNodeReader m_reader;    // last: its thread goes before the rest
};

}  // namespace corvane::peers
