// The keyboard's own light effects, their set-ups and the key-reactive lighting. The effects and
// set-ups run on the light thread (or the UI thread while none runs); key events come from the
// sync thread into a queue the light thread takes at the start of every pass, so the effect
// state has one owner.

#include "device/CLumoraKeyboardDevice.h"

#include "device/LightTables.h"
#include "editors/CLightControlUI.h"

#include <algorithm>

namespace {

// Exclusive upper bound for the wheel phases. The effects that step along the colour wheel wrap at
// 192, and RandomBelow(kHueWheel) draws hues 0 to 191.
constexpr std::uint8_t kHueWheel = kColourWheelPeriod;  // 192
constexpr std::uint8_t kRampSize = static_cast<std::uint8_t>(kBrightnessRampSize);  // 96
constexpr std::size_t kGridCells = kGridColumns;
// Row 6 is bit 0x40 of a plane byte. The edge and centre ripples compare against that literal, so
// the two must change together.
constexpr std::uint8_t kRippleRowBelow = 6;
constexpr std::uint8_t kScanFall = 5;
constexpr std::uint8_t kScanHueRise = 3;
constexpr std::uint8_t kSweepLevel = 254;
constexpr std::uint8_t kGlowRise = 15;
constexpr std::uint8_t kGlowFall = 5;
constexpr int kCentreColumn = 9;
constexpr int kEdgeFirstColumn = 1;
constexpr int kEdgeLastColumn = 22;
constexpr std::uint8_t kPatternPhaseKey = 52;
constexpr std::uint8_t kPatternWaitLed = 72;
constexpr std::uint8_t kPatternEndLed = 124;
constexpr std::uint8_t kPatternPairSteps = 31;
constexpr int kSparksPerStep = 6;
// These values are also stored as key states: StartKeyGlow writes the action straight into
// keyStates, where the effects test for 1 (held) and 2 (released). 0 means untouched since the
// last reset.
constexpr std::uint8_t kKeyDown = 1;
constexpr std::uint8_t kKeyUp = 2;

// An offset in columns and rows from a pressed key, the level a press adds to that cell, and the
// level its release takes away at once.
struct Neighbour {
  int dc;
  int dr;
  std::uint8_t bonus;
  std::uint8_t fall;
};
// Each offset has its opposite in the table, and IsNeighbourHeld relies on that. The four direct
// neighbours gain 150 but lose only 15 on release, so they stay lit for a later fade; the
// diagonals lose the whole 90 they gained.
constexpr Neighbour kNeighbours[] = {
    {0, -1, 150, 15}, {0, 1, 150, 15},  {0, -2, 90, 90},  {0, 2, 90, 90},   {-1, 0, 150, 15}, {-1, -1, 90, 90},
    {-1, 1, 90, 90},  {1, 0, 150, 15},  {1, -1, 90, 90},  {1, 1, 90, 90},   {-2, 0, 60, 90},  {2, 0, 60, 90},
};

bool InGrid(int c, int r) { return c >= 0 && c < static_cast<int>(kGridColumns) && r >= 0 && r < static_cast<int>(kGridRows); }

// A cell outside the grid gives the no-LED value, so callers may add neighbour offsets to an edge
// key and just test the result with IsLed.
std::uint8_t GridLed(int c, int r) {
  return InGrid(c, r) ? KeyboardGrid[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)] : kNoKeyboardLed;
}

bool IsLed(std::uint8_t led) { return led < kKeyboardKeyCount; }

// The first cell, column by column and row by row, that holds the LED.
bool FindCell(int led, int* column, int* row) {
  for (int c = 0; c < static_cast<int>(kGridColumns); ++c)
    for (int r = 0; r < static_cast<int>(kGridRows); ++r)
      if (GridLed(c, r) == led) {
        *column = c;
        *row = r;
        return true;
      }
  // The outputs are left as they were, so a caller must test the result before using them.
  return false;
}

}  // namespace

// Gives 0 to bound - 1, or 0 without a random source or with a bound of 0 or less. The remainder
// is taken before the sign is turned: -7 with bound 5 gives -2, then 2. Negating the value first
// would overflow for the smallest int.
int CLumoraKeyboardDevice::RandomBelow(int bound) {
  const int value = random ? random() : 0;
  return bound <= 0 ? 0 : (value < 0 ? -(value % bound) : value % bound);
}

// The top byte is left at 0 because SetLed puts the level there. The LED number indexes hues
// unchecked, so callers pass only numbers below kKeyboardKeyCount.
std::uint32_t CLumoraKeyboardDevice::LedColour(int led, const LightSetting& s) const {
  if (s.multiColor) {
    const WheelColour& c = ColourWheel[hues[static_cast<std::size_t>(led)]];
    return LedColor{c.red, c.green, c.blue, 0}.Packed();
  }
  return LedColor{s.red, s.green, s.blue, 0}.Packed();
}

void CLumoraKeyboardDevice::SetLed(int led, std::uint32_t colour, std::uint8_t alpha) {
  if (led < 0 || led >= static_cast<int>(kKeyboardKeyCount)) return;
  // The alpha replaces whatever the colour carried in its top byte, so packed colours with a level
  // of their own, such as the custom ones, can be passed as they are.
  ledFrame.Set(led, (colour & 0x00FFFFFFu) | (std::uint32_t{alpha} << 24));
}

