/*
 * Fades colours and images by scaling their alpha or fade by kDisabledFade out of 255, leaving the
 * colour channels alone.
 */
#include "platform/ui/DisabledLook.h"

#include "platform/ui/render/CRenderEngine.h"
#include "platform/ui/render/RenderTypes.h"

namespace corvane::ui {

DWORD DimmedColor(DWORD argb) {
  // Opaque 255 becomes 255 * 96 / 255 = 96, so 0xFF336699 turns into 0x60336699. Alpha 0 stays 0,
  // which is why text passes through OpaqueIfNoAlpha first.
  const DWORD alpha = (argb >> 24) * static_cast<DWORD>(kDisabledFade) / 255u;
  return (alpha << 24) | (argb & 0x00FFFFFFu);
}

DWORD DimmedTextColor(DWORD argb) { return DimmedColor(render::OpaqueIfNoAlpha(argb)); }

bool DrawDimmedImage(HDC hDC, const RECT& rcItem, const RECT& rcPaint, const CDuiString& image) {
  if (image.IsEmpty() || !hDC) return false;
  return DrawDimmedImage(hDC, rcItem, rcPaint, CRenderEngine::GetDrawInfo(hDC, image.GetData()));
}

bool DrawDimmedImage(HDC hDC, const RECT& rcItem, const RECT& rcPaint, render::TDrawInfo info) {
  if (!hDC) return false;
  // The picture's own fade, faded further.
  info.fade = info.fade * kDisabledFade / 255;
  return CRenderEngine::DrawImageInfo(hDC, rcItem, rcPaint, info);
}

}  // namespace corvane::ui
