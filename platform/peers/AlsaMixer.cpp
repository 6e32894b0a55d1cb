// The ALSA side of the headset's mixer controls: the only file that calls libasound.

#include "platform/peers/AudioMixer.h"

#include <alsa/asoundlib.h>

#include <cstdio>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace corvane::peers {
namespace {

constexpr const char* kElementName = "Mic";
constexpr snd_mixer_selem_channel_id_t kChannel = SND_MIXER_SCHN_FRONT_LEFT;

// The components text of card index; none when the card is not there.
std::optional<std::string> CardComponents(int card) {
  char name[32];
  std::snprintf(name, sizeof(name), "hw:%d", card);
  snd_ctl_t* ctl = nullptr;
  if (snd_ctl_open(&ctl, name, 0) < 0) return std::nullopt;
  snd_ctl_card_info_t* info = nullptr;
  std::optional<std::string> components;
  if (snd_ctl_card_info_malloc(&info) == 0) {
    if (snd_ctl_card_info(ctl, info) == 0) {
      const char* text = snd_ctl_card_info_get_components(info);
      components = text != nullptr ? text : "";
    }
    snd_ctl_card_info_free(info);
  }
  snd_ctl_close(ctl);
  return components;
}

std::vector<SoundCardInfo> ListCards() {
  std::vector<SoundCardInfo> cards;
  int card = -1;
  while (snd_card_next(&card) == 0 && card >= 0) {
    if (std::optional<std::string> components = CardComponents(card)) cards.push_back({card, std::move(*components)});
  }
  return cards;
}

// The "Mic" element of card index, with its mixer; both null when the card has none.
std::pair<snd_mixer_t*, snd_mixer_elem_t*> OpenCard(int card) {
  char name[32];
  std::snprintf(name, sizeof(name), "hw:%d", card);
  snd_mixer_t* mixer = nullptr;
  if (snd_mixer_open(&mixer, 0) < 0) return {nullptr, nullptr};
  if (snd_mixer_attach(mixer, name) < 0 || snd_mixer_selem_register(mixer, nullptr, nullptr) < 0 ||
      snd_mixer_load(mixer) < 0) {
    snd_mixer_close(mixer);
    return {nullptr, nullptr};
  }
  snd_mixer_selem_id_t* id = nullptr;
  if (snd_mixer_selem_id_malloc(&id) < 0) {
    snd_mixer_close(mixer);
    return {nullptr, nullptr};
  }
  snd_mixer_selem_id_set_index(id, 0);
  snd_mixer_selem_id_set_name(id, kElementName);
  snd_mixer_elem_t* element = snd_mixer_find_selem(mixer, id);
  snd_mixer_selem_id_free(id);
  if (element == nullptr) {
    snd_mixer_close(mixer);
    return {nullptr, nullptr};
  }
  return {mixer, element};
}

class AlsaMixer final : public AudioMixer {
public:
  AlsaMixer() = default;
  ~AlsaMixer() override { Close(); }
  AlsaMixer(const AlsaMixer&) = delete;
  AlsaMixer& operator=(const AlsaMixer&) = delete;

  bool Find(std::uint16_t vendorId, std::uint16_t productId) override {
    Close();
    const std::vector<SoundCardInfo> cards = ListCards();
    const std::optional<int> index = MatchUsbCard(cards, vendorId, productId);
    if (!index) return false;
    std::tie(m_mixer, m_element) = OpenCard(*index);
    if (m_mixer == nullptr) return false;
    m_card = *index;
    for (const SoundCardInfo& card : cards) {
      if (card.index == *index) m_components = card.components;
    }
    return true;
  }

  // The card at the index is still the one that was found (an index is given anew on a replug).
  bool Present() override { return m_mixer != nullptr && CardComponents(m_card) == m_components; }

  std::optional<long> Get(MixerControl control) override {
    if (m_mixer == nullptr) return std::nullopt;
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
    if (m_mixer == nullptr) return false;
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
    if (m_mixer == nullptr) return std::nullopt;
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
    if (m_mixer == nullptr) return std::nullopt;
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
    if (m_mixer == nullptr) return std::nullopt;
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
  void Close() {
    if (m_mixer != nullptr) snd_mixer_close(m_mixer);
    m_mixer = nullptr;
    m_element = nullptr;
    m_card = -1;
    m_components.reset();
  }

  snd_mixer_t* m_mixer = nullptr;
  snd_mixer_elem_t* m_element = nullptr;
  int m_card = -1;
  std::optional<std::string> m_components;
};

}  // namespace

std::unique_ptr<AudioMixer> OpenAlsaMixer(std::uint16_t vendorId, std::uint16_t productId) {
  auto mixer = std::make_unique<AlsaMixer>();
  (void)mixer->Find(vendorId, productId);
  return mixer;
}

}  // namespace corvane::peers
