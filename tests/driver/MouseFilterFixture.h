/*
 * Gives the driver tests their shared steps: load the filter, open its control device, plug in
 * mice, send requests and deliver packets. Requests pass through Control, which wraps
 * DeviceIoControl and returns the outcome as a ControlReply, while Through feeds packets in at the
 * port and reads what arrived at the class driver. Handles a test creates go into m_handles, and
 * TearDown closes them before it unloads the driver and looks for leftovers.
 */
#pragma once
// One loaded Mou_Vantor3 on a fresh simulated machine per test, with a user-mode handle to its
// control device; every test ends with the teardown check.

#include "driver/MouFiltrControl.h"
#include "driver/MouseFilterDriver.h"
#include "platform/kernel/IoManager.h"
#include "platform/kernel/IrpRequests.h"
#include "platform/kernel/KernelMachine.h"
#include "platform/os/Clock.h"
#include "platform/os/Event.h"
#include "platform/os/FileObject.h"
#include "platform/os/HandleTable.h"
#include "platform/os/LastError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace corvane::test {

using kernel::KernelMachine;
using kernel::MouseStackOptions;

// out keeps the full length of the buffer offered, while returned says how much of it the driver
// reported as written.
struct ControlReply {
  bool ok;
  DWORD error;
  DWORD returned;
  std::vector<unsigned char> out;
};