void CLumoraKeyboardDevice::FadeAndShow(int led, const LightSetting& s) {
  if (!IsLed(static_cast<std::uint8_t>(led))) return;
  // The fade comes before the output, so the frame shows the level as it stands after this pass's
  // fade. Effects set levels first and call this last.
  FadeKeyLevel(static_cast<std::uint8_t>(led), s.mode);
  SetLed(led, LedColour(led, s), ScaleLevel(BrightnessAlpha(s.brightness), levels[static_cast<std::size_t>(led)]));
}

void CLumoraKeyboardDevice::SetPlaneBit(std::size_t column, int row) {
  if (column >= kGridCells) return;
  // The row is set in all four planes because SpreadRipple moves each plane in a different pair of
  // directions; a bit set in one plane alone would grow into one quarter of the ring. Column 9,
  // row 6 becomes 0x40 in plane byte 9 of each.
  for (auto& plane : ripplePlanes) plane[column] = static_cast<std::uint8_t>(plane[column] | (1u << row));
}

std::uint8_t CLumoraKeyboardDevice::PlaneBits(std::size_t column) const {
  return static_cast<std::uint8_t>(ripplePlanes[0][column] | ripplePlanes[1][column] | ripplePlanes[2][column] |
                                   ripplePlanes[3][column]);
}

// The reset has to come first: the set-ups write seeds, levels and hues into the same arrays it
// clears.
void CLumoraKeyboardDevice::ResetLightLevels() {
  ResetRippleState();
  SetUpMode(lightRecord.Byte(light_record::kMode));
}

void CLumoraKeyboardDevice::SetUpMode(std::uint8_t mode) {
  switch (mode) {
    case 5: SeedRippleCentre(); break;
    case 11: InitGridLevels(); break;
    case 15: SeedRippleLeft(); break;
    case 16: InitColumnPhases(); break;
    default: InitHueOffsets(); break;  // 4, 8 and every mode without its own set-up
  }
}

// Leaves twinklePhases alone: InitColumnPhases writes new ones for mode 16, and EffectTwinkleSlow
// restarts any phase that lies past its curve.
void CLumoraKeyboardDevice::ResetRippleState() {
  stepCounter = 0;
  patternPhase = 0;
  levels.fill(0);
  hues.fill(0);
  for (auto& plane : ripplePlanes) plane.fill(0);
  // A key held across the change may be released where no up reaches the effect (another mode,
  // an unplugged keyboard): kept as held, it would light at full level for good later.
  keyStates.fill(0);
  keyPressed.fill(0);
}

// Spreads the starting hues so that LEDs with successive numbers differ clearly: 33, 66, 99, 132,
// 165, then 198 - 192 = 6. The test is strict, so the values run from 1 to 192, and
// EffectSpectrumPerKey takes 192 back to 0 on its first step.
void CLumoraKeyboardDevice::InitHueOffsets() {
  unsigned h = 0;
  for (std::size_t i = 0; i < kKeyboardKeyCount; ++i) {
    h += 33;
    if (h > kHueWheel) h -= kHueWheel;
    hues[i] = static_cast<std::uint8_t>(h);
  }
}

// Gives each LED a starting phase, 35 lower per slot down the column and 8 lower per column, so
// that the pulses run out of step. In column 0 the phases start 157, 122, 87, and so on. The hue
// follows the column, 7 per step.
void CLumoraKeyboardDevice::InitColumnPhases() {
  for (std::size_t c = 0; c < kGridColumns; ++c) {
    unsigned v = kHueWheel - 8 * c;
    for (std::size_t k = 0; k < kColumnSlots; ++k) {
      v = (v - 35u) & 0xFFu;
      // The mask wraps a negative phase at 256, not at the wheel's 192, so the surplus is taken
      // off here: 17 - 35 becomes 238, then 175. The result is at most 192.
      if (v >= kHueWheel) v -= 63;
      const std::uint8_t led = ColumnLeds[c][k];
      if (!IsLed(led)) continue;
      twinklePhases[led] = static_cast<std::uint8_t>(v);
      hues[led] = static_cast<std::uint8_t>(7 * c);
    }
  }
}

void CLumoraKeyboardDevice::InitGridLevels() {
  for (std::size_t c = 0; c < kGridColumns; ++c)
    for (std::size_t k = 0; k < kColumnSlots; ++k) {
      const std::uint8_t led = ColumnLeds[c][k];
      // The level table holds six entries per column: slot 2 of column 3 reads entry 20. An LED
      // whose entry lies past the table's end keeps the 0 the reset gave it.
      const std::size_t at = 6 * c + k;
      if (!IsLed(led) || at >= GridLevels.size()) continue;
      levels[led] = GridLevels[at];
      hues[led] = static_cast<std::uint8_t>(7 * c);
    }
}

void CLumoraKeyboardDevice::SeedRippleLeft() { SetPlaneBit(kEdgeFirstColumn, 0); }

void CLumoraKeyboardDevice::SeedRippleCentre() { SetPlaneBit(kCentreColumn, kRippleRowBelow); }

// Raises the level of the LEDs under the ripple's cells but writes nothing to the frame; the
// caller's FadeAndShow loop does that afterwards. With multi-colour on, a cell gets a new random
// hue on each call that finds it lit.
void CLumoraKeyboardDevice::LightRippleCells() {
  const LightSetting s = GetLightState();
  for (std::size_t c = 0; c < kGridColumns; ++c) {
    const std::uint8_t bits = PlaneBits(c);
    for (std::size_t r = 0; r < kGridRows; ++r) {
      if (!(bits & (1u << r))) continue;
      const std::uint8_t led = KeyboardGrid[c][r];
      if (!IsLed(led)) continue;
      levels[led] = 255;
      if (s.multiColor) hues[led] = static_cast<std::uint8_t>(RandomBelow(kHueWheel));
    }
  }
}

