/*
 * Reads and changes single registers of the mouse sensor by sending USB setup packets through the
 * filter driver's control device. ReadRegister and WriteRegister build their packets in Request,
 * which hands them to Transfer for the actual device call. The setters run inside InSession, which
 * unlocks the registers, selects bank 1 and closes access afterwards, and they read a register
 * before writing it so that bits belonging to other settings survive. A handle must be set before
 * any of this can reach the device.
 */
#include "device/CHidFiltrChannel.h"

#include "platform/os/Clock.h"
#include "platform/os/FileObject.h"
#include "platform/os/HandleTable.h"
#include "platform/os/LastError.h"
#include "platform/peers/FilterRecords.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint8_t kHostToDevice = 0x40;
constexpr std::uint8_t kDeviceToHost = 0xC0;
constexpr std::uint8_t kRequestAccess = 1;
constexpr std::uint8_t kRequestEnd = 6;
constexpr std::uint16_t kRegisterAccess = 0x0100;
constexpr std::uint8_t kLockRegister = 0x09;
constexpr std::uint8_t kUnlockValue = 0x5A;
constexpr std::uint8_t kBankRegister = 0x7F;
// This register is shared: bits 5 down to 2 hold the fifth DPI code bit of stages 0 to 3, and bits
// 7 and 6 hold the mode set by SetReg08Mode.
constexpr std::uint8_t kStageBitsRegister = 0x08;
constexpr std::uint8_t kFirstStageRegister = 0x02;
constexpr DWORD kStepPauseMs = 1;

bool Failed(int result) { return result != kRegisterOk; }

}  // namespace

// The channel owns the handle it is given. Passing the handle it already holds does not close it,
// and neither null nor INVALID_HANDLE_VALUE is ever passed to the system's CloseHandle.
void CHidFiltrChannel::SetHandle(HANDLE h) {
  if (handle != INVALID_HANDLE_VALUE && handle != nullptr && handle != h) ::CloseHandle(handle);
  handle = h;
}

void CHidFiltrChannel::CloseHandle() { SetHandle(INVALID_HANDLE_VALUE); }

int CHidFiltrChannel::Transfer(const std::uint8_t* packet, std::size_t packetLength, std::uint8_t* out,
                               std::size_t outSize, DWORD* returned) {
  if (packet == nullptr || packetLength < kSetupSize) return kRegisterBadLength;
  // The length field is little-endian in the last two setup bytes, and its limit is checked before
  // it sizes the buffers.
  const std::uint16_t length = static_cast<std::uint16_t>(packet[6] | (packet[7] << 8));
  if (length > kMaxDataStage) return kRegisterBadLength;
  // The driver reads 8 + wLength bytes: the setup packet, then a zeroed data stage.
  std::vector<std::uint8_t> input(kSetupSize + length, 0);
  std::memcpy(input.data(), packet, kSetupSize);
  // The top bit of the request type gives the direction: 0xC0 reads from the device, 0x40 writes
  // to it and needs no reply buffer.
  const bool toHost = (packet[0] & 0x80) != 0;
  std::vector<std::uint8_t> reply(toHost ? length : 0);
  DWORD got = 0;
  if (!DeviceIoControl(handle, IOCTL_HIDFILTR_CONTROL_TRANSFER, input.data(), static_cast<DWORD>(input.size()),
                       reply.empty() ? nullptr : reply.data(), static_cast<DWORD>(reply.size()), &got, nullptr)) {
    const DWORD error = GetLastError();
    // Negated, so no system error (ERROR_INVALID_FUNCTION is 1) reads as success.
    return error == 0 ? -static_cast<int>(ERROR_GEN_FAILURE) : -static_cast<int>(error);
  }
  // The smallest of the three sizes wins, so neither buffer is overrun; with a null out nothing is
  // copied and the count is 0.
  const std::size_t copied = std::min<std::size_t>({got, reply.size(), out ? outSize : 0});
  if (copied > 0) std::memcpy(out, reply.data(), copied);
  if (returned) *returned = static_cast<DWORD>(copied);
  return kRegisterOk;
}

int CHidFiltrChannel::Request(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint8_t reg,
                              std::uint8_t data, std::uint16_t length, std::uint8_t* reply, DWORD* returned) {
  // The register number and its data byte fill the two halves of the index field, and 16-bit
  // values go low byte first. Writing 0x5A to register 0x09 gives 40 01 00 01 09 5A 00 00.
  const std::uint8_t packet[kSetupSize] = {requestType,
                                           request,
                                           static_cast<std::uint8_t>(value & 0xFF),
                                           static_cast<std::uint8_t>(value >> 8),
                                           reg,
                                           data,
                                           static_cast<std::uint8_t>(length & 0xFF),
                                           static_cast<std::uint8_t>(length >> 8)};
  std::uint8_t buffer[256] = {};
  DWORD got = 0;
  const int result = Transfer(packet, sizeof packet, buffer, sizeof buffer, &got);
  if (result == kRegisterOk && reply != nullptr && got > 0) *reply = buffer[0];
  if (returned) *returned = got;
  return result;
}

int CHidFiltrChannel::ReadRegister(std::uint8_t reg, std::uint8_t* value) {
  DWORD got = 0;
  std::uint8_t byte = 0;
  const int result = Request(kDeviceToHost, kRequestAccess, kRegisterAccess, reg, 0, 1, &byte, &got);
  if (Failed(result)) return result;
  // A transfer can succeed without delivering a byte, so the count is checked before the caller's
  // value is changed.
  if (got != 1) return kRegisterBadReply;
  *value = byte;
  return kRegisterOk;
}

