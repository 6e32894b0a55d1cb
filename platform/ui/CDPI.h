#pragma once
// The DPI of one window: skin sizes are written for 96 DPI and scaled by DPI / 96 on use.

#include "platform/ui/UIDefs.h"

class CDPI {
public:
  static constexpr int kDefaultDpi = 96;
  static constexpr int kMinDpi = 48;
  static constexpr int kMaxDpi = 480;

  int GetDPI() const { return m_dpi; }
  // Out-of-range values are clamped; returns the DPI in effect.
  int SetScale(UINT dpi);
  // Percent of 96 DPI: 100, 150, ...
  int GetScale() const { return m_dpi * 100 / kDefaultDpi; }

  int Scale(int value) const;
  RECT Scale(RECT rc) const;
  SIZE Scale(SIZE size) const;
  POINT Scale(POINT pt) const;
  void Scale(RECT* rc) const;
  void Scale(SIZE* size) const;
  int ScaleBack(int value) const;

private:
  int m_dpi = kDefaultDpi;
};
