// Raw AAC in ADTS frames: no header gives the length, so every frame header
// is visited and its samples added up.
#include "library/probe.h"
#include "library/probe_bytes.h"

namespace ovc {

namespace {
const size_t kWindow = 1048576;
const size_t kHeader = 7;
const uint32_t kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                             22050, 16000, 12000, 11025, 8000,  7350};
}  // namespace

ProbeResult probe_adts(const File& file) {
  ProbeResult result;
  uint64_t length = file.length();
  uint64_t pos = probe_bytes::after_id3v2(file);
  probe_bytes::WindowReader reader(file, kWindow);
  uint32_t rate = 0;
  uint64_t samples = 0;
  uint64_t frames = 0;
  while (pos + kHeader <= length) {
    const unsigned char* h = reader.at(pos, kHeader);
    if (!h) break;
    if (h[0] != 0xFF || (h[1] & 0xF6) != 0xF0) {
      // Trailing tags (APE, ID3v1) end the frames; junk at the start means
      // this is not ADTS at all.
      if (frames == 0) return result;
      break;
    }
    unsigned rate_index = (h[2] >> 2) & 0x0F;
    uint32_t frame_len = uint32_t(h[3] & 3) << 11 | uint32_t(h[4]) << 3 | h[5] >> 5;
    if (rate_index > 12 || frame_len < kHeader) return result;
    if (frames == 0) rate = kRates[rate_index];
    samples += 1024u * ((h[6] & 3) + 1u);
    ++frames;
    pos += frame_len;
  }
  if (rate) result.duration = capped_seconds_rule(double(samples) / rate);
  return result;
}

}  // namespace ovc
