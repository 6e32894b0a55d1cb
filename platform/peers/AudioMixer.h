#pragma once
// The few mixer controls of a USB headset's sound card that the chip library's Linux form
// reaches: the "Mic" capture volume and switch and the "Mic" playback (monitoring) volume and
// switch. AlsaMixer.cpp gives the real card, InMemoryMixer a card for tests. Not thread-safe:
// the library that owns one serialises its calls.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace corvane::peers {

enum class MixerControl { CaptureVolume, CaptureSwitch, PlaybackVolume, PlaybackSwitch };

struct MixerRange {
  long min = 0;
  long max = 0;
};

class AudioMixer {
public:
  virtual ~AudioMixer() = default;
  // Volumes: raw steps; switches: 1 on (sound passes), 0 off.
  virtual std::optional<long> Get(MixerControl control) = 0;
  virtual bool Set(MixerControl control, long value) = 0;
  // Of a volume only.
  virtual std::optional<MixerRange> RawRange(MixerControl control) = 0;
  virtual std::optional<MixerRange> DbRange(MixerControl control) = 0;  // in 1/100 dB
  virtual std::optional<long> GetDb(MixerControl control) = 0;          // in 1/100 dB
};

// The mixer of the sound card whose components name the USB id ("USB0d8c:01da"); null when no
// card does or ALSA is not there.
std::unique_ptr<AudioMixer> OpenAlsaMixer(std::uint16_t vendorId, std::uint16_t productId);

// A card held in memory: each volume has a raw and a dB range and moves linearly between them.
class InMemoryMixer final : public AudioMixer {
public:
  struct Volume {
    MixerRange raw;
    MixerRange db;
    long value = 0;
  };
  void SetVolume(MixerControl control, Volume volume) { m_volumes[control] = volume; }
  void SetSwitch(MixerControl control, long on) { m_switches[control] = on; }
  // Makes writes fail, as a card that went away does.
  void SetFailing(bool failing) { m_failing = failing; }

  std::optional<long> Get(MixerControl control) override;
  bool Set(MixerControl control, long value) override;
  std::optional<MixerRange> RawRange(MixerControl control) override;
  std::optional<MixerRange> DbRange(MixerControl control) override;
  std::optional<long> GetDb(MixerControl control) override;

private:
  std::map<MixerControl, Volume> m_volumes;
  std::map<MixerControl, long> m_switches;
  bool m_failing = false;
};

}  // namespace corvane::peers