// Copies the object's raw bytes, so T must be trivially copyable, as the request structures are.
template <typename T>
std::vector<unsigned char> Bytes(const T& value) {
  std::vector<unsigned char> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

inline MOUSE_INPUT_DATA Packet(USHORT buttonFlags, LONG x = 0, LONG y = 0, USHORT buttonData = 0, USHORT flags = 0,
                               USHORT unit = 0) {
  MOUSE_INPUT_DATA p{};
  p.UnitId = unit;
  p.Flags = flags;
  p.ButtonFlags = buttonFlags;
  p.ButtonData = buttonData;
  p.LastX = x;
  p.LastY = y;
  return p;
}

// The data field the entry's action does not use holds kUnusedData, so a map that reads the
// wrong field shows it.
inline constexpr USHORT kUnusedData = 0x7E7E;

// HasEvent follows from whether an event is given; a test that needs another value overwrites it
// afterwards. data goes to TargetData for a replace entry and to KeepData for the other actions.
inline BUTTON_MAP_ENTRY Entry(std::uint8_t action, USHORT source, USHORT targetFlags = 0, USHORT data = 0,
                              HANDLE event = nullptr) {
  BUTTON_MAP_ENTRY e{};
  e.HasEvent = event != nullptr ? 1 : 0;
  e.Action = action;
  e.SourceFlags = source;
  e.KeepData = action == kButtonActionReplace ? kUnusedData : data;
  e.TargetFlags = targetFlags;
  e.TargetData = action == kButtonActionReplace ? data : kUnusedData;
  e.Event = static_cast<std::uint64_t>(reinterpret_cast<std::intptr_t>(event));
  return e;
}

class MouseFilterTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(machine.LoadFilter(DriverEntry), STATUS_SUCCESS);
    OpenControl();
  }

  // The order matters: mice leave while the driver is still loaded, and the control handle is
  // closed before the unload because an open handle keeps the control device in use. The leftover
  // check comes last, when the driver should hold nothing.
  void TearDown() override {
    machine.UnplugAll();
    for (HANDLE h : m_handles) CloseHandle(h);
    m_handles.clear();
    CloseControl();
    EXPECT_TRUE(machine.UnloadFilter().IsOk());
    EXPECT_THAT(KernelMachine::TeardownProblems(), ::testing::IsEmpty());
  }

  void OpenControl() {
    m_control = CreateFileW(kMouseFilterUserPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  void CloseControl() {
    if (m_control != INVALID_HANDLE_VALUE && m_control != nullptr) CloseHandle(m_control);
    m_control = INVALID_HANDLE_VALUE;
  }

  // The reply buffer starts as 0xEE, so a test can tell bytes the driver wrote from bytes it left
  // alone. Empty buffers are passed as null pointers with length 0.
  ControlReply Control(DWORD code, std::vector<unsigned char> in, DWORD outLength = 0) {
    ControlReply reply{false, 0, 0, std::vector<unsigned char>(outLength, 0xEE)};
    DWORD returned = 0;
    reply.ok = DeviceIoControl(m_control, code, in.empty() ? nullptr : in.data(), static_cast<DWORD>(in.size()),
                               reply.out.empty() ? nullptr : reply.out.data(), outLength, &returned, nullptr) != FALSE;
    // GetLastError means something only after a failure, so a success is recorded as ERROR_SUCCESS
    // and a stale code is ignored.
    reply.error = reply.ok ? ERROR_SUCCESS : GetLastError();
    reply.returned = returned;
    return reply;
  }

  bool SetMap(const std::vector<BUTTON_MAP_ENTRY>& entries) {
    std::vector<unsigned char> in(entries.size() * sizeof(BUTTON_MAP_ENTRY));
    // An empty list sends no input at all, and the guard keeps memcpy from being given null
    // pointers.
    if (!entries.empty()) std::memcpy(in.data(), entries.data(), in.size());
    return Control(IOCTL_MOUFILTR_SET_BUTTON_MAP, in).ok;
  }
  bool SetDouble(DWORD code, double value) { return Control(code, Bytes(value)).ok; }
  // Returns -1 when the request fails. A stored rate may be negative too, so a test using -1 as a
  // rate could not tell the two apart.
  double GetDouble(DWORD code) {
    ControlReply r = Control(code, {}, 8);
    double v = -1;
    if (r.ok) std::memcpy(&v, r.out.data(), 8);
    return v;
  }
  bool Select(DEVICE_IDENTITY identity) { return Control(IOCTL_MOUFILTR_SELECT_DEVICE, Bytes(identity)).ok; }
  // Registers handle in slot 1 or 2; the reply's count, or -1 when the request failed.
  long long SetEventSlot(int slot, HANDLE handle) {
    const std::uint64_t value = static_cast<std::uint64_t>(reinterpret_cast<std::intptr_t>(handle));
    ControlReply r = Control(slot == 1 ? IOCTL_MOUFILTR_SET_EVENT1 : IOCTL_MOUFILTR_SET_EVENT2, Bytes(value), 4);
    if (!r.ok) return -1;
    std::uint32_t count;
    std::memcpy(&count, r.out.data(), 4);
    return count;
  }

  // An auto-reset event as the program creates them, closed at teardown.
  HANDLE NewEvent(BOOL manualReset = FALSE) {
    HANDLE h = CreateEventW(nullptr, manualReset, FALSE, nullptr);
    m_handles.push_back(h);
    return h;
  }
  // A zero timeout polls without blocking. On an auto-reset event a true result also consumes the
  // signal, so a second call returns false.
  static bool Signalled(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

  std::shared_ptr<kernel::MouseStack> PlugMouse(MouseStackOptions options = {}) {
    kernel::PlugResult r = machine.Plug(options);
    EXPECT_EQ(r.status, STATUS_SUCCESS);
    return r.stack;
  }

  // Delivers packets through the stack's port; returns what the class driver received.
  static std::vector<MOUSE_INPUT_DATA> Through(kernel::MouseStack& stack, const std::vector<MOUSE_INPUT_DATA>& packets) {
    // Cleared first, so the result holds only the packets from this delivery.
    stack.Class().ClearPackets();
    EXPECT_TRUE(stack.Port().Deliver(packets));
    return stack.Class().Packets();
  }

  // Declared before the machine, so the clock exists when the machine is built and outlives it on
  // destruction.
  os::ScopedVirtualClock clock;
  KernelMachine machine;
  HANDLE m_control = INVALID_HANDLE_VALUE;
  std::vector<HANDLE> m_handles;
};

}  // namespace corvane::test
