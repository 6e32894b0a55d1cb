/*
 * Holds one window's drawing settings and turns image names into file paths, remembering the
 * results until the resource folder changes.
 */
#include "platform/ui/render/RenderContext.h"

#include "platform/os/TextConvert.h"

#include <algorithm>
#include <cmath>

namespace corvane::render {

void RenderContext::SetResourcePath(std::wstring_view folder) {
  m_resourcePath.assign(folder);
  std::replace(m_resourcePath.begin(), m_resourcePath.end(), L'\\', L'/');
  // "skins\main" becomes "skins/main/". An empty folder stays empty, because a lone slash would
  // make relative names absolute.
  if (!m_resourcePath.empty() && m_resourcePath.back() != L'/') m_resourcePath.push_back(L'/');
  m_images.Clear();
  m_imagePaths.clear();
}

// The returned reference lasts until the map is cleared, by a folder change or by a new name
// arriving when it is full.
const std::string& RenderContext::ImagePath(const std::wstring& name) {
  if (auto it = m_imagePaths.find(name); it != m_imagePaths.end()) return it->second;
  if (m_imagePaths.size() >= ImageCache::kMaxImages) m_imagePaths.clear();
  return m_imagePaths.emplace(name, ResolveImagePath(name)).first->second;
}

std::string RenderContext::ResolveImagePath(std::wstring_view name) const {
  std::wstring path(name);
  std::replace(path.begin(), path.end(), L'\\', L'/');
  if (path.empty() || path.front() != L'/') path = m_resourcePath + path;
  return os::WideToUtf8(path);
}

void RenderContext::SetDpiScale(double scale) {
  // std::clamp would let NaN through.
  if (!std::isfinite(scale)) return;
  m_dpiScale = std::clamp(scale, 0.5, 5.0);
}

// Halves round away from zero: 3 at scale 1.5 gives 5, and -3 gives -5.
int RenderContext::Scale(int value) const { return static_cast<int>(std::lround(value * m_dpiScale)); }

std::optional<FontChoice> RenderContext::LookupFont(int index) const {
  if (!m_fontLookup) return std::nullopt;
  return m_fontLookup(index);
}

RenderTarget* RenderContext::TargetOf(HDC dc) {
  RenderContext* context = FromDc(dc);
  return context ? context->Target() : nullptr;
}

}  // namespace corvane::render
