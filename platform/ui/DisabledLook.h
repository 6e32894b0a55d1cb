#pragma once
// How a disabled control is drawn when its skin gives it no disabled picture or colour: its
// own look, faded toward what lies beneath it. UI thread.

#include "platform/ui/CDuiString.h"
#include "platform/ui/UIDefs.h"
#include "platform/ui/render/ImageDescription.h"

namespace corvane::ui {

// The share of a control's own look (of 255) that a disabled one keeps.
inline constexpr int kDisabledFade = 96;

// A fill colour faded; a colour without alpha stays invisible.
DWORD DimmedColor(DWORD argb);
// A text colour faded; text without alpha counts as opaque, as the render engine draws it.
DWORD DimmedTextColor(DWORD argb);
// Draws an image description faded over rcItem within rcPaint; false when nothing was drawn.
bool DrawDimmedImage(HDC hDC, const RECT& rcItem, const RECT& rcPaint, const CDuiString& image);
// The same for a description already parsed.
bool DrawDimmedImage(HDC hDC, const RECT& rcItem, const RECT& rcPaint, render::TDrawInfo info);

}  // namespace corvane::ui
