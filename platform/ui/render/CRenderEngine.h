#pragma once
// The toolkit's drawing calls. hDC is a window's RenderContext (RenderContext::Dc); every call
// with a null hDC, or one whose context has no target, draws nothing. UI thread.

#include "platform/ui/render/ImageDescription.h"
#include "platform/ui/render/ImageRef.h"
#include "platform/ui/render/RenderContext.h"
#include "platform/ui/render/RenderTypes.h"

class CRenderEngine {
public:
  // Draws an image description (see ImageDescription) over rcItem, limited to rcPaint; modify's
  // pairs override the description's. With tint set, the picture is drawn in tintColor
  // (0x00BBGGRR) at level (0 to 255). False when the description cannot be drawn: no file
  // named, the picture cannot be loaded, or the destination or source is empty. A picture
  // that lies outside rcPaint needs no drawing and counts as drawn.
  static bool DrawImageString(HDC hDC, const RECT& rcItem, const RECT& rcPaint, LPCTSTR image,
                              LPCTSTR modify = nullptr, COLORREF tintColor = 0, int level = 255, bool tint = false);
  // The same for a description already parsed (by GetDrawInfo or by the caller).
  static bool DrawImageInfo(HDC hDC, const RECT& rcItem, const RECT& rcPaint, const corvane::render::TDrawInfo& info,
                            const std::optional<corvane::render::Tint>& tint = std::nullopt);
  // The parsed description, from the context's cache.
  static corvane::render::TDrawInfo GetDrawInfo(HDC hDC, LPCTSTR image, LPCTSTR modify = nullptr);
  // The picture of a file below the resource folder with mask applied; null when it cannot be
  // loaded. type and hsl are accepted for the toolkit's callers; only plain files exist here.
  static corvane::render::ImageRef GetImageEx(HDC hDC, LPCTSTR name, LPCTSTR type = nullptr, DWORD mask = 0,
                                              bool hsl = false);

  // Fills rc with an 0xAARRGGBB colour (alpha 0 draws nothing).
  static void DrawColor(HDC hDC, const RECT& rc, DWORD color);
  // A border of the given width drawn inside rc.
  static void DrawRect(HDC hDC, const RECT& rc, int size, DWORD color);
  // Text in rc with the DT_ format flags. Colours without alpha are opaque. With DT_CALCRECT
  // nothing is drawn and rc's right and bottom become the text's extent.
  static void DrawTextW(HDC hDC, RECT& rc, LPCTSTR text, DWORD color, const corvane::render::FontChoice& font,
                        UINT style);
  // Rich text (see HtmlText); <f n> takes the context's font n, <a> is drawn in its link colour.
  static void DrawHtmlText(HDC hDC, RECT& rc, LPCTSTR text, DWORD color, const corvane::render::FontChoice& font,
                           UINT style);
};
