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
// Reads look at this one channel, while writes set all channels, so a value written here reads
// back the same for the whole element.
constexpr snd_mixer_selem_channel_id_t kChannel = SND_MIXER_SCHN_FRONT_LEFT;

// The components text of card index; none when the card is not there. Opens the card's control
// device, so only a look-up calls it.
std::optional<std::string> CardComponents(int card) {
  char name[32];
  std::snprintf(name, sizeof(name), "hw:%d", card);
  snd_ctl_t* ctl = nullptr;
  if (snd_ctl_open(&ctl, name, 0) < 0) return std::nullopt;
  snd_ctl_card_info_t* info = nullptr;
  std::optional<std::string> components;
  if (snd_ctl_card_info_malloc(&info) == 0) {
    // A failed query leaves the result empty, while a card without components text yields an empty
    // string, so the two cases stay apart. The text belongs to info and is copied before info is
    // freed.
    if (snd_ctl_card_info(ctl, info) == 0) {
      const char* text = snd_ctl_card_info_get_components(info);
      components = text != nullptr ? text : "";
    }
    snd_ctl_card_info_free(info);
  }
  snd_ctl_close(ctl);
  return components;
}

// Starting from -1 makes snd_card_next give the first card, and it sets -1 again after the last
// one. Cards whose control device cannot be opened or queried are left out of the list.
std::vector<SoundCardInfo> ListCards() {
  std::vector<SoundCardInfo> cards;
  int card = -1;
  while (snd_card_next(&card) == 0 && card >= 0) {
    if (std::optional<std::string> components = CardComponents(card)) cards.push_back({card, std::move(*components)});
  }
  return cards;
}

// The "Mic" element of card index, with its mixer; both null when the card has none.
std::pair<snd_mixer_t*, snd_mixer_elem_t*> OpenMicElement(int card) {
  char name[32];
  std::snprintf(name, sizeof(name), "hw:%d", card);
  snd_mixer_t* mixer = nullptr;
  if (snd_mixer_open(&mixer, 0) < 0) return {nullptr, nullptr};
  // The order matters: attach names the card, register adds the simple-element class, and only
  // load creates the elements that the search below can find. Each failure from here on closes the
  // mixer, so the caller never receives a half-open one.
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
  // Elements are identified by name and index together; index 0 is the first one of that name.
  snd_mixer_selem_id_set_index(id, 0);
  snd_mixer_selem_id_set_name(id, kElementName);
  snd_mixer_elem_t* element = snd_mixer_find_selem(mixer, id);
  // The id served only as a search key. The element belongs to the mixer and stays valid until the
  // mixer is closed.
  snd_mixer_selem_id_free(id);
  if (element == nullptr) {
    snd_mixer_close(mixer);
    return {nullptr, nullptr};
  }
  return {mixer, element};
}

// The raw calls on one card; the handle policy is CardMixer's.
class AlsaMixer final : public CardMixer {
public:
  AlsaMixer() = default;
  // The base class destructor could no longer reach this override, so the mixer has to be closed
  // here.
  ~AlsaMixer() override { CloseCard(); }
  // The object owns its mixer handle, and a copy would close the same handle a second time.
  AlsaMixer(const AlsaMixer&) = delete;
  AlsaMixer& operator=(const AlsaMixer&) = delete;

protected:
  // Lists the cards afresh on each call, which opens every card's control device, so it finds a
  // headset that has moved to another index.
  std::optional<int> FindCard(std::uint16_t vendorId, std::uint16_t productId) override {
    return MatchUsbCard(ListCards(), vendorId, productId);
  }

  // Any card already open is closed first, so a failed open leaves no card open and does not fall
  // back to the previous one.
  bool OpenCard(int index) override {
    CloseCard();
    std::tie(m_mixer, m_element) = OpenMicElement(index);
    return m_mixer != nullptr;
  }

  // May be called repeatedly. Closing the mixer frees its elements, so the element pointer is
  // cleared with it.
  void CloseCard() override {
    if (m_mixer != nullptr) snd_mixer_close(m_mixer);
    m_mixer = nullptr;
    m_element = nullptr;
  }

  // A card that went away fails the read of its events (-ENODEV), also when it is back under
  // the same index.
  int HandleEvents() override {
    // Simple elements keep their values in memory, and handling events is what brings in changes
    // made by other programs. A positive result is the number of events and is reported as plain
    // success. The card must be open.
    const int result = snd_mixer_handle_events(m_mixer);
    return result < 0 ? result : 0;
  }

