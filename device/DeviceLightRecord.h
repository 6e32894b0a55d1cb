#pragma once
// The light state in the layout of the stored light record (every device class keeps one as its
// `lightRecord`; the light thread reads its mode and speed). The mouse pad and the headset store
// it in their memory, one slot per profile: read 25 bytes, of which the first 21 are the record,
// and written 21 bytes, both at profile x kDeviceLightRecordStride.

#include "device/ProfileRecords.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

inline constexpr std::size_t kLightRecordSize = 21;
inline constexpr std::size_t kDeviceLightRecordReadSize = 25;
// The write goes where the next read looks, so both use one stride.
inline constexpr std::uint16_t kDeviceLightRecordStride = 25;
// Modes from here on are custom lights, which the devices cannot play themselves.
inline constexpr std::uint8_t kDeviceStoredModeLimit = 9;

using LightRecord = std::array<std::uint8_t, kLightRecordSize>;

namespace light_record {
inline constexpr std::size_t kProfile = 0;
inline constexpr std::size_t kMode = 1;
inline constexpr std::size_t kBrightness = 2;
inline constexpr std::size_t kSpeed = 3;
inline constexpr std::size_t kDirection = 4;
inline constexpr std::size_t kMultiColor = 5;
inline constexpr std::size_t kRed = 6;
inline constexpr std::size_t kGreen = 7;
inline constexpr std::size_t kBlue = 8;
}  // namespace light_record

// The 21 bytes written for a light record: custom modes as 0, the speed as the device stores it.
LightRecord StoredDeviceLightRecord(const LightRecord& record);
// The record of a 25-byte slot read from the device for profile p: byte 0 becomes p, the speed is
// decoded and brightness and speed are kept inside the light tables.
LightRecord DeviceLightRecordFromStored(const std::array<std::uint8_t, kDeviceLightRecordReadSize>& slot,
                                        std::uint8_t profile);

class CHidCommandChannel;

// A device's lightRecord: the UI thread writes it (profile applied, state read back), the light
// thread reads its mode and speed every pass; whole copies under a leaf lock, never torn.
class GuardedLightRecord {
public:
  GuardedLightRecord();
  ~GuardedLightRecord();
  GuardedLightRecord(const GuardedLightRecord&) = delete;
  GuardedLightRecord& operator=(const GuardedLightRecord&) = delete;

  LightRecord Get() const;
  void Set(const LightRecord& record);
  std::uint8_t Byte(std::size_t index) const;
  void SetByte(std::size_t index, std::uint8_t value);

private:
  struct Lock;
  std::unique_ptr<Lock> m_lock;
  LightRecord m_record{};  // guarded by m_lock
};

// The light state's mode, brightness, speed, multicolour flag and colour copied into a record
// (profile index and direction stay).
LightRecord WithLightState(LightRecord record, const LightSetting& state);

// The mouse pad's and the headset's state re-read: the current profile index at offset 0 and its
// slot. False, and the record unchanged but for byte 0 after the first read, when a read fails or
// the channel is closed; *profile is then the last known index.
bool ReadStoredDeviceLightRecord(CHidCommandChannel& channel, GuardedLightRecord& record, int* profile);
// Writes the record's stored form into the slot of profile, framed by a session. Returns false when
// the channel is closed or the profile has no slot.
bool WriteStoredDeviceLightRecord(CHidCommandChannel& channel, const LightRecord& record, int profile);
