// AC-3 and E-AC-3. AC-3 streams have one bitrate, so the file size gives the
// length; E-AC-3 frames vary, so their samples are added up.
#include <cstring>

#include "library/probe.h"
#include "library/probe_bytes.h"

namespace ovc {

namespace {

const size_t kHeadBytes = 65536;
const size_t kWindow = 1048576;
const uint32_t kBitrates[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                192, 224, 256, 320, 384, 448, 512, 576, 640};

double eac3_seconds(const File& file, uint64_t pos) {
  probe_bytes::WindowReader reader(file, kWindow);
  uint64_t length = file.length();
  uint32_t rate = 0;
  uint64_t samples = 0;
  while (pos + 6 <= length) {
    const unsigned char* h = reader.at(pos, 6);
    if (!h || h[0] != 0x0B || h[1] != 0x77) break;
    uint64_t frame_bytes = ((uint64_t(h[2] & 7) << 8 | h[3]) + 1) * 2;
    unsigned rate_code = h[4] >> 6;
    unsigned blocks_code = (h[4] >> 4) & 3;
    uint32_t frame_rate;
    uint32_t frame_samples;
    if (rate_code < 3) {
      static const uint32_t rates[3] = {48000, 44100, 32000};
      static const uint32_t blocks[4] = {1, 2, 3, 6};
      frame_rate = rates[rate_code];
      frame_samples = blocks[blocks_code] * 256;
    } else {
      // Reduced rates: the block code holds the rate and the frame has six blocks.
      static const uint32_t rates[3] = {24000, 22050, 16000};
      if (blocks_code == 3) break;
      frame_rate = rates[blocks_code];
      frame_samples = 1536;
    }
    // Dependent substreams and further independent ones repeat the same time.
    unsigned stream_type = h[2] >> 6;
    unsigned substream = (h[2] >> 3) & 7;
    if (stream_type != 1 && substream == 0) {
      if (rate == 0) rate = frame_rate;
      samples += frame_samples;
    }
    pos += frame_bytes;
  }
  return rate ? double(samples) / rate : 0;
}

}  // namespace

ProbeResult probe_ac3(const File& file) {
  ProbeResult result;
  std::vector<unsigned char> head = probe_bytes::read(file, 0, kHeadBytes);
  const unsigned char* b = head.data();
  size_t n = head.size();
  if (n <= 7) return result;
  size_t s = 0;
  while (s + 8 <= n && !(b[s] == 0x0B && b[s + 1] == 0x77)) ++s;
  if (s + 8 > n) return result;
  unsigned bsid = b[s + 5] >> 3;
  double seconds = 0;
  if (bsid < 11) {
    unsigned rate_code = b[s + 4] >> 6;
    unsigned size_code = (b[s + 4] & 0x3F) >> 1;
    if (rate_code != 3 && size_code < 19) {
      seconds = double(file.length() - s) * 8 / (kBitrates[size_code] * 1000.0);
    }
  } else {
    seconds = eac3_seconds(file, s);
  }
  result.duration = capped_seconds_rule(seconds);
  return result;
}

}  // namespace ovc
