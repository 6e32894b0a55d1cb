/*
 * Keeps decoded pictures, parsed descriptions and ready-drawn copies in maps, so that repeated
 * drawing skips file reading, parsing and scaling. Get and DrawInfo fill their own maps on a miss,
 * while the composed and tinted maps are filled by the caller, who tries the Find method first and
 * hands a new copy to the Add method. The composed and the tinted map each have a byte counter
 * that must change together with the map.
 */
#include "platform/ui/render/ImageCache.h"

#include "platform/os/DebugOutputSink.h"
#include "platform/ui/render/PngLoader.h"

#include <algorithm>

namespace corvane::render {

ImageRef ImageCache::Get(const std::string& path, DWORD mask) {
  auto key = std::make_pair(path, mask);
  if (auto it = m_images.find(key); it != m_images.end()) {
    ++m_hits;
    return it->second;
  }
  if (m_images.size() >= kMaxImages) m_images.clear();
  ++m_loads;
  Result<ImageRef> loaded = PngLoader::LoadFile(path);
  ImageRef image;
  if (loaded) {
    image = std::move(loaded).Value();
    // The mask is worked into the pixels, so each mask of a file has its own entry and its own
    // load.
    if (mask != 0) PngLoader::ApplyMask(image, mask);
  } else {
    OutputDebugStringA(("render: " + loaded.GetError().context + "\n").c_str());
  }
  m_images.emplace(std::move(key), image);
  return image;
}

const TDrawInfo& ImageCache::DrawInfo(const std::wstring& description, const std::wstring& modify) {
  auto key = std::make_pair(description, modify);
  if (auto it = m_drawInfos.find(key); it != m_drawInfos.end()) {
    ++m_drawInfoHits;
    return it->second;
  }
  // Clearing has to come before the insert: the reference returned below points into this map.
  if (m_drawInfos.size() >= kMaxDrawInfos) m_drawInfos.clear();
  TDrawInfo info = ImageDescription::Parse(description, modify);
  if (info.truncated) {
    OutputDebugStringW((L"render: malformed image description \"" + description.substr(0, 200) + L"\"\n").c_str());
  }
  return m_drawInfos.emplace(std::move(key), std::move(info)).first->second;
}

ImageRef ImageCache::FindComposed(const ComposedKey& key) {
  auto it = m_composed.find(key);
  return it == m_composed.end() ? ImageRef() : it->second.composed;
}

void ImageCache::AddComposed(const ComposedKey& key, const ImageRef& source, const ImageRef& composed) {
  const std::size_t bytes = static_cast<std::size_t>(composed.Width()) * static_cast<std::size_t>(composed.Height()) * 4;
  if (bytes > kMaxComposedEntryBytes) return;
  // Runs before the budget check so that the bytes it frees count. With 30 MiB held, 10 of them an
  // old size of this drawing, a new 10 MiB copy fits and the other entries stay.
  if (bytes >= kSingleSizeComposedBytes) DropOtherLargeSizes(key);
  if (m_composedBytes + bytes > kMaxComposedBytes) {
    m_composed.clear();
    m_composedBytes = 0;
  }
  // An existing key is only reassigned: the size is part of the key, so the old copy had the same
  // byte count and the total stands.
  if (m_composed.insert_or_assign(key, Composed{source, composed}).second) m_composedBytes += bytes;
}

void ImageCache::DropOtherLargeSizes(const ComposedKey& key) {
  // The first two parameters are the size; the rest say which part of the picture and how.
  const auto sameDrawing = [&key](const ComposedKey& other) {
    return other.first == key.first && std::equal(other.second.begin() + 2, other.second.end(), key.second.begin() + 2);
  };
  for (auto it = m_composed.begin(); it != m_composed.end();) {
    const std::size_t bytes = static_cast<std::size_t>(it->second.composed.Width()) *
                              static_cast<std::size_t>(it->second.composed.Height()) * 4;
    if (bytes >= kSingleSizeComposedBytes && it->first != key && sameDrawing(it->first)) {
      m_composedBytes -= bytes;
      it = m_composed.erase(it);
    } else {
      ++it;
    }
  }
}

ImageRef ImageCache::FindTinted(const ComposedKey& key) {
  auto it = m_tinted.find(key);
  return it == m_tinted.end() ? ImageRef() : it->second.composed;
}

void ImageCache::AddTinted(const ComposedKey& key, const ImageRef& source, const ImageRef& tinted) {
  const std::size_t bytes = static_cast<std::size_t>(tinted.Width()) * static_cast<std::size_t>(tinted.Height()) * 4;
  // One entry may take a sixteenth of the budget, 65536 bytes: 128 x 128 pixels still fit, 129 x
  // 128 do not.
  if (bytes > kMaxTintedBytes / 16) return;
  if (m_tintedBytes + bytes > kMaxTintedBytes) {
    m_tinted.clear();
    m_tintedBytes = 0;
  }
  if (m_tinted.insert_or_assign(key, Composed{source, tinted}).second) m_tintedBytes += bytes;
}

void ImageCache::Remove(const std::string& path) {
  // Composed pictures of the old file would outlive it; they are cheap to make again.
  m_composed.clear();
  m_composedBytes = 0;
  m_tinted.clear();
  m_tintedBytes = 0;
  for (auto it = m_images.begin(); it != m_images.end();) {
    it = it->first.first == path ? m_images.erase(it) : std::next(it);
  }
}

// Also ends the reference last handed out by DrawInfo; the load and hit counters run on.
void ImageCache::Clear() {
  m_composed.clear();
  m_composedBytes = 0;
  m_tinted.clear();
  m_tintedBytes = 0;
  m_images.clear();
  m_drawInfos.clear();
}

}  // namespace corvane::render
