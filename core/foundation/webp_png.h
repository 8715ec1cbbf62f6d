// Guests' pictures arrive as WebP; the application shows PNG.
#pragma once

#include <string>

namespace ovc {

// Converts one WebP picture (the first frame of an animated one) to PNG.
// Pictures wider or taller than `max_side` pixels are refused, never scaled.
// `png` is emptied first and filled only on success.
bool webp_to_png(const std::string& webp, std::string& png, int max_side);

}  // namespace ovc
