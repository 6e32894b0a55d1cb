#pragma once
// Decoded pictures keyed by file and mask, and parsed image descriptions keyed by their text.
// A picture that cannot be loaded is remembered as missing (one debug line, not one a frame)
// until Clear. UI thread of the owning window.

#include "platform/os/Win32Types.h"
#include "platform/ui/render/ImageDescription.h"
#include "platform/ui/render/ImageRef.h"

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <utility>

namespace corvane::render {

class ImageCache {
public:
  // When a map outgrows its limit it starts over; pictures in use stay alive through ImageRef.
  static constexpr std::size_t kMaxImages = 1024;
  static constexpr std::size_t kMaxDrawInfos = 4096;

  // The picture of a file with mask applied; null (and one debug line) when it cannot be loaded.
  ImageRef Get(const std::string& path, DWORD mask);
  // The parsed description; the reference holds until the next DrawInfo call.
  const TDrawInfo& DrawInfo(const std::wstring& description, const std::wstring& modify);
  // Pictures already sliced and stretched to a size: a window draws the same button at the same
  // size every frame. The key names the picture and every drawing parameter.
  static constexpr std::size_t kMaxComposedBytes = 32u * 1024u * 1024u;
  // Room for a window background stretched over 2000 x 1500 pixels (a 144 or 192 DPI window).
  static constexpr std::size_t kMaxComposedEntryBytes = 12u * 1024u * 1024u;
  // A copy this large is kept at one size only: a resized window's background would otherwise
  // stay composed at every size the window ever had.
  static constexpr std::size_t kSingleSizeComposedBytes = 256u * 1024u;
  using ComposedKey = std::pair<const void*, std::array<long, 16>>;
  ImageRef FindComposed(const ComposedKey& key);
  // Keeps source alive with the entry, so its address cannot come back as another picture's.
  void AddComposed(const ComposedKey& key, const ImageRef& source, const ImageRef& composed);
  std::size_t ComposedBytes() const { return m_composedBytes; }
  // Tinted pictures, on a budget of their own: an animation tints with ever new colours, and
  // those must not push the composed pictures out.
  static constexpr std::size_t kMaxTintedBytes = 1024u * 1024u;
  ImageRef FindTinted(const ComposedKey& key);
  void AddTinted(const ComposedKey& key, const ImageRef& source, const ImageRef& tinted);
  std::size_t TintedBytes() const { return m_tintedBytes; }

  // Forgets one file (every mask) so it is read again.
  void Remove(const std::string& path);
  void Clear();

  std::size_t ImageCount() const { return m_images.size(); }
  std::size_t Loads() const { return m_loads; }
  std::size_t Hits() const { return m_hits; }
  std::size_t DrawInfoHits() const { return m_drawInfoHits; }

private:
  void DropOtherLargeSizes(const ComposedKey& key);

  std::map<std::pair<std::string, DWORD>, ImageRef> m_images;
  std::map<std::pair<std::wstring, std::wstring>, TDrawInfo> m_drawInfos;
  struct Composed {
    ImageRef source;
    ImageRef composed;
  };
  std::map<ComposedKey, Composed> m_composed;
  std::size_t m_composedBytes = 0;
  std::map<ComposedKey, Composed> m_tinted;
  std::size_t m_tintedBytes = 0;
  std::size_t m_loads = 0;
  std::size_t m_hits = 0;
  std::size_t m_drawInfoHits = 0;
};

}  // namespace corvane::render