// Moves the ripple one step outward. A bit in plane a goes up a row and also left a column, b up
// and right, c down and right, d down and left. A seed at column 9, row 3 becomes rows 2 and 4 of
// column 9 and row 3 of columns 8 and 10, with the seed cell itself cleared. Bits shifted past
// either end of the byte are gone, so a ripple dies out by itself.
void CLumoraKeyboardDevice::SpreadRipple() {
  auto& a = ripplePlanes[0];
  auto& b = ripplePlanes[1];
  auto& c = ripplePlanes[2];
  auto& d = ripplePlanes[3];
  const std::size_t last = kGridColumns - 1;
  // The planes are changed in place, so the loop must run upward: entry i needs the old value of i
  // + 1. The loop for b and c runs downward for the same reason. The other way round, a bit would
  // cross the whole grid in one call.
  for (std::size_t i = 0; i < last; ++i) {
    a[i] = static_cast<std::uint8_t>((a[i] >> 1) | a[i + 1]);
    d[i] = static_cast<std::uint8_t>((d[i] << 1) | d[i + 1]);
  }
  a[last] = static_cast<std::uint8_t>(a[last] >> 1);
  d[last] = static_cast<std::uint8_t>(d[last] << 1);
  for (std::size_t i = last; i >= 1; --i) {
    b[i] = static_cast<std::uint8_t>((b[i] >> 1) | b[i - 1]);
    c[i] = static_cast<std::uint8_t>((c[i] << 1) | c[i - 1]);
  }
  b[0] = static_cast<std::uint8_t>(b[0] >> 1);
  c[0] = static_cast<std::uint8_t>(c[0] << 1);
}

// The low byte of the usage is the device position and the high byte tells down from up: 0x504 is
// position 4 pressed, 0x604 the same position released. Other usages are ignored.
void CLumoraKeyboardDevice::OnEventUsage(std::uint16_t usage) {
  if (usage >= 0x500 && usage <= 0x5FF) OnDeviceKeyEvent(usage - 0x500, kKeyDown);
  else if (usage >= 0x600 && usage <= 0x6FF) OnDeviceKeyEvent(usage - 0x600, kKeyUp);
}

// Must name the same modes as the switch in OnKeyEffectEvent; a mode missing here has its presses
// dropped before they reach the effect.
bool CLumoraKeyboardDevice::IsKeyReactiveMode(std::uint8_t mode) { return mode >= 19 && mode <= 21; }

void CLumoraKeyboardDevice::OnDeviceKeyEvent(int position, int action) {
  if (action != kKeyDown && action != kKeyUp) return;
  // 255 stands for "no position" in the map: it names no key.
  if (position < 0 || position >= kNoLed) return;
  // A mode that does not react keeps nothing for later; what was held went with the mode change.
  if (!IsKeyReactiveMode(lightRecord.Byte(light_record::kMode))) return;
  int key = -1;
  {
    // Held only for the search. The block ends before keyEventLock is taken, because the two locks
    // must not be held together.
    CSingleLock lock(&positionMapLock, TRUE);
    // The map leads from key to position, so it is searched by value. If several keys share a
    // position, the lowest key number gets the event.
    for (int i = 0; i < static_cast<int>(kKeyboardKeyCount); ++i) {
      const auto entry = keyPositionMap.find(i);
      if (entry != keyPositionMap.end() && entry->second == position) {
        key = i;
        break;
      }
    }
  }
  if (key < 0) return;
  const auto k = static_cast<std::size_t>(key);
  CSingleLock lock(&keyEventLock, TRUE);
  // Tested before the queue's room, so that the up of a press nobody will see neither takes a slot
  // nor pushes out another press.
  if (action == kKeyUp && droppedPresses.test(k)) {
    droppedPresses.reset(k);  // the up of a press already dropped
    droppedKeyEvents.fetch_add(1);
    return;
  }
  if (keyEventCount >= keyEvents.size() && !DropOldestPress()) {
    // Only ups are queued, and each may end a press shown already: none may go.
    if (action == kKeyDown) {
      droppedPresses.set(k);
      droppedKeyEvents.fetch_add(1);
    } else {
      // One bit per key is enough, since a repeated up for the same key changes nothing. Losing
      // the up would leave the key lit as held.
      overflowReleases.set(k);
    }
    return;
  }
  if (action == kKeyDown) droppedPresses.reset(k);  // a new press, after any dropped to make room
  keyEvents[keyEventCount++] = {static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(action)};
}

// The caller holds keyEventLock. The press leaves together with its own up, and the other events
// keep their order: from down A, down B, up A only down B remains. Returns false, changing
// nothing, when only ups are queued.
bool CLumoraKeyboardDevice::DropOldestPress() {
  std::size_t down = 0;
  while (down < keyEventCount && keyEvents[down].action != kKeyDown) ++down;
  if (down == keyEventCount) return false;
  const std::uint8_t key = keyEvents[down].key;
  std::size_t up = down + 1;
  while (up < keyEventCount && !(keyEvents[up].key == key && keyEvents[up].action == kKeyUp)) ++up;
  if (up == keyEventCount) droppedPresses.set(key);  // its up is still to come
  std::size_t kept = 0;
  for (std::size_t i = 0; i < keyEventCount; ++i)
    if (i != down && i != up) keyEvents[kept++] = keyEvents[i];
  droppedKeyEvents.fetch_add(keyEventCount - kept);
  keyEventCount = kept;
  return true;
}

