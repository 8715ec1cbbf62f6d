/*
 * Converts fixture pictures with ovc::webp_to_png and judges the result by decoding the PNG again
 * through libpng. Accepted pictures must give the pixels of a reference PNG, compared as RGBA so
 * that the colour type does not matter there. Refused input must return false and leave the output
 * string empty. The last test also watches peak memory, to show that a huge picture is turned away
 * before its pixels are touched.
 */
#include "foundation/webp_png.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/testkit.h"

namespace {

struct Rgba {
  unsigned width = 0, height = 0;
  std::vector<unsigned char> px;
};

// Decodes PNG bytes to 8-bit RGBA, whatever colour type they use.
bool read_png(const std::string& bytes, Rgba& out) {
  png_image image;
  // libpng's simplified API needs a zeroed struct with the version filled in before the first
  // call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
  // The format must be set between the two read calls: PNG_IMAGE_SIZE derives the buffer size from
  // it, here 4 bytes a pixel.
  image.format = PNG_FORMAT_RGBA;
  out.width = image.width;
  out.height = image.height;
  out.px.resize(PNG_IMAGE_SIZE(image));
  bool ok = png_image_finish_read(&image, nullptr, out.px.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

std::string picture(const std::string& name) {
  return testkit::slurp(testkit::fixture("pictures", name));
}

// Fully transparent pixels may carry any colour; only their alpha counts.
size_t count_differences(const Rgba& a, const Rgba& b) {
  size_t n = 0;
  // Covers only the length both buffers share, so the caller has to compare width and height
  // itself; an empty buffer gives 0 differences.
  for (size_t i = 0; i + 3 < a.px.size() && i + 3 < b.px.size(); i += 4) {
    bool both_clear = a.px[i + 3] == 0 && b.px[i + 3] == 0;
    if (!both_clear && std::memcmp(&a.px[i], &b.px[i], 4) != 0) ++n;
  }
  return n;
}

TEST(WebpToPng, ConvertsToTheSamePixels) {
  struct Case {
    const char* webp;
    const char* reference;  // PNG holding the pixels the WebP must give
    bool alpha;
  } cases[] = {
      {"1024.webp", "src1024.png", false},
      {"alpha.webp", "src_alpha.png", true},
      {"lossy.webp", "lossy_ref.png", false},
      {"animated.webp", "frame1.png", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.webp);
    // Old content shows that the output is replaced, not appended to.
    std::string png = "stale";
    ASSERT_TRUE(ovc::webp_to_png(picture(c.webp), png, 1024));
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    // Colour type at byte 25 of the header chunk: 6 is RGBA, 2 is RGB.
    EXPECT_EQ(static_cast<unsigned char>(png[25]), c.alpha ? 6 : 2);
    Rgba got, want;
    ASSERT_TRUE(read_png(png, got));
    ASSERT_TRUE(read_png(picture(c.reference), want));
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(count_differences(got, want), 0u);
  }
}

TEST(WebpToPng, AlphaSurvives) {
  std::string png;
  ASSERT_TRUE(ovc::webp_to_png(picture("alpha.webp"), png, 1024));
  Rgba got;
  ASSERT_TRUE(read_png(png, got));
  // The source fades from opaque at the top to 20% at the bottom.
  EXPECT_EQ(got.px[3], 255);
  // The last byte is the alpha of the bottom right pixel: 20% of 255 is 51.
  EXPECT_NEAR(got.px[got.px.size() - 1], 51, 1);
}

TEST(WebpToPng, RefusesWhatIsNotAnAcceptableWebp) {
  const std::string good = picture("1024.webp");
  struct Case {
    const char* what;
    std::string bytes;
    int max_side;
  } cases[] = {
      {"empty", "", 1024},
      {"11 bytes", good.substr(0, 11), 1024},
      {"RIFF WAVE", "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0" + std::string(16, '\0'), 1024},
      {"12-byte header alone", good.substr(0, 12), 1024},
      {"1025 wide", picture("1025x10.webp"), 1024},
      {"1025 tall", picture("10x1025.webp"), 1024},
      {"1024 under a smaller limit", good, 1023},
      {"no limit", good, 0},
      {"truncated", picture("truncated.webp"), 1024},
      {"unknown chunk", picture("garbage.webp"), 1024},
  };
  for (const Case& c : cases) {
    std::string png = "stale";
    EXPECT_FALSE(ovc::webp_to_png(c.bytes, png, c.max_side)) << c.what;
    EXPECT_TRUE(png.empty()) << c.what;
  }
}

// ru_maxrss is the peak of the process, in KiB on Linux, and never falls, so two calls differ only
// by growth past the earlier peak.
long max_rss_kib() {
  rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

TEST(WebpToPng, RefusesAHugeHeaderBeforeDecoding) {
  std::string png;
  ASSERT_TRUE(ovc::webp_to_png(picture("flat16.webp"), png, 1024));
  Rgba got;
  ASSERT_TRUE(read_png(png, got));
  EXPECT_EQ(got.width, 16u);
  EXPECT_EQ(got.px[0], 0x20);

  // 34 bytes that decode to 1 GiB of pixels: refusing them must not touch
  // that memory.
  const std::string huge = picture("flat16383.webp");
  ASSERT_EQ(huge.size(), 34u);
  // The small conversion above has already run, so its one-time costs are part of this baseline.
  long before = max_rss_kib();
  EXPECT_FALSE(ovc::webp_to_png(huge, png, 1024));
  EXPECT_LT(max_rss_kib() - before, 64 * 1024);
}

}  // namespace
