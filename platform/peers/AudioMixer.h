#pragma once
// The few mixer controls of a USB headset's sound card that the chip library's Linux form
// reaches: the "Mic" capture volume and switch and the "Mic" playback (monitoring) volume and
// switch. The card is found by the headset's USB id, and found again when asked: a card that
// was unplugged and plugged again may have another index, or the same. AlsaMixer.cpp gives the
// real card, InMemoryMixer a card for tests. Not thread-safe: the library that owns one serialises its
// calls.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::peers {

enum class MixerControl { CaptureVolume, CaptureSwitch, PlaybackVolume, PlaybackSwitch };

struct MixerRange {
  long min = 0;
  long max = 0;
};

// One sound card as the look-up sees it: its index and its components text.
struct SoundCardInfo {
  int index = -1;
  std::string components;
};

// The index of the first card whose components hold the word "USB" + the USB id
// ("USB0d8c:01da", in any case); none when no card does.
std::optional<int> MatchUsbCard(const std::vector<SoundCardInfo>& cards, std::uint16_t vendorId,
                                std::uint16_t productId);

class AudioMixer {
public:
  virtual ~AudioMixer() = default;
  // Looks the card up again by the USB id; false when no card matches now (every control call
  // then fails until a later look-up finds one).
  virtual bool Find(std::uint16_t vendorId, std::uint16_t productId) = 0;
  // False once the card the controls are on went away; asks only the open card, never looks up.
  virtual bool Present() = 0;
  // Volumes: raw steps; switches: 1 on (sound passes), 0 off.
  virtual std::optional<long> Get(MixerControl control) = 0;
  virtual bool Set(MixerControl control, long value) = 0;
  // Of a volume only.
  virtual std::optional<MixerRange> RawRange(MixerControl control) = 0;
  virtual std::optional<MixerRange> DbRange(MixerControl control) = 0;  // in 1/100 dB
  virtual std::optional<long> GetDb(MixerControl control) = 0;          // in 1/100 dB
};

// The policy every real form shares: the card is found by its USB id and opened; a handle that
// fails once (its card was unplugged, or reset on resume and back under the same index) marks the
// card gone, and it stays gone until the next Find opens it again. Nothing is read from a handle
// that failed, so a gone card never gives its last cached value.
class CardMixer : public AudioMixer {
public:
  bool Find(std::uint16_t vendorId, std::uint16_t productId) final;
  bool Present() final;
  std::optional<long> Get(MixerControl control) final;
  bool Set(MixerControl control, long value) final;
  std::optional<MixerRange> RawRange(MixerControl control) final;
  std::optional<MixerRange> DbRange(MixerControl control) final;
  std::optional<long> GetDb(MixerControl control) final;

protected:
  // What a call on the open card gives: 0 done, kNoSuchControl when its element lacks the
  // control, below 0 the error of a handle whose card went away.
  static constexpr int kNoSuchControl = 1;
  // The index of the card that names the USB id now; none when no card does.
  virtual std::optional<int> FindCard(std::uint16_t vendorId, std::uint16_t productId) = 0;
  virtual bool OpenCard(int index) = 0;  // the card's "Mic" element; false when it has none
  virtual void CloseCard() = 0;
  // Takes what others changed on the card; below 0 when the handle failed.
  virtual int HandleEvents() = 0;
  virtual int ReadValue(MixerControl control, long* value) = 0;  // switches as 1 on, 0 off
  virtual int WriteValue(MixerControl control, long value) = 0;
  virtual int ReadRawRange(MixerControl control, MixerRange* range) = 0;
  virtual int ReadDbRange(MixerControl control, MixerRange* range) = 0;
  virtual int ReadDb(MixerControl control, long* value) = 0;

private:
  // The result of a call on the handle; a failure marks the card gone.
  int Checked(int result);

  bool m_open = false;
  bool m_gone = false;
};

// The mixer of the sound card whose components name the USB id ("USB0d8c:01da"), looked up at
// once and at every Find; never null (without such a card it is not Present).
std::unique_ptr<AudioMixer> OpenAlsaMixer(std::uint16_t vendorId, std::uint16_t productId);

// A card held in memory: each volume has a raw and a dB range and moves linearly between them.
// Without a list of cards it is always there; with one, it is on the card its look-up matched.
// Like a real handle, the one it holds dies when its card leaves the list or is reset; it then
// fails its events and writes, and its reads give what it cached when it died.
class InMemoryMixer final : public CardMixer {
public:
  void SetCards(std::vector<SoundCardInfo> cards);
  // The card goes away and comes back at once under the same index, as a reset on resume does.
  void ResetCard() { DropHandle(); }
  // The index of the card the controls are on; -1 when none.
  int CardIndex() const { return m_card.index; }
  struct Volume {
    MixerRange raw;
    MixerRange db;
    long value = 0;
  };
  // What the card itself holds.
  void SetVolume(MixerControl control, Volume volume) { m_volumes[control] = volume; }
  void SetSwitch(MixerControl control, long on) { m_switches[control] = on; }
  // Makes writes fail, as a card that went away does.
  void SetFailing(bool failing) { m_failing = failing; }

protected:
  std::optional<int> FindCard(std::uint16_t vendorId, std::uint16_t productId) override;
  bool OpenCard(int index) override;
  void CloseCard() override;
  int HandleEvents() override;
  int ReadValue(MixerControl control, long* value) override;
  int WriteValue(MixerControl control, long value) override;
  int ReadRawRange(MixerControl control, MixerRange* range) override;
  int ReadDbRange(MixerControl control, MixerRange* range) override;
  int ReadDb(MixerControl control, long* value) override;

private:
  void DropHandle();
  bool Alive() const { return m_handleAlive && !m_failing; }
  // What a read sees: the card's values, or those a dead handle cached.
  const std::map<MixerControl, Volume>& Volumes() const;

  std::map<MixerControl, Volume> m_volumes;
  std::map<MixerControl, long> m_switches;
  // What a dead handle still reads.
  std::map<MixerControl, Volume> m_cachedVolumes;
  std::map<MixerControl, long> m_cachedSwitches;
  bool m_failing = false;
  bool m_handleAlive = false;
  std::optional<std::vector<SoundCardInfo>> m_cards;
  SoundCardInfo m_card;
};

}  // namespace corvane::peers
