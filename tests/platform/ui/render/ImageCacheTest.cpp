/*
 * Checks how PNG files are decoded and how ImageCache keeps the results, using pictures the tests
 * write into a scratch folder. The loader half feeds damaged bytes through a file and compares
 * error codes. The cache half repeats Get and DrawInfo calls and reads the counters for loads,
 * hits and entries, so the order of calls inside a test decides the expected numbers. Surface
 * pointers are compared to tell a cached picture from one read again.
 */
#include "platform/ui/render/ImageCache.h"

#include "platform/os/DebugOutputSink.h"
#include "platform/ui/render/PngLoader.h"
#include "tests/platform/ui/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace corvane::render {
namespace {

using namespace corvane::render::testing;

// The stream is closed on return, so a load that follows sees the complete bytes. Opening it
// truncates the file, which lets one name be reused for several contents.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A PNG signature and IHDR chunk claiming width x height, with nothing after it.
std::string HeaderOnly(std::uint32_t width, std::uint32_t height) {
  std::string s("\x89PNG\r\n\x1a\n", 8);
  // The explicit length is needed because the text starts with zero bytes; built from the plain
  // literal, the string would be empty. 0x0d is the chunk's data length, 13: four bytes each for
  // width and height and the five appended below.
  s += std::string("\0\0\0\x0dIHDR", 8);
  for (std::uint32_t v : {width, height}) {
    // PNG stores numbers with the high byte first, so a width of 10 becomes 00 00 00 0A.
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((v >> shift) & 0xFF));
  }
  s += std::string("\x08\x06\0\0\0", 5);
  return s;
}

TEST(PngLoader, BrokenFilesGiveErrorsNotCrashes) {
  ScratchFolder folder;
  WriteQuarters(folder.File("good.png"));
  std::ifstream in(folder.File("good.png"), std::ios::binary);
  // The extra parentheses keep this from being read as a function declaration.
  std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  struct Row {
    const char* name;
    std::string bytes;
    ErrorCode code;
  };
  // The size check comes before pixel data is needed: kMaxSide + 1 gives LimitExceeded, while
  // exactly kMaxSide passes that check and fails later as BadData because nothing follows the
  // header.
  const Row rows[] = {
      {"empty file", "", ErrorCode::BadData},
      {"text file", "not a picture at all, just words", ErrorCode::BadData},
      {"header claims a huge picture", HeaderOnly(PngLoader::kMaxSide + 1, 10), ErrorCode::LimitExceeded},
      {"header claims zero width", HeaderOnly(0, 10), ErrorCode::LimitExceeded},
      {"header at the side limit is read, then found cut", HeaderOnly(PngLoader::kMaxSide, 1), ErrorCode::BadData},
      {"cut after the header", HeaderOnly(20, 20), ErrorCode::BadData},
      {"cut in the middle", good.substr(0, good.size() / 2), ErrorCode::BadData},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriteBytes(folder.File("bad.png"), row.bytes);
    auto image = PngLoader::LoadFile(folder.File("bad.png"));
    EXPECT_EQ(image.Code(), row.code);
  }
  EXPECT_EQ(PngLoader::LoadFile(folder.File("missing.png")).Code(), ErrorCode::NotFound);
  auto loaded = PngLoader::LoadBytes(good, "good");
  ASSERT_TRUE(loaded.IsOk());
  EXPECT_EQ(loaded.Value().Width(), 20);
}