void CLumoraKeyboardDevice::ClearKeyEvents() {
  {
    CSingleLock lock(&keyEventLock, TRUE);
    keyEventCount = 0;
    overflowReleases.reset();
    // A mark left over from before would swallow the first up that arrives for that key
    // afterwards.
    droppedPresses.reset();
  }
  // The keys held before the keyboard went away never send their ups: the light thread forgets
  // them with the rest of the effect state.
  RequestLightLevelReset();
}

// May exceed the queue's size, because ups that overflowed into the bitset are counted too.
std::size_t CLumoraKeyboardDevice::PendingKeyEvents() {
  CSingleLock lock(&keyEventLock, TRUE);
  return keyEventCount + overflowReleases.count();
}

void CLumoraKeyboardDevice::TakeKeyEvents() {
  std::array<PendingKeyEvent, kKeyEventQueueSize> taken{};
  std::size_t count = 0;
  std::bitset<kKeyboardKeyCount> releases;
  {
    // The events are copied out and handled after the lock is released, so the sync thread is not
    // held up by the effects and no other lock is taken under this one. droppedPresses is left as
    // it is, because those ups are still to come.
    CSingleLock lock(&keyEventLock, TRUE);
    taken = keyEvents;
    count = keyEventCount;
    releases = overflowReleases;
    keyEventCount = 0;
    overflowReleases.reset();
  }
  // Presses the loop cannot show now are not kept for a later pass: a pass that stands still
  // (closed channel, synchronised lighting) or a mode that does not react drops them. Their ups
  // go with them, but an up that ends a press the effect holds is taken all the same: dropped,
  // it would leave the key lit once the loop shows the effect again.
  const std::uint8_t mode = lightRecord.Byte(light_record::kMode);
  const bool shows = IsKeyReactiveMode(mode) && commandChannel.IsOpen() && !commandChannel.syncLighting.load();
  // The splash marks the key pressed itself; the glow holds it by its state.
  auto held = [&](std::uint8_t key) {
    return key < kKeyboardKeyCount && (mode == 20 ? keyPressed[key] == 1 : keyStates[key] == 1);
  };
  auto take = [&](std::uint8_t key, int action) {
    if (shows || (action == kKeyUp && held(key))) OnKeyEffectEvent(key, action);
  };
  for (std::size_t i = 0; i < count; ++i) take(taken[i].key, taken[i].action);
  // These ups are later than anything in the queue: once one has overflowed, the queue is full of
  // ups and accepts nothing more until this call empties it. Taking them last keeps the order of
  // arrival.
  for (std::size_t key = 0; key < releases.size(); ++key)
    if (releases.test(key)) take(static_cast<std::uint8_t>(key), kKeyUp);
}

void CLumoraKeyboardDevice::OnKeyEffectEvent(std::uint8_t key, int action) {
  switch (lightRecord.Byte(light_record::kMode)) {
    case 19: SeedRippleAtKey(key, action); break;
    case 20: StartKeySplash(key, action); break;
    case 21: StartKeyGlow(key, action); break;
    default: break;
  }
}

// Only the press starts a ripple; the release has no effect. A key without a cell in the grid
// starts none.
void CLumoraKeyboardDevice::SeedRippleAtKey(int key, int action) {
  if (action != kKeyDown) return;
  int c = 0;
  int r = 0;
  if (FindCell(key, &c, &r)) SetPlaneBit(static_cast<std::size_t>(c), r);
}

// The release also sets the level to 255, so the afterglow starts from full brightness: at 5 per
// pass EffectKeyGlow needs 51 passes to reach dark.
void CLumoraKeyboardDevice::StartKeyGlow(int key, int action) {
  if (key < 0 || key >= static_cast<int>(kKeyboardKeyCount)) return;
  keyStates[static_cast<std::size_t>(key)] = static_cast<std::uint8_t>(action);
  levels[static_cast<std::size_t>(key)] = 255;
}

// A press lights the key fully and adds to the cells around it, capped at 255: two keys held
// beside the same cell give 150 + 150, stored as 255. keyPressed marks just the key itself, while
// keyStates is also 1 for the cells it lights.
void CLumoraKeyboardDevice::StartKeySplash(int key, int action) {
  int c = 0;
  int r = 0;
  if (key < 0 || key >= static_cast<int>(kKeyboardKeyCount) || !FindCell(key, &c, &r)) return;
  const auto k = static_cast<std::size_t>(key);
  if (action == kKeyDown) {
    keyStates[k] = 1;
    keyPressed[k] = 1;
    levels[k] = 255;
    for (const Neighbour& n : kNeighbours) {
      const std::uint8_t led = GridLed(c + n.dc, r + n.dr);
      if (!IsLed(led)) continue;
      levels[led] = static_cast<std::uint8_t>(std::min(levels[led] + n.bonus, 255));
      keyStates[led] = 1;
    }
    return;
  }
  if (action != kKeyUp) return;
  for (const Neighbour& n : kNeighbours) {
    const std::uint8_t led = GridLed(c + n.dc, r + n.dr);
    // A cell that another held key still reaches keeps its level and its held state; only the last
    // release near it lets it fall.
    if (!IsLed(led) || IsNeighbourHeld(c + n.dc, r + n.dr, key)) continue;
    levels[led] = static_cast<std::uint8_t>(std::max(levels[led] - n.fall, 0));
    keyStates[led] = 2;
  }
  // The released key may itself lie in another held key's splash, in which case it stays lit as
  // that key's neighbour.
  if (!IsNeighbourHeld(c, r, key)) keyStates[k] = 2;
  keyPressed[k] = 0;
}

