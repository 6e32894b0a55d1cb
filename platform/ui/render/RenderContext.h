#pragma once
// What one window's painting needs besides the controls: the target it draws into, the folder
// images are named relative to, the image cache, the DPI scale, a window-wide tint and the
// toolkit's font table. The toolkit keeps one per window and hands it to the controls as HDC.
// UI thread of that window.

#include "platform/ui/render/ImageCache.h"
#include "platform/ui/render/RenderTarget.h"
#include "platform/ui/render/RenderTypes.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::render {

// A tint draws a picture in colour (0x00BBGGRR) at level (0 to 255) of its own strength.
struct Tint {
  COLORREF colour = 0;
  int level = 255;
};

class RenderContext {
public:
  // The font the toolkit knows under an index; nothing for an unknown index.
  using FontLookup = std::function<std::optional<FontChoice>(int index)>;

  explicit RenderContext(RenderTarget* target = nullptr) : m_target(target) {}
  RenderContext(const RenderContext&) = delete;
  RenderContext& operator=(const RenderContext&) = delete;

  RenderTarget* Target() const { return m_target; }
  void SetTarget(RenderTarget* target) { m_target = target; }

  // Image names are relative to this folder; both '/' and '\' separate.
  void SetResourcePath(std::wstring_view folder);
  const std::wstring& ResourcePath() const { return m_resourcePath; }
  // The file an image name stands for.
  std::string ResolveImagePath(std::wstring_view name) const;
  // The same, remembered: painting asks for the same names every frame.
  const std::string& ImagePath(const std::wstring& name);

  ImageCache& Images() { return m_images; }

  // 1.0 at 96 DPI. Skin sizes (dest, corner, font sizes) are multiplied by it.
  void SetDpiScale(double scale);
  double DpiScale() const { return m_dpiScale; }
  int Scale(int value) const;

  // Applied to every picture drawn while set; a tint given to one call takes its place.
  void SetTint(std::optional<Tint> tint) { m_tint = tint; }
  const std::optional<Tint>& WindowTint() const { return m_tint; }

  void SetFontLookup(FontLookup lookup) { m_fontLookup = std::move(lookup); }
  std::optional<FontChoice> LookupFont(int index) const;
  // Colour of <a> text in rich text.
  void SetLinkColor(DWORD argb) { m_linkColor = argb; }
  DWORD LinkColor() const { return m_linkColor; }

  HDC Dc() { return reinterpret_cast<HDC>(this); }
  static RenderContext* FromDc(HDC dc) { return reinterpret_cast<RenderContext*>(dc); }
  // The target behind dc, or null when either is missing.
  static RenderTarget* TargetOf(HDC dc);

private:
  RenderTarget* m_target;
  std::wstring m_resourcePath;
  std::map<std::wstring, std::string> m_imagePaths;
  ImageCache m_images;
  double m_dpiScale = 1.0;
  std::optional<Tint> m_tint;
  FontLookup m_fontLookup;
  DWORD m_linkColor = 0xFF3D8BFD;
};

}  // namespace corvane::render
