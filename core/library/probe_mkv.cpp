// Matroska and WebM: the length from the Duration and TimecodeScale of the
// Segment Info, which muxers write before the first Cluster.
#include <cstring>

#include "library/probe.h"
#include "library/probe_bytes.h"

namespace ovc {

namespace {

const size_t kHeadBytes = 524288;
const uint32_t kSegment = 0x18538067;
const uint32_t kCluster = 0x1F43B675;
const uint32_t kInfo = 0x1549A966;
const uint32_t kTimecodeScale = 0x2AD7B1;
const uint32_t kDuration = 0x4489;
// Larger sizes are taken as the all-ones "unknown length" of a live stream.
const uint64_t kMaxSkip = uint64_t(1) << 40;

// An EBML variable-length integer at p: its length is one more than the
// leading zero bits of the first byte. Identifiers keep the marker bit,
// sizes drop it.
bool vint(const unsigned char* p, size_t avail, bool keep_marker, size_t& len, uint64_t& value) {
  if (avail == 0 || p[0] == 0) return false;
  len = 1;
  while (!(p[0] & (0x80 >> (len - 1)))) ++len;
  if (len > avail) return false;
  value = keep_marker ? p[0] : p[0] & (0xFF >> len);
  for (size_t i = 1; i < len; ++i) value = value << 8 | p[i];
  return true;
}

struct Element {
  uint64_t id;
  size_t id_len;
  size_t data;  // offset of the data
  uint64_t size;
};

bool element(const unsigned char* buf, size_t end, size_t pos, Element& e) {
  size_t size_len;
  if (!vint(buf + pos, end - pos, true, e.id_len, e.id)) return false;
  if (!vint(buf + pos + e.id_len, end - pos - e.id_len, false, size_len, e.size)) return false;
  e.data = pos + e.id_len + size_len;
  return true;
}

double read_info(const unsigned char* buf, size_t start, size_t end) {
  uint64_t scale = 1000000;
  double duration = -1;
  for (size_t pos = start; pos < end;) {
    Element e;
    if (!element(buf, end, pos, e) || e.size > end - e.data) break;
    const unsigned char* d = buf + e.data;
    if (e.id == kTimecodeScale && e.size >= 1 && e.size <= 8) {
      scale = 0;
      for (size_t i = 0; i < e.size; ++i) scale = scale << 8 | d[i];
    } else if (e.id == kDuration && e.size == 8) {
      uint64_t bits = probe_bytes::be64(d);
      std::memcpy(&duration, &bits, 8);
    } else if (e.id == kDuration && e.size == 4) {
      uint32_t bits = probe_bytes::be32(d);
      float f;
      std::memcpy(&f, &bits, 4);
      duration = f;
    }
    pos = e.data + size_t(e.size);
  }
  if (duration > 0 && scale != 0) return duration * double(scale) / 1e9;
  return 0;
}

}  // namespace

ProbeResult probe_mkv(const File& file) {
  ProbeResult result;
  std::vector<unsigned char> head = probe_bytes::read(file, 0, kHeadBytes);
  const unsigned char* b = head.data();
  size_t n = head.size();
  if (n < 8 || std::memcmp(b, "\x1A\x45\xDF\xA3", 4) != 0) return result;
  size_t size_len;
  uint64_t ebml_size;
  if (!vint(b + 4, n - 4, false, size_len, ebml_size)) return result;
  if (ebml_size > n - 4 - size_len) return result;
  size_t pos = 4 + size_len + size_t(ebml_size);
  if (pos >= n) return result;
  Element segment;
  if (!element(b, n, pos, segment) || segment.id_len < 2 || segment.id != kSegment) return result;

  double seconds = 0;
  for (pos = segment.data; pos < n;) {
    Element e;
    if (!element(b, n, pos, e)) break;
    if (e.id == kCluster) break;
    if (e.id == kInfo) {
      if (e.size <= n - e.data) seconds = read_info(b, e.data, e.data + size_t(e.size));
      break;
    }
    if (e.size > kMaxSkip) break;
    pos = e.data + size_t(e.size);
  }
  result.duration = capped_seconds_rule(seconds);
  return result;
}

}  // namespace ovc