// Tells whether a held key other than the given one lies on this cell or reaches it. Looking
// outward from the cell finds those keys because the offsets are symmetric. It reads keyPressed,
// since keyStates would also count cells that are merely lit.
bool CLumoraKeyboardDevice::IsNeighbourHeld(int column, int row, int key) {
  auto held = [key, this](int c, int r) {
    const std::uint8_t led = GridLed(c, r);
    return IsLed(led) && led != key && keyPressed[led] == 1;
  };
  if (held(column, row)) return true;
  for (const Neighbour& n : kNeighbours)
    if (held(column + n.dc, row + n.dr)) return true;
  return false;
}

// Held LEDs climb by 15 per pass, released ones fall by 5, and untouched ones keep their level.
// From 150 a held LED reaches 255 in seven passes. The levels are changed here, without
// FadeKeyLevel.
void CLumoraKeyboardDevice::EffectKeyGlow() {
  const LightSetting s = GetLightState();
  for (std::size_t i = 0; i < kKeyboardKeyCount; ++i) {
    if (keyStates[i] == 1) levels[i] = static_cast<std::uint8_t>(std::min(levels[i] + kGlowRise, 255));
    else if (keyStates[i] == 2) levels[i] = static_cast<std::uint8_t>(std::max(levels[i] - kGlowFall, 0));
    SetLed(static_cast<int>(i), LedColour(static_cast<int>(i), s), ScaleLevel(BrightnessAlpha(s.brightness), levels[i]));
  }
}

// Draws a wave whose phase is the same down a column and 7 further on in the next, while the
// counter moves it by one each pass. Multi-colour runs the phase through the 192 hues at even
// brightness; otherwise the one colour stays and the phase picks its brightness from a ramp of 96.
void CLumoraKeyboardDevice::EffectWaveColumns() {
  const LightSetting s = GetLightState();
  const std::uint8_t alpha = BrightnessAlpha(s.brightness);
  const std::uint8_t limit = s.multiColor ? kHueWheel : kRampSize;
  stepCounter = StepWrapped(s.direction, limit, stepCounter, 1);
  unsigned p = (stepCounter + 1u) % limit;
  for (std::size_t c = 0; c < kGridColumns; ++c) {
    for (std::size_t r = 0; r < kGridRows; ++r) {
      const std::uint8_t led = KeyboardGrid[c][r];
      if (!IsLed(led)) continue;
      if (s.multiColor) SetLed(led, LedColor{ColourWheel[p].red, ColourWheel[p].green, ColourWheel[p].blue, 0}.Packed(), alpha);
      else SetLed(led, LedColour(led, s), ScaleLevel(alpha, BrightnessRamp[p]));
    }
    // Advances even when the column held no LED, so gaps in the grid do not bend the wave. With
    // limit 192, phase 191 is followed by 198 % 192 = 6.
    p = (p + 7) % limit;
  }
}

// The same wave as EffectWaveColumns with the loops swapped: a row shares one phase and the next
// row is 7 further on.
void CLumoraKeyboardDevice::EffectWaveRows() {
  const LightSetting s = GetLightState();
  const std::uint8_t alpha = BrightnessAlpha(s.brightness);
  const std::uint8_t limit = s.multiColor ? kHueWheel : kRampSize;
  stepCounter = StepWrapped(s.direction, limit, stepCounter, 1);
  unsigned p = (stepCounter + 1u) % limit;
  for (std::size_t r = 0; r < kGridRows; ++r) {
    for (std::size_t c = 0; c < kGridColumns; ++c) {
      const std::uint8_t led = KeyboardGrid[c][r];
      if (!IsLed(led)) continue;
      if (s.multiColor) SetLed(led, LedColor{ColourWheel[p].red, ColourWheel[p].green, ColourWheel[p].blue, 0}.Packed(), alpha);
      else SetLed(led, LedColour(led, s), ScaleLevel(alpha, BrightnessRamp[p]));
    }
    p = (p + 7) % limit;
  }
}

void CLumoraKeyboardDevice::EffectWaveColumnsSmooth() {
  const LightSetting s = GetLightState();
  const std::uint8_t alpha = BrightnessAlpha(s.brightness);
  const std::uint8_t limit = s.multiColor ? kHueWheel : kRampSize;
  stepCounter = StepWrapped(s.direction, limit, stepCounter, 1);
  unsigned p = stepCounter % limit;
  // A smaller step than the 7 of EffectWaveColumns makes neighbouring columns differ less. In one
  // colour the phase stays below 96, so only that much of PulseCurve is read.
  const unsigned step = s.multiColor ? 2 : 1;
  for (std::size_t c = 0; c < kGridColumns; ++c) {
    for (std::size_t r = 0; r < kGridRows; ++r) {
      const std::uint8_t led = KeyboardGrid[c][r];
      if (!IsLed(led)) continue;
      if (s.multiColor) SetLed(led, LedColor{ColourWheel[p].red, ColourWheel[p].green, ColourWheel[p].blue, 0}.Packed(), alpha);
      else SetLed(led, LedColour(led, s), ScaleLevel(alpha, PulseCurve[p]));
    }
    p = (p + step) % limit;
  }
}

