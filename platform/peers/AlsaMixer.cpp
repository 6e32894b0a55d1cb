// The ALSA side of the headset's mixer controls: the only file that calls libasound.

#include "platform/peers/AudioMixer.h"

#include <alsa/asoundlib.h>

#include <cctype>
#include <cstdio>
#include <string>

namespace corvane::peers {
namespace {

constexpr const char* kElementName = "Mic";
constexpr snd_mixer_selem_channel_id_t kChannel = SND_MIXER_SCHN_FRONT_LEFT;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// True when the card's components name the USB id.
bool CardHasUsbId(int card, const std::string& usbId) {
  char name[32];
  std::snprintf(name, sizeof(name), "hw:%d", card);
  snd_ctl_t* ctl = nullptr;
  if (snd_ctl_open(&ctl, name, 0) < 0) return false;
  snd_ctl_card_info_t* info = nullptr;
  bool found = false;
  if (snd_ctl_card_info_malloc(&info) == 0) {
    if (snd_ctl_card_info(ctl, info) == 0) {
      const char* components = snd_ctl_card_info_get_components(info);
      found = components != nullptr && Lower(components).find(usbId) != std::string::npos;
    }
    snd_ctl_card_info_free(info);
  }
  snd_ctl_close(ctl);
  return found;
}

class AlsaMixer final : public AudioMixer {
public:
  AlsaMixer(snd_mixer_t* mixer, snd_mixer_elem_t* element) : m_mixer(mixer), m_element(element) {}
  ~AlsaMixer() override { snd_mixer_close(m_mixer); }
  AlsaMixer(const AlsaMixer&) = delete;
  AlsaMixer& operator=(const AlsaMixer&) = delete;

  std::optional<long> Get(MixerControl control) override {
    (void)snd_mixer_handle_events(m_mixer);  // take what others changed on the card
    long value = 0;
    int on = 0;
    switch (control) {
      case MixerControl::CaptureVolume:
        if (!snd_mixer_selem_has_capture_volume(m_element) ||
            snd_mixer_selem_get_capture_volume(m_element, kChannel, &value) < 0)
          return std::nullopt;
        return value;
      case MixerControl::PlaybackVolume:
        if (!snd_mixer_selem_has_playback_volume(m_element) ||
            snd_mixer_selem_get_playback_volume(m_element, kChannel, &value) < 0)
          return std::nullopt;
        return value;
      case MixerControl::CaptureSwitch:
        if (!snd_mixer_selem_has_capture_switch(m_element) ||
            snd_mixer_selem_get_capture_switch(m_element, kChannel, &on) < 0)
          return std::nullopt;
        return on != 0 ? 1 : 0;
      case MixerControl::PlaybackSwitch:
        if (!snd_mixer_selem_has_playback_switch(m_element) ||
            snd_mixer_selem_get_playback_switch(m_element, kChannel, &on) < 0)
          return std::nullopt;
        return on != 0 ? 1 : 0;
    }
    return std::nullopt;
  }

  bool Set(MixerControl control, long value) override {
    switch (control) {
      case MixerControl::CaptureVolume:
        return snd_mixer_selem_has_capture_volume(m_element) &&
               snd_mixer_selem_set_capture_volume_all(m_element, value) == 0;
      case MixerControl::PlaybackVolume:
        return snd_mixer_selem_has_playback_volume(m_element) &&
               snd_mixer_selem_set_playback_volume_all(m_element, value) == 0;
      case MixerControl::CaptureSwitch:
        return snd_mixer_selem_has_capture_switch(m_element) &&
               snd_mixer_selem_set_capture_switch_all(m_element, value != 0 ? 1 : 0) == 0;
      case MixerControl::PlaybackSwitch:
        return snd_mixer_selem_has_playback_switch(m_element) &&
               snd_mixer_selem_set_playback_switch_all(m_element, value != 0 ? 1 : 0) == 0;
    }
    return false;
  }

  std::optional<MixerRange> RawRange(MixerControl control) override {
    MixerRange range;
    if (control == MixerControl::CaptureVolume && snd_mixer_selem_has_capture_volume(m_element) &&
        snd_mixer_selem_get_capture_volume_range(m_element, &range.min, &range.max) == 0)
      return range;
    if (control == MixerControl::PlaybackVolume && snd_mixer_selem_has_playback_volume(m_element) &&
        snd_mixer_selem_get_playback_volume_range(m_element, &range.min, &range.max) == 0)
      return range;
    return std::nullopt;
  }

  std::optional<MixerRange> DbRange(MixerControl control) override {
    MixerRange range;
    if (control == MixerControl::CaptureVolume && snd_mixer_selem_has_capture_volume(m_element) &&
        snd_mixer_selem_get_capture_dB_range(m_element, &range.min, &range.max) == 0)
      return range;
    if (control == MixerControl::PlaybackVolume && snd_mixer_selem_has_playback_volume(m_element) &&
        snd_mixer_selem_get_playback_dB_range(m_element, &range.min, &range.max) == 0)
      return range;
    return std::nullopt;
  }

  std::optional<long> GetDb(MixerControl control) override {
    (void)snd_mixer_handle_events(m_mixer);
    long value = 0;
    if (control == MixerControl::CaptureVolume && snd_mixer_selem_has_capture_volume(m_element) &&
        snd_mixer_selem_get_capture_dB(m_element, kChannel, &value) == 0)
      return value;
    if (control == MixerControl::PlaybackVolume && snd_mixer_selem_has_playback_volume(m_element) &&
        snd_mixer_selem_get_playback_dB(m_element, kChannel, &value) == 0)
      return value;
    return std::nullopt;
  }

private:
  snd_mixer_t* m_mixer;
  snd_mixer_elem_t* m_element;
};

std::unique_ptr<AudioMixer> OpenCard(int card) {
  char name[32];
  std::snprintf(name, sizeof(name), "hw:%d", card);
  snd_mixer_t* mixer = nullptr;
  if (snd_mixer_open(&mixer, 0) < 0) return nullptr;
  if (snd_mixer_attach(mixer, name) < 0 || snd_mixer_selem_register(mixer, nullptr, nullptr) < 0 ||
      snd_mixer_load(mixer) < 0) {
    snd_mixer_close(mixer);
    return nullptr;
  }
  snd_mixer_selem_id_t* id = nullptr;
  if (snd_mixer_selem_id_malloc(&id) < 0) {
    snd_mixer_close(mixer);
    return nullptr;
  }
  snd_mixer_selem_id_set_index(id, 0);
  snd_mixer_selem_id_set_name(id, kElementName);
  snd_mixer_elem_t* element = snd_mixer_find_selem(mixer, id);
  snd_mixer_selem_id_free(id);
  if (element == nullptr) {
    snd_mixer_close(mixer);
    return nullptr;
  }
  return std::make_unique<AlsaMixer>(mixer, element);
}

}  // namespace

std::unique_ptr<AudioMixer> OpenAlsaMixer(std::uint16_t vendorId, std::uint16_t productId) {
  char usbId[16];
  std::snprintf(usbId, sizeof(usbId), "usb%04x:%04x", vendorId, productId);
  int card = -1;
  while (snd_card_next(&card) == 0 && card >= 0) {
    if (CardHasUsbId(card, usbId)) return OpenCard(card);
  }
  return nullptr;
}

}  // namespace corvane::peers
