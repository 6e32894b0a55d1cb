/*
 * Turns light records into the form the device stores and back, moves them over the command
 * channel, and holds the copy that threads share under a lock. A read first asks the device for
 * its current profile, then decodes that profile's slot into the guarded record; a write encodes a
 * record and sends it to the slot of the profile the caller names. Both find the slot through
 * SlotOffset, so they agree on where it lies.
 */
#include "device/DeviceLightRecord.h"

#include "device/CHidCommandChannel.h"
#include "device/KeyboardLightRecord.h"
#include "device/ProfileRecords.h"
#include "platform/os/CriticalSection.h"

#include <algorithm>

LightRecord StoredDeviceLightRecord(const LightRecord& record) {
  LightRecord stored = record;
  stored[light_record::kSpeed] = StoredSpeed(record[light_record::kSpeed]);
  // Mode 8 is stored as it is; 9 and above become 0.
  if (stored[light_record::kMode] >= kDeviceStoredModeLimit) stored[light_record::kMode] = 0;
  return stored;
}

LightRecord DeviceLightRecordFromStored(const std::array<std::uint8_t, kDeviceLightRecordReadSize>& slot,
                                        std::uint8_t profile) {
  LightRecord record{};
  std::copy_n(slot.begin(), kLightRecordSize, record.begin());
  record[light_record::kProfile] = profile;
  record[light_record::kSpeed] = SpeedFromStored(slot[light_record::kSpeed]);
  record[light_record::kBrightness] = std::min(slot[light_record::kBrightness], kMaxBrightnessIndex);
  return record;
}

struct GuardedLightRecord::Lock {
  CCriticalSection section;
};

GuardedLightRecord::GuardedLightRecord() : m_lock(std::make_unique<Lock>()) {}
// Defaulted here because unique_ptr needs the complete Lock to delete it.
GuardedLightRecord::~GuardedLightRecord() = default;

// Each call locks by itself, so a change written between a Get and a later Set is overwritten by
// that Set.
LightRecord GuardedLightRecord::Get() const {
  CSingleLock guard(&m_lock->section, TRUE);
  return m_record;
}

void GuardedLightRecord::Set(const LightRecord& record) {
  CSingleLock guard(&m_lock->section, TRUE);
  m_record = record;
}

// An index past the record reads as 0, and SetByte ignores one.
std::uint8_t GuardedLightRecord::Byte(std::size_t index) const {
  CSingleLock guard(&m_lock->section, TRUE);
  return index < m_record.size() ? m_record[index] : 0;
}

void GuardedLightRecord::SetByte(std::size_t index, std::uint8_t value) {
  CSingleLock guard(&m_lock->section, TRUE);
  if (index < m_record.size()) m_record[index] = value;
}

LightRecord WithLightState(LightRecord record, const LightSetting& state) {
  using namespace light_record;
  record[kMode] = state.mode;
  record[kBrightness] = state.brightness;
  record[kSpeed] = state.speed;
  record[kMultiColor] = state.multiColor;
  record[kRed] = state.red;
  record[kGreen] = state.green;
  record[kBlue] = state.blue;
  return record;
}

namespace {

// Offset of a profile's slot, or nothing when it lies past the 16-bit offsets of the protocol.
bool SlotOffset(int profile, std::size_t size, std::uint16_t* offset) {
  // A negative index would turn into a huge offset in the cast below.
  if (profile < 0) return false;
  const std::size_t start = static_cast<std::size_t>(profile) * kDeviceLightRecordStride;
  // For both the 25-byte read and the 21-byte write, profile 2620 (offset 65500) is the last that
  // fits; 2621 would end past 0x10000.
  if (start + size > 0x10000) return false;
  *offset = static_cast<std::uint16_t>(start);
  return true;
}

}  // namespace

bool ReadStoredDeviceLightRecord(CHidCommandChannel& channel, GuardedLightRecord& record, int* profile) {
  *profile = record.Byte(light_record::kProfile);
  if (!channel.IsOpen()) return false;
  std::uint8_t current = 0;
  if (channel.ReadAt(&current, 1, 0) != kHidResultOk) return false;
  record.SetByte(light_record::kProfile, current);
  *profile = current;
  std::array<std::uint8_t, kDeviceLightRecordReadSize> slot{};
  std::uint16_t offset = 0;
  if (!SlotOffset(current, slot.size(), &offset)) return false;
  if (channel.ReadAt(slot.data(), static_cast<std::uint16_t>(slot.size()), offset) != kHidResultOk) return false;
  record.Set(DeviceLightRecordFromStored(slot, current));
  return true;
}

bool WriteStoredDeviceLightRecord(CHidCommandChannel& channel, const LightRecord& record, int profile) {
  std::uint16_t offset = 0;
  if (!channel.IsOpen() || !SlotOffset(profile, kLightRecordSize, &offset)) return false;
  const LightRecord stored = StoredDeviceLightRecord(record);
  (void)channel.BeginSession();
  // The result is held until the session has been ended, so a failed write ends it too.
  const int written = channel.WriteAt(stored.data(), static_cast<std::uint16_t>(stored.size()), offset);
  (void)channel.EndSession();
  return written == kHidResultOk;
}