void CLumoraKeyboardDevice::EffectWaveOrdered() {
  const LightSetting s = GetLightState();
  const std::uint8_t alpha = BrightnessAlpha(s.brightness);
  const std::uint8_t limit = s.multiColor ? kHueWheel : kRampSize;
  stepCounter = StepWrapped(s.direction, limit, stepCounter, 1);
  unsigned p = stepCounter % limit;
  for (const std::uint8_t led : KeyboardLedOrder) {
    if (!IsLed(led)) continue;
    if (s.multiColor) SetLed(led, LedColor{ColourWheel[p].red, ColourWheel[p].green, ColourWheel[p].blue, 0}.Packed(), alpha);
    else SetLed(led, LedColour(led, s), ScaleLevel(alpha, BrightnessRamp[p]));
    // Not reached for an entry without an LED, so here such entries do not advance the phase,
    // unlike the gaps in the column and row waves.
    p = (p + 5) % limit;
  }
}

void CLumoraKeyboardDevice::EffectSpectrumPerKey() {
  const LightSetting s = GetLightState();
  const std::uint8_t alpha = BrightnessAlpha(s.brightness);
  for (std::size_t i = 0; i < kKeyboardKeyCount; ++i) {
    const unsigned next = hues[i] + 1u;
    // All LEDs advance together, so the spacing given by the set-up is kept. The wheel is used
    // whether or not multi-colour is set.
    hues[i] = static_cast<std::uint8_t>(next >= kHueWheel ? 0 : next);
    const WheelColour& c = ColourWheel[hues[i]];
    SetLed(static_cast<int>(i), LedColor{c.red, c.green, c.blue, 0}.Packed(), alpha);
  }
}

// A filter, not a translation: an LED found in the order list comes back unchanged, any other as
// the no-LED value.
std::uint8_t CLumoraKeyboardDevice::MapOrderToLed(std::uint8_t led) {
  for (const std::uint8_t v : KeyboardLedOrder)
    if (v == led) return led;
  return kNoKeyboardLed;
}

void CLumoraKeyboardDevice::EffectRings() {
  const LightSetting s = GetLightState();
  const std::uint8_t alpha = BrightnessAlpha(s.brightness);
  stepCounter = StepWrapped(s.direction, kHueWheel, stepCounter, 1);
  unsigned p = stepCounter;
  for (const auto& ring : RingGroups) {
    // The phase moves before its first use, so the first ring shows the counter plus 7, and the
    // LEDs of one ring share a colour.
    p = (p + 7) % kHueWheel;
    const WheelColour& c = ColourWheel[p];
    for (const std::uint8_t v : ring) {
      const std::uint8_t led = MapOrderToLed(v);
      if (IsLed(led)) SetLed(led, LedColor{c.red, c.green, c.blue, 0}.Packed(), alpha);
    }
  }
}

void CLumoraKeyboardDevice::EffectTwinkleSlow() {
  const LightSetting s = GetLightState();
  const std::uint8_t alpha = BrightnessAlpha(s.brightness);
  for (const std::uint8_t led : KeyboardLedOrder) {
    if (!IsLed(led)) continue;
    // A phase at or past the curve's end (a set-up may leave one there) starts it again.
    const unsigned next = twinklePhases[led] + 1u;
    if (next >= kPulseCurveSize) {
      twinklePhases[led] = 0;
      // A new hue is drawn only when the curve starts over, so an LED keeps one colour through a
      // whole pulse.
      hues[led] = static_cast<std::uint8_t>(RandomBelow(kHueWheel));
    } else {
      twinklePhases[led] = static_cast<std::uint8_t>(next);
    }
    SetLed(led, LedColour(led, s), ScaleLevel(alpha, PulseCurve[twinklePhases[led]]));
  }
}

void CLumoraKeyboardDevice::EffectTwinkleFast() {
  const LightSetting s = GetLightState();
  const std::uint8_t alpha = BrightnessAlpha(s.brightness);
  for (const std::uint8_t led : KeyboardLedOrder) {
    if (!IsLed(led)) continue;
    // Here levels holds a position on the pulse curve, not a brightness. It moves two steps per
    // pass, and a value past the end, such as a 255 from another effect, starts the curve again.
    const unsigned next = levels[led] + 2u;
    if (next >= kPulseCurveSize) {
      levels[led] = 0;
      hues[led] = static_cast<std::uint8_t>(RandomBelow(kHueWheel));
    } else {
      levels[led] = static_cast<std::uint8_t>(next);
    }
    SetLed(led, LedColour(led, s), ScaleLevel(alpha, PulseCurve[levels[led]]));
  }
}

void CLumoraKeyboardDevice::EffectRandomSparks() {
  const LightSetting s = GetLightState();
  for (int i = 0; i < kSparksPerStep; ++i) {
    // Two lookups: the random number picks an entry of SparkPicks, and that entry is an index into
    // KeyboardLedOrder. The same LED may be picked twice in a pass, so fewer than six may light.
    const std::uint8_t led = KeyboardLedOrder[SparkPicks[static_cast<std::size_t>(RandomBelow(kSparkPickCount))]];
    if (!IsLed(led)) continue;
    hues[led] = static_cast<std::uint8_t>(RandomBelow(kHueWheel));
    levels[led] = 255;
  }
  for (std::size_t i = 0; i < kKeyboardKeyCount; ++i) FadeAndShow(static_cast<int>(i), s);
}