TEST(ImageCache, HitsByFileAndMaskAndRemembersMissingFilesOnce) {
  ScratchFolder folder;
  WriteQuarters(folder.File("q.png"));
  ImageCache cache;
  ImageRef first = cache.Get(folder.File("q.png"), 0);
  ImageRef again = cache.Get(folder.File("q.png"), 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first.Surface(), again.Surface());
  EXPECT_EQ(cache.Loads(), 1u);
  EXPECT_EQ(cache.Hits(), 1u);

  ImageRef masked = cache.Get(folder.File("q.png"), kRed);
  EXPECT_NE(masked.Surface(), first.Surface());
  EXPECT_EQ(cache.Loads(), 2u);

  // Emptied first, so that the gone.png line found below must come from the two failed calls.
  os::DebugOutputSink::Clear();
  EXPECT_FALSE(cache.Get(folder.File("gone.png"), 0));
  EXPECT_FALSE(cache.Get(folder.File("gone.png"), 0));
  // A failed read counts as a load: q.png plain, q.png masked and gone.png make three. The second
  // request for gone.png is answered from memory and adds none.
  EXPECT_EQ(cache.Loads(), 3u);
  EXPECT_TRUE(os::DebugOutputSink::Contains(L"gone.png"));

  WriteQuarters(folder.File("gone.png"));
  EXPECT_FALSE(cache.Get(folder.File("gone.png"), 0)) << "still remembered as missing";
  // Remove also drops a remembered failure, so the next Get looks at the disk again.
  cache.Remove(folder.File("gone.png"));
  EXPECT_TRUE(cache.Get(folder.File("gone.png"), 0));

  // A picture handed out stays valid after the cache lets it go.
  cache.Clear();
  EXPECT_EQ(cache.ImageCount(), 0u);
  EXPECT_EQ(first.Width(), 20);
}

TEST(ImageCache, MaskMakesItsColourTransparentAndMarksAlpha) {
  ScratchFolder folder;
  WritePicture(folder.File("m.png"), 4, 1, [](cairo_t* cr) {
    FillRect(cr, 0, 0, 2, 1, kMagenta);
    FillRect(cr, 2, 0, 2, 1, kGreen);
  });
  ImageCache cache;
  ImageRef image = cache.Get(folder.File("m.png"), 0xFFFF00FF);
  ASSERT_TRUE(image);
  EXPECT_TRUE(image.HasAlpha());
  // Cairo may still hold pending drawing; it has to be flushed before the pixel memory is read
  // directly.
  cairo_surface_flush(image.Surface());
  const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(image.Surface()));
  // The masked pixel loses its colour as well as its alpha, as premultiplied storage requires. The
  // green pixel at index 3 is unchanged.
  EXPECT_EQ(row[0], 0u);
  EXPECT_EQ(row[3], 0xFF00FF00u);
}

TEST(ImageCache, StartsOverPastItsLimitWithoutInvalidatingPicturesInUse) {
  ScratchFolder folder;
  WriteQuarters(folder.File("q.png"));
  ImageCache cache;
  ImageRef held = cache.Get(folder.File("q.png"), 0);
  // None of these files exist, but remembered failures take up entries too. With q.png that makes
  // exactly kMaxImages.
  for (std::size_t i = 1; i < ImageCache::kMaxImages; ++i) (void)cache.Get(folder.File(std::to_string(i) + ".png"), 0);
  EXPECT_EQ(cache.ImageCount(), ImageCache::kMaxImages);
  EXPECT_TRUE(cache.Get(folder.File("q.png"), 0)) << "at the limit the cache still answers";
  (void)cache.Get(folder.File("one-more.png"), 0);
  // A new name at the limit empties the cache first and is then stored itself, which leaves one
  // entry.
  EXPECT_EQ(cache.ImageCount(), 1u);
  EXPECT_EQ(held.Width(), 20);
  // The held reference keeps the old surface alive, so the new one cannot happen to get the same
  // address.
  EXPECT_NE(cache.Get(folder.File("q.png"), 0).Surface(), held.Surface()) << "read again after starting over";
}

TEST(ImageCache, DrawInfoIsParsedOnce) {
  ImageCache cache;
  const TDrawInfo& a = cache.DrawInfo(L"file='a.png' fade='7'", L"");
  EXPECT_EQ(a.fade, 7);
  EXPECT_EQ(cache.DrawInfo(L"file='a.png' fade='7'", L"").fade, 7);
  EXPECT_EQ(cache.DrawInfoHits(), 1u);
  // The second argument is part of what is looked up: same description, different modifier, so it
  // is parsed afresh and the hit count stays at 1.
  EXPECT_EQ(cache.DrawInfo(L"file='a.png' fade='7'", L"fade='9'").fade, 9);
  EXPECT_EQ(cache.DrawInfoHits(), 1u);
}

}  // namespace
}  // namespace corvane::render
