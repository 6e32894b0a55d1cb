#pragma once
// The mouse sensor's registers, reached with USB vendor requests that the HID filter driver's
// control device performs on the mouse. Every register operation opens register access (unlock,
// bank 1), does its own steps and closes it again. No lock: the callers all run on the UI
// thread, which keeps two register sequences from interleaving.

#include "platform/os/Win32Types.h"

#include <cstddef>
#include <cstdint>

inline constexpr const wchar_t* kHidFilterDevicePath = L"\\\\.\\HidFiltr_Orv";
inline constexpr int kRegisterOk = 1;
inline constexpr int kRegisterBadLength = 24;  // ERROR_BAD_LENGTH
inline constexpr int kRegisterBadReply = -101;
// Highest DPI code the sensor takes; higher codes are sent as this one.
inline constexpr std::uint8_t kMaxSensorDpiCode = 20;
inline constexpr std::size_t kDpiStageCount = 4;

class CHidFiltrChannel {
public:
  static constexpr std::size_t kSetupSize = 8;
  static constexpr std::uint16_t kMaxDataStage = 248;

  CHidFiltrChannel() = default;
  CHidFiltrChannel(const CHidFiltrChannel&) = delete;
  CHidFiltrChannel& operator=(const CHidFiltrChannel&) = delete;

  HANDLE GetHandle() const { return handle; }
  // Closes the handle held before (an earlier arrival's) and keeps the new one.
  void SetHandle(HANDLE h);
  void CloseHandle();

  // One control transfer: 1 on success with *returned bytes copied (at most outSize), 24 for a
  // short packet or a data stage above 248 bytes, else the system error negated.
  int Transfer(const std::uint8_t* packet, std::size_t packetLength, std::uint8_t* out, std::size_t outSize,
               DWORD* returned);
  int BeginRegisterSession();
  int EndRegisterSession();
  int WriteStageDpi(int stage, int code);
  int WriteStageColor(int stage, int colour);
  int SetReg08Mode(int mode);
  int ReadCurrentStage(std::uint8_t* stage);
  int SetReg0B(int value) { return SetLowFive(0x0B, value); }
  int SetReg0C(int value) { return SetLowFive(0x0C, value); }
  int SetReg11(int value) { return SetLowFive(0x11, value); }

  int ReadRegister(std::uint8_t reg, std::uint8_t* value);
  int WriteRegister(std::uint8_t reg, std::uint8_t value);

private:
  int Request(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint8_t reg,
              std::uint8_t data, std::uint16_t length, std::uint8_t* reply, DWORD* returned);
  int SetLowFive(std::uint8_t reg, int value);
  // Begin, the steps, then end whatever happened; the steps' result.
  template <typename Steps>
  int InSession(Steps steps);

  HANDLE handle = INVALID_HANDLE_VALUE;
};
