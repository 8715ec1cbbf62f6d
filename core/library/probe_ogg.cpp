// Ogg Vorbis and Ogg Opus: the rate and tags from the first two packets of the
// first logical stream, the length from the granule position of that stream's
// last page.
#include <cstring>
#include <vector>

#include "library/probe.h"
#include "library/probe_bytes.h"

namespace ovc {

using probe_bytes::le16;
using probe_bytes::le32;
using probe_bytes::le64;

namespace {

const size_t kHeadBytes = 524288;
const size_t kShortTail = 65536;
const size_t kLongTail = 1048576;
const size_t kPageHeader = 27;

// The first packets of the stream with this serial: complete ones, then the
// one still open when the collection stopped.
std::vector<std::vector<unsigned char>> first_packets(const std::vector<unsigned char>& buf,
                                                      uint32_t serial) {
  std::vector<std::vector<unsigned char>> packets(1);
  size_t n = buf.size();
  size_t pos = 0;
  while (pos + kPageHeader <= n && std::memcmp(buf.data() + pos, "OggS", 4) == 0) {
    size_t segments = buf[pos + 26];
    if (pos + kPageHeader + segments > n) break;
    bool ours = le32(buf.data() + pos + 14) == serial;
    size_t data = pos + kPageHeader + segments;
    for (size_t k = 0; k < segments; ++k) {
      size_t lace = buf[pos + kPageHeader + k];
      if (data + lace > n) return packets;
      if (ours) {
        packets.back().insert(packets.back().end(), buf.begin() + long(data),
                              buf.begin() + long(data + lace));
        if (lace < 255) packets.emplace_back();
      }
      data += lace;
    }
    pos = data;
    if (packets.size() >= 3) break;
  }
  return packets;
}

// The granule position of the last page of the stream in the last `span`
// bytes of the file that ends a packet.
bool last_granule(const File& file, uint32_t serial, size_t span, uint64_t& granule) {
  uint64_t length = file.length();
  size_t n = size_t(length < span ? length : span);
  std::vector<unsigned char> tail = probe_bytes::read(file, length - n, n);
  if (tail.size() != n || n < kPageHeader) return false;
  for (size_t i = n - kPageHeader + 1; i-- > 0;) {
    const unsigned char* p = tail.data() + i;
    if (std::memcmp(p, "OggS", 4) != 0 || le32(p + 14) != serial) continue;
    uint64_t g = le64(p + 6);
    // All ones: no packet ends on this page.
    if (g == UINT64_MAX) continue;
    granule = g;
    return true;
  }
  return false;
}

}  // namespace

ProbeResult probe_ogg(const File& file) {
  ProbeResult result;
  uint64_t length = file.length();
  size_t n = size_t(length < kHeadBytes ? length : kHeadBytes);
  std::vector<unsigned char> head = probe_bytes::read(file, 0, n);
  if (head.size() != n || n < kPageHeader || std::memcmp(head.data(), "OggS", 4) != 0) return result;
  uint32_t serial = le32(head.data() + 14);

  std::vector<std::vector<unsigned char>> packets = first_packets(head, serial);
  if (packets.size() < 2 || packets[0].size() < 16) return result;
  const std::vector<unsigned char>& id = packets[0];
  const std::vector<unsigned char>& tags = packets[1];
  uint32_t rate;
  uint64_t pre_skip;
  if (id[0] == 1 && std::memcmp(id.data() + 1, "vorbis", 6) == 0) {
    rate = le32(id.data() + 12);
    pre_skip = 0;
    if (tags.size() >= 8 && tags[0] == 3 && std::memcmp(tags.data() + 1, "vorbis", 6) == 0) {
      vorbis_comment(tags.data() + 7, tags.size() - 7, result.tags);
    }
  } else if (id.size() >= 19 && std::memcmp(id.data(), "OpusHead", 8) == 0) {
    // Opus granule positions count 48 kHz samples whatever the input rate was.
    rate = 48000;
    pre_skip = le16(id.data() + 10);
    if (tags.size() >= 9 && std::memcmp(tags.data(), "OpusTags", 8) == 0) {
      vorbis_comment(tags.data() + 8, tags.size() - 8, result.tags);
    }
  } else {
    return result;
  }

  uint64_t granule = 0;
  bool found = last_granule(file, serial, kShortTail, granule);
  if (!found && length > kShortTail) found = last_granule(file, serial, kLongTail, granule);
  if (found && rate > 0) {
    uint64_t samples = granule < pre_skip ? 0 : granule - pre_skip;
    result.duration = seconds_rule(double(samples) / rate);
  }
  return result;
}

}  // namespace ovc