  // Volumes are in the card's raw steps and are written straight to value by the library. Switches
  // arrive as an int and take the shared exit below, which turns them into 0 or 1.
  int ReadValue(MixerControl control, long* value) override {
    int on = 0;
    int result = kNoSuchControl;
    switch (control) {
      case MixerControl::CaptureVolume:
        if (snd_mixer_selem_has_capture_volume(m_element))
          result = snd_mixer_selem_get_capture_volume(m_element, kChannel, value);
        return result;
      case MixerControl::PlaybackVolume:
        if (snd_mixer_selem_has_playback_volume(m_element))
          result = snd_mixer_selem_get_playback_volume(m_element, kChannel, value);
        return result;
      case MixerControl::CaptureSwitch:
        if (snd_mixer_selem_has_capture_switch(m_element))
          result = snd_mixer_selem_get_capture_switch(m_element, kChannel, &on);
        break;
      case MixerControl::PlaybackSwitch:
        if (snd_mixer_selem_has_playback_switch(m_element))
          result = snd_mixer_selem_get_playback_switch(m_element, kChannel, &on);
        break;
    }
    // The value is touched only after a read that returned 0.
    if (result == 0) *value = on != 0 ? 1 : 0;
    return result;
  }

  // Sets all channels at once. For a switch, any non-zero value means on; for a volume, the number
  // is passed on in raw steps.
  int WriteValue(MixerControl control, long value) override {
    const int on = value != 0 ? 1 : 0;
    switch (control) {
      case MixerControl::CaptureVolume:
        return snd_mixer_selem_has_capture_volume(m_element) ? snd_mixer_selem_set_capture_volume_all(m_element, value)
                                                             : kNoSuchControl;
      case MixerControl::PlaybackVolume:
        return snd_mixer_selem_has_playback_volume(m_element)
                   ? snd_mixer_selem_set_playback_volume_all(m_element, value)
                   : kNoSuchControl;
      case MixerControl::CaptureSwitch:
        return snd_mixer_selem_has_capture_switch(m_element) ? snd_mixer_selem_set_capture_switch_all(m_element, on)
                                                             : kNoSuchControl;
      case MixerControl::PlaybackSwitch:
        return snd_mixer_selem_has_playback_switch(m_element) ? snd_mixer_selem_set_playback_switch_all(m_element, on)
                                                              : kNoSuchControl;
    }
    return kNoSuchControl;
  }

  // Gives the limits for the raw steps that ReadValue and WriteValue use. Switches have no range
  // and end in kNoSuchControl.
  int ReadRawRange(MixerControl control, MixerRange* range) override {
    if (control == MixerControl::CaptureVolume && snd_mixer_selem_has_capture_volume(m_element))
      return snd_mixer_selem_get_capture_volume_range(m_element, &range->min, &range->max);
    if (control == MixerControl::PlaybackVolume && snd_mixer_selem_has_playback_volume(m_element))
      return snd_mixer_selem_get_playback_volume_range(m_element, &range->min, &range->max);
    return kNoSuchControl;
  }

  // ALSA counts dB in hundredths, so a lower limit of -12 dB arrives as -1200.
  int ReadDbRange(MixerControl control, MixerRange* range) override {
    if (control == MixerControl::CaptureVolume && snd_mixer_selem_has_capture_volume(m_element))
      return snd_mixer_selem_get_capture_dB_range(m_element, &range->min, &range->max);
    if (control == MixerControl::PlaybackVolume && snd_mixer_selem_has_playback_volume(m_element))
      return snd_mixer_selem_get_playback_dB_range(m_element, &range->min, &range->max);
    return kNoSuchControl;
  }

  // Also in hundredths of a dB, read from the front left channel.
  int ReadDb(MixerControl control, long* value) override {
    if (control == MixerControl::CaptureVolume && snd_mixer_selem_has_capture_volume(m_element))
      return snd_mixer_selem_get_capture_dB(m_element, kChannel, value);
    if (control == MixerControl::PlaybackVolume && snd_mixer_selem_has_playback_volume(m_element))
      return snd_mixer_selem_get_playback_dB(m_element, kChannel, value);
    return kNoSuchControl;
  }

private:
  // Owned by this object. It and the element are either both set or both null, which is why
  // OpenCard tests only this one.
  snd_mixer_t* m_mixer = nullptr;
  snd_mixer_elem_t* m_element = nullptr;
};

}  // namespace

std::unique_ptr<AudioMixer> OpenAlsaMixer(std::uint16_t vendorId, std::uint16_t productId) {
  auto mixer = std::make_unique<AlsaMixer>();
  (void)mixer->Find(vendorId, productId);
  return mixer;
}

}  // namespace corvane::peers
