#pragma once
// The few mixer controls of a USB headset's sound card that the chip library's Linux form
// reaches: the "Mic" capture volume and switch and the "Mic" playback (monitoring) volume and
// switch. The card is found by the headset's USB id, and found again when asked: a card that
// was unplugged and plugged again may have another index. AlsaMixer.cpp gives the real card,
// InMemoryMixer a card for tests. Not thread-safe: the library that owns one serialises its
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
  // False once the card the controls are on went away.
  virtual bool Present() = 0;
  // Volumes: raw steps; switches: 1 on (sound passes), 0 off.
  virtual std::optional<long> Get(MixerControl control) = 0;
  virtual bool Set(MixerControl control, long value) = 0;
  // Of a volume only.
  virtual std::optional<MixerRange> RawRange(MixerControl control) = 0;
  virtual std::optional<MixerRange> DbRange(MixerControl control) = 0;  // in 1/100 dB
  virtual std::optional<long> GetDb(MixerControl control) = 0;          // in 1/100 dB
};

// The mixer of the sound card whose components name the USB id ("USB0d8c:01da"), looked up at
// once and at every Find; never null (without such a card it is not Present).
std::unique_ptr<AudioMixer> OpenAlsaMixer(std::uint16_t vendorId, std::uint16_t productId);

// A card held in memory: each volume has a raw and a dB range and moves linearly between them.
// Without a list of cards it is always there; with one, it is on the card its look-up matched
// for as long as the list holds that card.
class InMemoryMixer final : public AudioMixer {
public:
  void SetCards(std::vector<SoundCardInfo> cards) { m_cards = std::move(cards); }
  // The index of the card the controls are on; -1 when none.
  int CardIndex() const { return m_card.index; }
  struct Volume {
    MixerRange raw;
    MixerRange db;
    long value = 0;
  };
  void SetVolume(MixerControl control, Volume volume) { m_volumes[control] = volume; }
  void SetSwitch(MixerControl control, long on) { m_switches[control] = on; }
  // Makes writes fail, as a card that went away does.
  void SetFailing(bool failing) { m_failing = failing; }

  bool Find(std::uint16_t vendorId, std::uint16_t productId) override;
  bool Present() override;
  std::optional<long> Get(MixerControl control) override;
  bool Set(MixerControl control, long value) override;
  std::optional<MixerRange> RawRange(MixerControl control) override;
  std::optional<MixerRange> DbRange(MixerControl control) override;
  std::optional<long> GetDb(MixerControl control) override;

private:
  std::map<MixerControl, Volume> m_volumes;
  std::map<MixerControl, long> m_switches;
  bool m_failing = false;
  std::optional<std::vector<SoundCardInfo>> m_cards;
  SoundCardInfo m_card{0, ""};  // the card a fixed mixer is always on
};

}  // namespace corvane::peers