// The value travels in the setup packet itself, so the transfer has no data stage.
int CHidFiltrChannel::WriteRegister(std::uint8_t reg, std::uint8_t value) {
  return Request(kHostToDevice, kRequestAccess, kRegisterAccess, reg, value, 0, nullptr, nullptr);
}

// The steps run in a fixed order: access request, unlock, two reads whose values are discarded,
// then bank 1. A pause follows each step, even a failed one, and the first failure ends the
// sequence.
int CHidFiltrChannel::BeginRegisterSession() {
  std::uint8_t ignored = 0;
  int result = Request(kHostToDevice, kRequestAccess, 0, 0, 0, 0, nullptr, nullptr);
  Sleep(kStepPauseMs);
  if (Failed(result)) return result;
  result = WriteRegister(kLockRegister, kUnlockValue);
  Sleep(kStepPauseMs);
  if (Failed(result)) return result;
  result = ReadRegister(0x10, &ignored);
  Sleep(kStepPauseMs);
  if (Failed(result)) return result;
  result = ReadRegister(0x11, &ignored);
  Sleep(kStepPauseMs);
  if (Failed(result)) return result;
  result = WriteRegister(kBankRegister, 1);
  Sleep(kStepPauseMs);
  return result;
}

// Undoes the opening in reverse: bank 0 is selected while the registers are still unlocked, and
// only then are they locked.
int CHidFiltrChannel::EndRegisterSession() {
  int result = WriteRegister(kBankRegister, 0);
  Sleep(kStepPauseMs);
  if (Failed(result)) return result;
  result = WriteRegister(kLockRegister, 0);
  Sleep(kStepPauseMs);
  if (Failed(result)) return result;
  result = Request(kHostToDevice, kRequestEnd, 0, 0, 0, 0, nullptr, nullptr);
  Sleep(kStepPauseMs);
  return result;
}

template <typename Steps>
int CHidFiltrChannel::InSession(Steps steps) {
  const int begun = BeginRegisterSession();
  int result = begun;
  if (!Failed(begun)) result = steps();
  (void)EndRegisterSession();
  return result;
}

// The colour is the high half of the stage's register and the low half belongs to the DPI code:
// 0x35 with colour 10 becomes 0xA5. Only the low two bits of stage count, so stage 4 addresses
// stage 0.
int CHidFiltrChannel::WriteStageColor(int stage, int colour) {
  const std::uint8_t reg = static_cast<std::uint8_t>(kFirstStageRegister + (stage & 3));
  return InSession([&] {
    std::uint8_t value = 0;
    const int read = ReadRegister(reg, &value);
    if (Failed(read)) return read;
    return WriteRegister(reg, static_cast<std::uint8_t>((value & 0x0F) | ((colour & 0x0F) << 4)));
  });
}

// A code needs five bits, split over two registers. For stage 1 and code 18 (0x12), the low half
// of register 0x03 becomes 2 and bit 4 of register 0x08 is set. Both registers are read before
// either is written, so a failed read changes nothing.
int CHidFiltrChannel::WriteStageDpi(int stage, int code) {
  const int n = stage & 3;
  // The sensor's codes end at 20; a larger code would reach into unused sensor settings.
  const int sent = std::clamp(code, 0, int{kMaxSensorDpiCode});
  const std::uint8_t reg = static_cast<std::uint8_t>(kFirstStageRegister + n);
  return InSession([&] {
    std::uint8_t value = 0;
    std::uint8_t bits = 0;
    int result = ReadRegister(reg, &value);
    if (Failed(result)) return result;
    result = ReadRegister(kStageBitsRegister, &bits);
    if (Failed(result)) return result;
    result = WriteRegister(reg, static_cast<std::uint8_t>((value & 0xF0) | (sent & 0x0F)));
    if (Failed(result)) return result;
    // The mask runs downwards with the stage, from 0x20 for stage 0 to 0x04 for stage 3.
    const std::uint8_t mask = static_cast<std::uint8_t>(1u << (5 - n));
    const std::uint8_t high = (sent & 0x10) ? mask : 0;
    return WriteRegister(kStageBitsRegister, static_cast<std::uint8_t>((bits & ~mask) | high));
  });
}

int CHidFiltrChannel::SetReg08Mode(int mode) {
  return InSession([&] {
    std::uint8_t value = 0;
    const int read = ReadRegister(kStageBitsRegister, &value);
    if (Failed(read)) return read;
    return WriteRegister(kStageBitsRegister, static_cast<std::uint8_t>((value & 0x3F) | ((mode & 3) << 6)));
  });
}

// The upper three bits are kept and a larger value is cut, not clamped: old 0xE7 with value 0x12
// gives 0xF2, and value 33 is stored as 1.
int CHidFiltrChannel::SetLowFive(std::uint8_t reg, int value) {
  return InSession([&] {
    std::uint8_t old = 0;
    const int read = ReadRegister(reg, &old);
    if (Failed(read)) return read;
    return WriteRegister(reg, static_cast<std::uint8_t>((old & 0xE0) | (value & 0x1F)));
  });
}

int CHidFiltrChannel::ReadCurrentStage(std::uint8_t* stage) {
  // Its own steps run even when opening register access failed.
  (void)BeginRegisterSession();
  // The stage is read from bank 0, while the opening sequence ends in bank 1, where the same
  // address holds the settings of stage 0. Without this switch the read would return those
  // instead.
  int result = WriteRegister(kBankRegister, 0);
  std::uint8_t value = 0;
  if (!Failed(result)) result = ReadRegister(kFirstStageRegister, &value);
  if (!Failed(result) && stage != nullptr) *stage = static_cast<std::uint8_t>(value & 7);
  (void)EndRegisterSession();
  return result;
}
