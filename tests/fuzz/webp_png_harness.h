// The picture converter's fuzz body: guests' pictures come from the network.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/webp_png.h"

namespace fuzz {

inline void webp_png_one_input(const uint8_t* data, size_t size) {
  std::string webp(reinterpret_cast<const char*>(data), size);
  std::string png = "stale";
  bool ok = ovc::webp_to_png(webp, png, 64);
  if (ok ? png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 : !png.empty()) {
    std::fprintf(stderr, "broken promise: %s\n", ok ? "PNG signature" : "empty on failure");
    std::abort();
  }
}

}  // namespace fuzz
