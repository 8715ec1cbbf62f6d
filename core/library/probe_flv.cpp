// Flash Video: the length from the "duration" of the onMetaData script tag,
// or, when that is missing or 0 (as muxers writing to a pipe leave it), from
// the time stamp of the last tag.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "library/probe.h"
#include "library/probe_bytes.h"

namespace ovc {

using probe_bytes::be24;
using probe_bytes::be32;
using probe_bytes::be64;

namespace {
const size_t kHeadBytes = 65536;
const unsigned char kScriptTag = 18;
// An AMF string key of length 8, "duration", then the number type marker.
const unsigned char kDurationKey[11] = {0x00, 0x08, 'd', 'u', 'r', 'a', 't', 'i', 'o', 'n', 0x00};
}  // namespace

ProbeResult probe_flv(const File& file) {
  ProbeResult result;
  std::vector<unsigned char> head = probe_bytes::read(file, 0, kHeadBytes);
  const unsigned char* b = head.data();
  size_t n = head.size();
  if (n < 13 || std::memcmp(b, "FLV", 3) != 0) return result;

  // After the header comes the size of the (absent) previous tag.
  uint64_t tag = uint64_t(be32(b + 5)) + 4;
  if (tag + 11 <= n && b[tag] == kScriptTag) {
    uint64_t end = std::min<uint64_t>(tag + 11 + be24(b + tag + 1), n);
    for (uint64_t p = tag; p + 30 <= end; ++p) {
      if (std::memcmp(b + p + 11, kDurationKey, sizeof kDurationKey) != 0) continue;
      uint64_t bits = be64(b + p + 22);
      double seconds;
      std::memcpy(&seconds, &bits, 8);
      if (std::isfinite(seconds) && seconds > 0 && seconds <= 86400) {
        result.duration = seconds < 1 ? 1 : int32_t(seconds);
        return result;
      }
      break;
    }
  }

  uint64_t length = file.length();
  if (length < 15) return result;
  unsigned char last_size[4];
  if (file.read_at(length - 4, last_size, 4) != 4) return result;
  uint64_t size = be32(last_size);
  if (size < 11 || length < size + 4) return result;
  unsigned char header[8];
  if (file.read_at(length - 4 - size, header, 8) != 8) return result;
  // 24-bit milliseconds with an extension byte for the top bits.
  uint32_t ms = be24(header + 4) | uint32_t(header[7]) << 24;
  result.duration = capped_seconds_rule(ms / 1000.0);
  return result;
}

}  // namespace ovc
