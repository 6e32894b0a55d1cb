#include "platform/peers/AudioMixer.h"

#include <algorithm>

namespace corvane::peers {

bool InMemoryMixer::Find(std::uint16_t vendorId, std::uint16_t productId) {
  if (!m_cards) return true;
  m_card = SoundCardInfo{};
  const std::optional<int> index = MatchUsbCard(*m_cards, vendorId, productId);
  if (!index) return false;
  for (const SoundCardInfo& card : *m_cards) {
    if (card.index == *index) m_card = card;
  }
  return true;
}

bool InMemoryMixer::Present() {
  if (!m_cards) return true;
  return std::any_of(m_cards->begin(), m_cards->end(), [&](const SoundCardInfo& card) {
    return m_card.index >= 0 && card.index == m_card.index && card.components == m_card.components;
  });
}

std::optional<long> InMemoryMixer::Get(MixerControl control) {
  if (m_failing || !Present()) return std::nullopt;
  if (auto v = m_volumes.find(control); v != m_volumes.end()) return v->second.value;
  if (auto s = m_switches.find(control); s != m_switches.end()) return s->second;
  return std::nullopt;
}

bool InMemoryMixer::Set(MixerControl control, long value) {
  if (m_failing || !Present()) return false;
  if (auto v = m_volumes.find(control); v != m_volumes.end()) {
    v->second.value = std::clamp(value, v->second.raw.min, v->second.raw.max);
    return true;
  }
  if (auto s = m_switches.find(control); s != m_switches.end()) {
    s->second = value != 0 ? 1 : 0;
    return true;
  }
  return false;
}

std::optional<MixerRange> InMemoryMixer::RawRange(MixerControl control) {
  auto v = m_volumes.find(control);
  if (m_failing || !Present() || v == m_volumes.end()) return std::nullopt;
  return v->second.raw;
}

std::optional<MixerRange> InMemoryMixer::DbRange(MixerControl control) {
  auto v = m_volumes.find(control);
  if (m_failing || !Present() || v == m_volumes.end()) return std::nullopt;
  return v->second.db;
}

std::optional<long> InMemoryMixer::GetDb(MixerControl control) {
  auto v = m_volumes.find(control);
  if (m_failing || !Present() || v == m_volumes.end()) return std::nullopt;
  const Volume& vol = v->second;
  if (vol.raw.max == vol.raw.min) return vol.db.min;
  return vol.db.min + (vol.value - vol.raw.min) * (vol.db.max - vol.db.min) / (vol.raw.max - vol.raw.min);
}

}  // namespace corvane::peers
