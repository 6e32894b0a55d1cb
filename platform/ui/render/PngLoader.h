#pragma once
// Reads a PNG file into a 32-bit ARGB surface, with limits on the file and the picture so a
// broken or hostile file gives an error instead of a crash or a huge allocation.

#include "platform/os/Result.h"
#include "platform/os/Win32Types.h"
#include "platform/ui/render/ImageRef.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::render {

class PngLoader {
public:
  static constexpr std::size_t kMaxFileBytes = 64u * 1024u * 1024u;
  static constexpr int kMaxSide = 8192;

  static Result<ImageRef> LoadFile(const std::string& path);
  static Result<ImageRef> LoadBytes(std::string_view bytes, const std::string& what);
  // Pixels whose colour equals mask's red, green and blue become transparent.
  static void ApplyMask(ImageRef& image, DWORD mask);
};

}  // namespace corvane::render
