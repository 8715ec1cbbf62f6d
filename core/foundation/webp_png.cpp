#include "foundation/webp_png.h"

#include <png.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace ovc {

namespace {

struct Pixels {
  int width = 0;
  int height = 0;
  bool alpha = false;
  std::vector<uint8_t> rgba;  // width * height * 4, rows top to bottom
};

bool decode_still(const uint8_t* data, size_t size, Pixels& px) {
  px.rgba.resize(static_cast<size_t>(px.width) * static_cast<size_t>(px.height) * 4);
  return WebPDecodeRGBAInto(data, size, px.rgba.data(), px.rgba.size(), px.width * 4) != nullptr;
}

// The animation decoder composes the first frame onto the canvas, which is
// what a viewer shows before the animation moves on.
bool decode_first_frame(const uint8_t* data, size_t size, Pixels& px) {
  WebPAnimDecoderOptions opts;
  if (!WebPAnimDecoderOptionsInit(&opts)) return false;
  opts.color_mode = MODE_RGBA;
  opts.use_threads = 0;
  WebPData wd{data, size};
  WebPAnimDecoder* dec = WebPAnimDecoderNew(&wd, &opts);
  if (!dec) return false;
  bool ok = false;
  WebPAnimInfo info;
  uint8_t* frame = nullptr;
  int timestamp = 0;
  if (WebPAnimDecoderGetInfo(dec, &info) && static_cast<int>(info.canvas_width) == px.width &&
      static_cast<int>(info.canvas_height) == px.height &&
      WebPAnimDecoderGetNext(dec, &frame, &timestamp) && frame) {
    px.rgba.assign(frame, frame + static_cast<size_t>(px.width) * px.height * 4);
    ok = true;
  }
  WebPAnimDecoderDelete(dec);
  return ok;
}

// The simplified write API reports errors by result, so no longjmp crosses
// our frames.
bool encode_png(const Pixels& px, std::string& out) {
  std::vector<uint8_t> rgb;
  const void* rows = px.rgba.data();
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(px.width);
  image.height = static_cast<png_uint_32>(px.height);
  image.format = PNG_FORMAT_RGBA;
  if (!px.alpha) {
    // An opaque picture needs no alpha channel: a quarter smaller on disk.
    image.format = PNG_FORMAT_RGB;
    rgb.resize(static_cast<size_t>(px.width) * px.height * 3);
    for (size_t i = 0, j = 0; j < rgb.size(); i += 4, j += 3) {
      rgb[j] = px.rgba[i];
      rgb[j + 1] = px.rgba[i + 1];
      rgb[j + 2] = px.rgba[i + 2];
    }
    rows = rgb.data();
  }
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rows, 0, nullptr) || size <= 8) {
    png_image_free(&image);
    return false;
  }
  std::string buf(size, '\0');
  bool ok = png_image_write_to_memory(&image, buf.data(), &size, 0, rows, 0, nullptr) != 0;
  png_image_free(&image);
  if (!ok || size <= 8) return false;
  buf.resize(size);
  out.swap(buf);
  return true;
}

}  // namespace

bool webp_to_png(const std::string& webp, std::string& png, int max_side) {
  png.clear();
  if (webp.size() < 12 || webp.compare(0, 4, "RIFF") != 0 || webp.compare(8, 4, "WEBP") != 0) {
    return false;
  }
  const auto* data = reinterpret_cast<const uint8_t*>(webp.data());
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(data, webp.size(), &features) != VP8_STATUS_OK) return false;
  // The size comes from the header, before anything is decoded: a hostile
  // picture cannot make us allocate for pixels we would refuse anyway.
  if (features.width <= 0 || features.height <= 0 || features.width > max_side ||
      features.height > max_side) {
    return false;
  }
  Pixels px;
  px.width = features.width;
  px.height = features.height;
  // An animation's first frame may leave part of the canvas transparent.
  px.alpha = features.has_alpha != 0 || features.has_animation != 0;
  bool decoded = features.has_animation ? decode_first_frame(data, webp.size(), px)
                                        : decode_still(data, webp.size(), px);
  return decoded && encode_png(px, png);
}

}  // namespace ovc
