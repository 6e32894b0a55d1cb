/*
 * Simulates a sound card's mixer in memory, with volumes that have raw and decibel ranges, and
 * switches that hold 0 or 1 once written. While the handle is alive, reads use the current maps;
 * DropHandle freezes a copy, and later reads use that copy while HandleEvents reports the device
 * as gone.
 */
#include "platform/peers/AudioMixer.h"

#include <algorithm>
#include <cerrno>

namespace corvane::peers {
namespace {

constexpr int kGone = -ENODEV;

}  // namespace

void InMemoryMixer::SetCards(std::vector<SoundCardInfo> cards) {
  // The handle survives only if a new card has both the same index and the same components; a
  // different card at the old index drops it.
  const bool kept = std::any_of(cards.begin(), cards.end(), [&](const SoundCardInfo& card) {
    return card.index == m_card.index && card.components == m_card.components;
  });
  if (!kept) DropHandle();
  m_cards = std::move(cards);
}

void InMemoryMixer::DropHandle() {
  // A repeated drop returns here, so the first snapshot is not overwritten.
  if (!m_handleAlive) return;
  m_handleAlive = false;
  m_cachedVolumes = m_volumes;
  m_cachedSwitches = m_switches;
}

std::optional<int> InMemoryMixer::FindCard(std::uint16_t vendorId, std::uint16_t productId) {
  // Until a card list is set, any vendor and product find card 0.
  if (!m_cards) return 0;
  return MatchUsbCard(*m_cards, vendorId, productId);
}

bool InMemoryMixer::OpenCard(int index) {
  m_card = SoundCardInfo{index, ""};
  if (m_cards) {
    for (const SoundCardInfo& card : *m_cards) {
      if (card.index == index) m_card = card;
    }
  }
  m_handleAlive = true;
  return true;
}

void InMemoryMixer::CloseCard() {
  m_handleAlive = false;
  m_card = SoundCardInfo{};
}

int InMemoryMixer::HandleEvents() { return m_handleAlive ? 0 : kGone; }

const std::map<MixerControl, InMemoryMixer::Volume>& InMemoryMixer::Volumes() const {
  return m_handleAlive ? m_volumes : m_cachedVolumes;
}

int InMemoryMixer::ReadValue(MixerControl control, long* value) {
  if (m_failing) return kGone;
  const auto& volumes = Volumes();
  const auto& switches = m_handleAlive ? m_switches : m_cachedSwitches;
  if (auto v = volumes.find(control); v != volumes.end()) {
    *value = v->second.value;
    return 0;
  }
  if (auto s = switches.find(control); s != switches.end()) {
    *value = s->second;
    return 0;
  }
  return kNoSuchControl;
}

int InMemoryMixer::WriteValue(MixerControl control, long value) {
  if (!Alive()) return kGone;
  if (auto v = m_volumes.find(control); v != m_volumes.end()) {
    // Out-of-range writes are clamped, not refused: with raw limits 0 to 100, 150 is stored as
    // 100.
    v->second.value = std::clamp(value, v->second.raw.min, v->second.raw.max);
    return 0;
  }
  if (auto s = m_switches.find(control); s != m_switches.end()) {
    s->second = value != 0 ? 1 : 0;
    return 0;
  }
  return kNoSuchControl;
}

int InMemoryMixer::ReadRawRange(MixerControl control, MixerRange* range) {
  if (m_failing) return kGone;
  auto v = Volumes().find(control);
  if (v == Volumes().end()) return kNoSuchControl;
  *range = v->second.raw;
  return 0;
}

int InMemoryMixer::ReadDbRange(MixerControl control, MixerRange* range) {
  if (m_failing) return kGone;
  auto v = Volumes().find(control);
  if (v == Volumes().end()) return kNoSuchControl;
  *range = v->second.db;
  return 0;
}

int InMemoryMixer::ReadDb(MixerControl control, long* value) {
  if (m_failing) return kGone;
  auto v = Volumes().find(control);
  if (v == Volumes().end()) return kNoSuchControl;
  // Maps raw to decibel linearly in integers, multiplying before dividing to keep precision: raw
  // 25 of 0 to 50 over -5000 to 0 gives -5000 + 25 * 5000 / 50 = -2500. Equal raw limits would
  // divide by zero, so they give the minimum.
  const Volume& vol = v->second;
  *value = vol.raw.max == vol.raw.min
               ? vol.db.min
               : vol.db.min + (vol.value - vol.raw.min) * (vol.db.max - vol.db.min) / (vol.raw.max - vol.raw.min);
  return 0;
}

}  // namespace corvane::peers
