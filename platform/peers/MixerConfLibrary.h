#pragma once
// The chip library "osConfLib.dll" in its Linux form, over the mixer of the headset's own sound
// card: one playback and one capture endpoint with seven zero features; the microphone level
// and switch ("VolumeScalarControl", "MuteControl") are the card's "Mic" capture volume and
// switch, the monitoring ones ("AAVolumeScalarControl", "AAMuteControl") its "Mic" playback
// volume and switch, and the dB reads come from the volumes' dB ranges. The chip's equaliser
// and effects have no Linux interface: every other property fails. The card is looked up by the
// headset's USB id at "ConfLibInit" and "CreateDeviceList" and again after a call that failed
// because it went away; while there is none the library has no device. Any thread.

#include "platform/peers/AudioConfigLibrary.h"
#include "platform/peers/AudioMixer.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace corvane::peers {

class MixerConfLibrary {
public:
  static MixerConfLibrary& Instance();

  void SetMixer(std::unique_ptr<AudioMixer> mixer, std::uint16_t vendorId, std::uint16_t productId);
  // Looks the headset's card up again; the library's start-up calls make it.
  void LookUpCard();
  ConfLibDeviceInfo PlaybackEndpoint() const;
  ConfLibDeviceInfo CaptureEndpoint() const;

  std::int32_t GetDeviceCount(std::int32_t flow, std::int32_t* count) const;
  std::int32_t GetDeviceById(std::int32_t flow, std::int32_t index, ConfLibDeviceInfo* info) const;
  std::int32_t PropertyControl(const ConfLibDeviceInfo& device, const wchar_t* name, void** values, void** parameters,
                               std::int32_t set);

private:
  MixerConfLibrary() = default;
  struct Written {
    long raw = 0;
    float scalar = 0;
    bool valid = false;
  };
  // The property call on the card as it is now; the caller holds m_mutex.
  std::int32_t Dispatch(bool capture, const std::wstring& property, void* buffer, std::int32_t set);
  bool LookUpCardLocked();
  bool HasCardLocked() const { return m_mixer && m_mixer->Present(); }
  std::int32_t Read(const std::wstring& name, void* buffer);
  std::int32_t Write(const std::wstring& name, const void* buffer);
  std::int32_t ReadScalar(MixerControl control, Written& written, void* buffer);
  std::int32_t WriteScalar(MixerControl control, Written& written, float value);

  mutable std::mutex m_mutex;
  // Guarded by m_mutex.
  std::unique_ptr<AudioMixer> m_mixer;
  std::uint16_t m_vendorId = 0;
  std::uint16_t m_productId = 0;
  Written m_capture;
  Written m_playback;
};

// Registers "osConfLib.dll" over mixer; nothing is registered without one.
void InstallMixerAudioConfigLibrary(std::unique_ptr<AudioMixer> mixer, std::uint16_t vendorId,
                                    std::uint16_t productId);

}  // namespace corvane::peers
