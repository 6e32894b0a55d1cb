/*
 * Converts sizes between 96 DPI and the window's DPI in 64-bit arithmetic, with the rectangle,
 * size and point forms passing each member through the integer form.
 */
#include "platform/ui/CDPI.h"

#include <algorithm>
#include <cstdint>

int CDPI::SetScale(UINT dpi) {
  // The cap is applied while dpi is still unsigned, so a huge value gives 480 instead of turning
  // negative in the cast.
  m_dpi = std::clamp(static_cast<int>(std::min<UINT>(dpi, kMaxDpi)), kMinDpi, kMaxDpi);
  return m_dpi;
}

int CDPI::Scale(int value) const {
  if (m_dpi == kDefaultDpi) return value;
  // Round half away from zero so -1 and 1 scale alike.
  const std::int64_t scaled = static_cast<std::int64_t>(value) * m_dpi;
  const std::int64_t half = kDefaultDpi / 2;
  // At 144 DPI, 5 gives (720 + 48) / 96 = 8 and -5 gives -8.
  return static_cast<int>(scaled >= 0 ? (scaled + half) / kDefaultDpi : (scaled - half) / kDefaultDpi);
}

int CDPI::ScaleBack(int value) const {
  const std::int64_t scaled = static_cast<std::int64_t>(value) * kDefaultDpi;
  return static_cast<int>(scaled / m_dpi);
}

RECT CDPI::Scale(RECT rc) const { return RECT{Scale(rc.left), Scale(rc.top), Scale(rc.right), Scale(rc.bottom)}; }
SIZE CDPI::Scale(SIZE size) const { return SIZE{Scale(size.cx), Scale(size.cy)}; }
POINT CDPI::Scale(POINT pt) const { return POINT{Scale(pt.x), Scale(pt.y)}; }
void CDPI::Scale(RECT* rc) const {
  if (rc) *rc = Scale(*rc);
}
void CDPI::Scale(SIZE* size) const {
  if (size) *size = Scale(*size);
}