// The counter is a place between LEDs, from 0 to kKeyboardKeyCount inclusive. Forward lights the
// LED after it, backward the one before it, so turning round midway starts with the LED lit last.
// At either end one pass only resets the counter and lights nothing new.
void CLumoraKeyboardDevice::EffectSweep() {
  const LightSetting s = GetLightState();
  // Another mode may have left the counter past the order.
  unsigned n = std::min<unsigned>(stepCounter, kKeyboardKeyCount);
  if (s.direction) {
    if (n < kKeyboardKeyCount) {
      const std::uint8_t led = SweepOrder[n];
      if (IsLed(led)) levels[led] = kSweepLevel;
      ++n;
    } else {
      n = 0;
    }
  } else if (n > 0) {
    const std::uint8_t led = SweepOrder[n - 1];
    if (IsLed(led)) levels[led] = kSweepLevel;
    --n;
  } else {
    n = kKeyboardKeyCount;
  }
  stepCounter = static_cast<std::uint8_t>(n);
  for (const std::uint8_t led : KeyboardLedOrder) FadeAndShow(led, s);
}

void CLumoraKeyboardDevice::EffectScanBars() {
  const LightSetting s = GetLightState();
  const std::uint8_t alpha = BrightnessAlpha(s.brightness);
  stepCounter = StepWrapped(s.direction, kScanBarSteps, stepCounter, 1);
  for (const std::uint8_t led : ScanBars[stepCounter]) {
    if (!IsLed(led)) continue;
    levels[led] = 255;
    hues[led] = 0;
  }
  // The LEDs just lit are aged in the same pass, so they first show level 250 and hue 3. A level
  // is dark after 51 passes. In multi-colour the level is not shown: the hue climbs by 3 to 255
  // and stays there until the bar returns.
  for (std::size_t i = 0; i < kKeyboardKeyCount; ++i) {
    if (levels[i] > 0) levels[i] = static_cast<std::uint8_t>(std::max(levels[i] - kScanFall, 0));
    if (hues[i] < 255) hues[i] = static_cast<std::uint8_t>(std::min(hues[i] + kScanHueRise, 255));
    if (s.multiColor) {
      const WheelColour& c = ColourWheel[hues[i]];
      SetLed(static_cast<int>(i), LedColor{c.red, c.green, c.blue, 0}.Packed(), alpha);
    } else {
      SetLed(static_cast<int>(i), LedColour(static_cast<int>(i), s), ScaleLevel(alpha, levels[i]));
    }
  }
}

void CLumoraKeyboardDevice::EffectCustomColors() {
  const std::uint8_t alpha = BrightnessAlpha(GetLightState().brightness);
  for (std::size_t i = 0; i < kKeyboardKeyCount; ++i) SetLed(static_cast<int>(i), customColours[i].load(), alpha);
}

void CLumoraKeyboardDevice::EffectRipple() {
  const LightSetting s = GetLightState();
  // Cells are lit before the ripple moves; otherwise the seed cell would never show, since the
  // spread clears it.
  LightRippleCells();
  SpreadRipple();
  for (std::size_t i = 0; i < kKeyboardKeyCount; ++i) FadeAndShow(static_cast<int>(i), s);
}

void CLumoraKeyboardDevice::EffectEdgeRipple() {
  const LightSetting s = GetLightState();
  // Makes the wave bounce between the edges. Equality matters: it holds when the last of the wave
  // is leaving the column. A seed at column 1, row 0 leaves only row 6 set in column 22 after 27
  // spreads (21 columns and 6 rows), and the new seed there sends the wave back.
  if (PlaneBits(kEdgeFirstColumn) == 0x01) SetPlaneBit(kEdgeFirstColumn, 0);
  if (PlaneBits(kEdgeLastColumn) == 0x40) SetPlaneBit(kEdgeLastColumn, kRippleRowBelow);
  LightRippleCells();
  SpreadRipple();
  for (const std::uint8_t led : KeyboardLedOrder) FadeAndShow(led, s);
}

void CLumoraKeyboardDevice::EffectCentreRipple() {
  const LightSetting s = GetLightState();
  // The wave bounces up and down the centre column: six spreads after a seed in row 6 only row 0
  // is left there, which is seeded in turn, and the reverse.
  const std::uint8_t v = PlaneBits(kCentreColumn);
  if (v == 0x01) SetPlaneBit(kCentreColumn, 0);
  else if (v == 0x40) SetPlaneBit(kCentreColumn, kRippleRowBelow);
  // patternPhase serves as a divider here: after a reset the ripple first moves on the third pass,
  // then on every second one, while the fade runs on every pass.
  if (patternPhase >= 2) {
    patternPhase = 0;
    LightRippleCells();
    SpreadRipple();
  }
  ++patternPhase;
  for (std::size_t i = 0; i < kKeyboardKeyCount; ++i) FadeAndShow(static_cast<int>(i), s);
}

