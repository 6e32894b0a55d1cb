/*
 * Turns PNG bytes, from a file or from memory, into an ARGB32 cairo surface held by an ImageRef.
 * LoadFile reads the file under a size cap and passes the bytes to LoadBytes, which checks the
 * header, lets cairo pull the data through a callback and converts the result. The header check
 * has to come before decoding, because cairo sizes its pixel buffer from the width and height
 * stored there. ApplyMask is a separate step that edits a loaded picture's pixels in place.
 */
#include "platform/ui/render/PngLoader.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace corvane::render {
namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Signature, IHDR length and type, width, height.
constexpr std::size_t kHeaderBytes = 8 + 8 + 8;

std::uint32_t ReadBigEndian(const unsigned char* p) {
  // Bytes are widened to unsigned before the shift, so a first byte of 0x80 or more does not run
  // into a sign bit. The bytes 00 00 01 00 give 256.
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

struct StreamState {
  std::string_view bytes;
  std::size_t offset = 0;
};

cairo_status_t ReadStream(void* closure, unsigned char* data, unsigned int length) {
  auto* state = static_cast<StreamState*>(closure);
  // offset never passes the end of bytes, so this subtraction cannot wrap. A partial read is
  // refused because cairo expects exactly length bytes.
  if (state->bytes.size() - state->offset < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, state->bytes.data() + state->offset, length);
  state->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

Status CheckHeader(std::string_view bytes, const std::string& what) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  // The size test comes first, which keeps the comparisons and the reads up to byte 23 inside the
  // data.
  if (bytes.size() < kHeaderBytes || std::memcmp(p, kSignature, sizeof kSignature) != 0 ||
      std::memcmp(p + 12, "IHDR", 4) != 0) {
    return MakeError(ErrorCode::BadData, "'" + what + "' is not a PNG file");
  }
  const std::uint32_t width = ReadBigEndian(p + 16);
  const std::uint32_t height = ReadBigEndian(p + 20);
  // The limit is converted to unsigned here, so a stored width of 0xFFFFFFFF counts as huge and
  // not as -1.
  if (width == 0 || height == 0 || width > PngLoader::kMaxSide || height > PngLoader::kMaxSide) {
    return MakeError(ErrorCode::LimitExceeded, "'" + what + "' is " + std::to_string(width) + "x" +
                                                   std::to_string(height) + " pixels, beyond the limit");
  }
  return Status::Ok();
}

// Every picture is kept as ARGB32 so masks, tints and slicing see one layout.
ImageRef ToArgb(cairo_surface_t* decoded) {
  // A file with an alpha channel but only opaque pixels is drawn as the opaque picture it is.
  if (cairo_image_surface_get_format(decoded) == CAIRO_FORMAT_ARGB32) return ImageRef(decoded, !AllPixelsOpaque(decoded));
  const int w = cairo_image_surface_get_width(decoded);
  const int h = cairo_image_surface_get_height(decoded);
  cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(argb);
  cairo_set_source_surface(cr, decoded, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(decoded);
  return ImageRef(argb, false);
}

}  // namespace

Result<ImageRef> PngLoader::LoadFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return MakeError(ErrorCode::NotFound, "image '" + path + "' not found");
  std::vector<char> bytes;
  char chunk[65536];
  std::size_t got = 0;
  bool tooLarge = false;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    // Tested before the insert, so the buffer never grows past the cap; a file of exactly
    // kMaxFileBytes still passes.
    if (bytes.size() + got > kMaxFileBytes) {
      tooLarge = true;
      break;
    }
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  // fread returns 0 both at the end of the file and on a failure, and the flag that tells them
  // apart must be read before fclose.
  const bool readError = std::ferror(file) != 0;
  std::fclose(file);
  if (tooLarge) return MakeError(ErrorCode::LimitExceeded, "image '" + path + "' is larger than the file limit");
  if (readError) return MakeError(ErrorCode::IoError, "cannot read image '" + path + "'");
  return LoadBytes(std::string_view(bytes.data(), bytes.size()), path);
}

Result<ImageRef> PngLoader::LoadBytes(std::string_view bytes, const std::string& what) {
  TRY(CheckHeader(bytes, what));
  StreamState state{bytes, 0};
  cairo_surface_t* decoded = cairo_image_surface_create_from_png_stream(ReadStream, &state);
  // On failure cairo returns an error surface, not null, and that surface still has to be
  // destroyed.
  if (cairo_surface_status(decoded) != CAIRO_STATUS_SUCCESS) {
    std::string reason = cairo_status_to_string(cairo_surface_status(decoded));
    cairo_surface_destroy(decoded);
    return MakeError(ErrorCode::BadData, "image '" + what + "' cannot be decoded: " + reason);
  }
  return ToArgb(decoded);
}

void PngLoader::ApplyMask(ImageRef& image, DWORD mask) {
  if (!image) return;
  cairo_surface_t* s = image.Surface();
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  // The mask's own top byte is dropped: 0x00FF00FF and 0x80FF00FF both give the key 0xFFFF00FF.
  const std::uint32_t key = 0xFF000000u | (mask & 0x00FFFFFFu);
  bool changed = false;
  for (int y = 0; y < image.Height(); ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < image.Width(); ++x) {
      // Only opaque pixels carry the key colour unchanged by premultiplication.
      if (row[x] == key) {
        row[x] = 0;
        changed = true;
      }
    }
  }
  cairo_surface_mark_dirty(s);
  // The new ImageRef takes over a reference, so an extra one is taken for it while the old
  // ImageRef still has its own.
  if (changed) image = ImageRef(cairo_surface_reference(s), true);
}

}  // namespace corvane::render
