// A one-shot decoder for raw Deflate64 streams (the "enhanced deflate" of ZIP
// method 9), which the system's zlib cannot read. It also decodes plain
// Deflate, so that it can be checked against zlib.
#pragma once

#include <cstddef>
#include <functional>

namespace ovc {

enum class DeflateVariant {
  deflate,    // 32 KiB distances, length code 285 is 258
  deflate64,  // 64 KiB distances, length code 285 is 3 + 16 extra bits
};

enum class InflateResult {
  end,        // the final block ended; everything was delivered
  stopped,    // the output callback asked to stop
  bad_data,   // the stream is damaged
  truncated,  // the input ran out before the final block ended
};

// Gives the next piece of compressed input; 0 bytes means there is no more.
using InflateInput = std::function<size_t(const unsigned char** piece)>;
// Takes one piece of output; returning false stops the decoder.
using InflateOutput = std::function<bool(const unsigned char* data, size_t size)>;

// Decodes until the end of the final block. Output comes in pieces of exactly
// 65536 bytes each time the window fills, and the rest only after a proper
// end: a damaged stream yields its decodable beginning in whole 64 KiB pieces.
InflateResult inflate64(const InflateInput& input, const InflateOutput& output,
                        DeflateVariant variant = DeflateVariant::deflate64);

}  // namespace ovc