// Plays a sequence, with patternPhase as its stage and stepCounter as the place within it: the
// step table, 31 passes of pairs, a wait until one LED is dark, a ripple from one key, then a wait
// until another LED has lit and gone dark. The waits end only because FadeAndShow lowers the
// levels on every pass.
void CLumoraKeyboardDevice::EffectRandomPattern() {
  const LightSetting s = GetLightState();
  auto light = [this, &s](std::uint8_t led) {
    if (!IsLed(led)) return;
    levels[led] = 255;
    if (s.multiColor) hues[led] = static_cast<std::uint8_t>(RandomBelow(kHueWheel));
  };
  unsigned n = stepCounter;
  switch (patternPhase) {
    case 0:
      if (n >= kPatternStepCount) n = 0;  // a counter another mode left behind
      for (const std::uint8_t led : PatternSteps[n]) light(led);
      if (++n >= kPatternStepCount) {
        n = 0;
        patternPhase = 1;
      }
      break;
    case 1:
      if (n < kPatternPairSteps) {
        for (const std::uint8_t led : PatternPairs[n % kPatternPairCount]) light(led);
        ++n;
      } else if (levels[kPatternWaitLed] == 0) {
        patternPhase = 2;
        n = 0;
      }
      break;
    case 2:
      SeedRippleAtKey(kPatternPhaseKey, kKeyDown);
      patternPhase = 3;
      break;
    case 3:
      LightRippleCells();
      SpreadRipple();
      if (levels[kPatternEndLed] != 0) patternPhase = 4;
      break;
    default:
      if (levels[kPatternEndLed] == 0) {
        patternPhase = 0;
        n = 0;
      }
      break;
  }
  stepCounter = static_cast<std::uint8_t>(n);
  for (std::size_t i = 0; i < kKeyboardKeyCount; ++i) FadeAndShow(static_cast<int>(i), s);
}

// Only the selection changes, in the editor if there is one and in the profile; the colours
// themselves are brought in by LoadCustomColorGroup.
void CLumoraKeyboardDevice::SelectCustomColorGroup(int group) {
  if (lightControl) lightControl->SelectCustomMode(group);
  profileData.SetCustomLightGroupIndex(group);
}

void CLumoraKeyboardDevice::LoadCustomColorGroup() {
  const int group = profileData.GetCustomLightGroupIndex();
  const std::vector<LedColor> colours =
      profileData.GetCustomLightColors(group, static_cast<std::size_t>(std::max(ledCount, 0)));
  // Into the frame the light threads hold, entry by entry: the frame itself is never replaced.
  const std::size_t count = std::min(customColours.size(), colours.size());
  // Both copies are written: customColours feeds the light thread's next pass, ledFrame shows the
  // colours at once. Entries past the group's list keep what they had.
  for (std::size_t i = 0; i < count; ++i) {
    customColours[i].store(colours[i].Packed());
    ledFrame.Set(static_cast<int>(i), colours[i].Packed());
  }
  if (!lightControl) return;
  lightControl->SelectCustomMode(group);
  // A group the editor has no row for shows none: an edit must never be saved into the group
  // the editor happened to show before.
  if (lightControl->GetCustomModeIndex() != group) lightControl->SelectCustomMode(-1);
}

void CLumoraKeyboardDevice::SaveCustomColours() {
  const int group = lightControl ? lightControl->GetCustomModeIndex() : -1;
  // Without an editor, or with no group selected in it, nothing is written, so the painted colours
  // last only in memory.
  if (group < 0) return;
  const std::size_t count =
      std::min({customColours.size(), static_cast<std::size_t>(std::max(ledCount, 0)),
                static_cast<std::size_t>(std::max(ledFrame.Size(), 0))});
  std::vector<LedColor> colours(count);
  for (std::size_t i = 0; i < count; ++i) {
    // The colours as set here, the level the frame shows.
    const std::uint32_t alpha = ledFrame.Get(static_cast<int>(i)) & 0xFF000000u;
    colours[i] = LedColor::FromPacked((customColours[i].load() & 0x00FFFFFFu) | alpha);
  }
  profileData.SetCustomLightColors(std::move(colours), group);
  SaveProfile();
}

// A nonzero flag fills with the current light colour, zero with black. The level of each LED is
// kept, so the fill does not change the brightness.
void CLumoraKeyboardDevice::FillFrameColor(std::uint8_t flag) {
  const LightSetting s = GetLightState();
  const std::uint32_t colour = flag ? LedColor{s.red, s.green, s.blue, 0}.Packed() : 0;
  for (std::size_t i = 0; i < customColours.size(); ++i) {
    // The load and the store are separate steps, so this holds only while a single thread writes
    // these entries.
    customColours[i].store((customColours[i].load() & 0xFF000000u) | colour);
    SetLed(static_cast<int>(i), colour, static_cast<std::uint8_t>(ledFrame.Get(static_cast<int>(i)) >> 24));
  }
  SaveCustomColours();
}

void CLumoraKeyboardDevice::PaintCustomKey(int index) {
  const LightSetting s = GetLightState();
  // Painting counts only in mode 8, the one that shows these colours. The index is checked against
  // both arrays because the frame's size is set apart from the fixed colour array.
  if (s.mode != 8 || index < 0 || index >= ledFrame.Size() || static_cast<std::size_t>(index) >= customColours.size()) return;
  const std::uint32_t colour = LedColor{s.red, s.green, s.blue, 0}.Packed();
  auto& entry = customColours[static_cast<std::size_t>(index)];
  entry.store((entry.load() & 0xFF000000u) | colour);
  SetLed(index, colour, static_cast<std::uint8_t>(ledFrame.Get(index) >> 24));
  SaveCustomColours();
}
