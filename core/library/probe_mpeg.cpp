// MPEG program streams (VOB, MPG) and transport streams (TS, M2TS) carry no
// length: it is the span between the first presentation time stamp of one
// elementary stream near the start and its last one near the end.
#include <cstring>
#include <utility>

#include "library/probe.h"
#include "library/probe_bytes.h"

namespace ovc {

namespace {

const size_t kEdgeBytes = 2097152;
const uint64_t kWrap = uint64_t(1) << 33;
const size_t kTsPacket = 188;

double span_seconds(uint64_t first, uint64_t last) {
  uint64_t ticks = last >= first ? last - first : last + kWrap - first;
  return double(ticks) / 90000.0;
}

bool start_code(const unsigned char* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1; }

}  // namespace

std::pair<uint64_t, bool> pes_pts(const unsigned char* p, size_t len) {
  if (len <= 8 || !start_code(p)) return {0, false};
  unsigned id = p[3];
  if (id != 0xBD && (id < 0xC0 || id > 0xEF)) return {0, false};
  size_t at;
  if ((p[6] & 0xC0) == 0x80) {
    // MPEG-2 PES header: flags, header length, then the PTS when flagged.
    if (len <= 13 || !(p[7] & 0x80)) return {0, false};
    at = 9;
  } else {
    // MPEG-1 packet: stuffing, an optional buffer size, then the time stamps.
    at = 6;
    while (at < len && at < 22 && p[at] == 0xFF) ++at;
    if (at < len && (p[at] & 0xC0) == 0x40 && at + 2 <= len) at += 2;
    if (at + 5 > len || (p[at] & 0xE0) != 0x20) return {0, false};
  }
  const unsigned char* t = p + at;
  uint64_t pts = uint64_t((t[0] >> 1) & 7) << 30 | uint64_t(t[1]) << 22 | uint64_t(t[2] >> 1) << 15 |
                 uint64_t(t[3]) << 7 | uint64_t(t[4] >> 1);
  return {pts & (kWrap - 1), true};
}

ProbeResult probe_mpeg_ps(const File& file) {
  ProbeResult result;
  std::vector<unsigned char> head = probe_bytes::read(file, 0, kEdgeBytes);
  size_t n = head.size();
  if (n < 14) return result;
  const unsigned char* b = head.data();
  uint64_t first = 0;
  unsigned stream = 0;
  bool found = false;
  for (size_t i = 0; i + 3 <= n && !found; ++i) {
    if (!start_code(b + i)) continue;
    auto [pts, ok] = pes_pts(b + i, n - i);
    if (ok) first = pts, stream = b[i + 3], found = true;
  }
  if (!found) return result;

  uint64_t length = file.length();
  uint64_t start = length > kEdgeBytes ? length - kEdgeBytes : 0;
  std::vector<unsigned char> tail = probe_bytes::read(file, start, size_t(length - start));
  size_t m = tail.size();
  const unsigned char* t = tail.data();
  if (m < 15) return result;
  for (size_t i = m - 15 + 1; i-- > 0;) {
    if (!start_code(t + i) || t[i + 3] != stream) continue;
    auto [pts, ok] = pes_pts(t + i, m - i);
    if (ok) {
      result.duration = capped_seconds_rule(span_seconds(first, pts));
      break;
    }
  }
  return result;
}

namespace {

// The PID and time stamp of a packet (188 bytes from its sync byte) that
// starts a PES packet with a presentation time stamp.
bool packet_pts(const unsigned char* p, unsigned& pid, uint64_t& pts) {
  if (p[0] != 0x47 || !(p[1] & 0x40)) return false;
  unsigned control = (p[3] >> 4) & 3;
  if (control == 2) return false;  // adaptation field only, no payload
  size_t payload = 4;
  if (control == 3) {
    if (p[4] > 169) return false;
    payload = 5 + size_t(p[4]);
  }
  auto [stamp, ok] = pes_pts(p + payload, kTsPacket - payload);
  if (!ok) return false;
  pid = unsigned(p[1] & 0x1F) << 8 | p[2];
  pts = stamp;
  return true;
}

}  // namespace

ProbeResult probe_mpeg_ts(const File& file) {
  ProbeResult result;
  std::vector<unsigned char> head = probe_bytes::read(file, 0, kEdgeBytes);
  size_t n = head.size();
  if (n <= 564) return result;
  const unsigned char* b = head.data();
  // 188-byte packets, or 192-byte ones that carry a 4-byte time code (M2TS),
  // with the first sync byte at 0 or after a 4-byte lead-in.
  struct Layout {
    size_t size, offset, needed;
  };
  const Layout layouts[] = {{188, 0, 0}, {188, 4, 569}, {192, 0, 577}, {192, 4, 581}};
  size_t size = 0, offset = 0;
  for (const Layout& l : layouts) {
    if (n < l.needed) continue;
    if (b[l.offset] == 0x47 && b[l.offset + l.size] == 0x47 && b[l.offset + 2 * l.size] == 0x47) {
      size = l.size, offset = l.offset;
      break;
    }
  }
  if (size == 0) return result;

  unsigned pid = 0;
  uint64_t first = 0;
  bool found = false;
  for (size_t q = offset; q + kTsPacket <= n && !found; q += size) {
    found = packet_pts(b + q, pid, first);
  }
  if (!found) return result;

  uint64_t length = file.length();
  uint64_t f = length > kEdgeBytes ? length - kEdgeBytes : 0;
  uint64_t start = f < offset ? 0 : f - (f - offset) % size;
  std::vector<unsigned char> tail = probe_bytes::read(file, start, size_t(length - start));
  size_t m = tail.size();
  size_t rel = size_t(start == 0 ? offset : 0);
  if (m < rel + kTsPacket) return result;
  for (size_t k = (m - rel - kTsPacket) / size + 1; k-- > 0;) {
    unsigned packet_pid;
    uint64_t pts;
    if (packet_pts(tail.data() + rel + k * size, packet_pid, pts) && packet_pid == pid) {
      result.duration = capped_seconds_rule(span_seconds(first, pts));
      break;
    }
  }
  return result;
}

}  // namespace ovc
