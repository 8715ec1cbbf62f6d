/*
 * Finds the length and the tags of an MPEG audio stream while reading as little as it can. Leading
 * ID3v2 tags are consumed first, then find_sync looks for the first frame in a window that is
 * enlarged at most once. A stored frame count settles the length; without one, a look at the
 * bitrates chooses between an estimate from the byte count and a walk over the frames. The stream
 * is consumed forwards, so bytes already taken live on in the buffer, which scan_frames takes over
 * before it reads further.
 */
#include <cstring>
#include <vector>

#include "foundation/file.h"
#include "library/probe.h"
#include "library/probe_bytes.h"
#include "library/tags.h"

namespace ovc {

namespace mp3 {

namespace {

// kbit/s by [MPEG-1 ? 0 : 1][layer bits][bitrate index]; index 0 (free format)
// and 15 are refused before the lookup.
constexpr int kBitrates[2][4][16] = {
    {{0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0}},
    {{0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0}},
};
constexpr int kSampleRates[3] = {44100, 48000, 32000};

}  // namespace

// Needs four readable bytes at p and writes f only on success. Version bits 3, 2 and 0 mean
// MPEG-1, 2 and 2.5; layer bits 3, 2 and 1 mean Layer I, II and III. Reserved values are refused,
// which also rejects many chance sync patterns.
bool decode_frame(const unsigned char* p, Frame& f) {
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
  const int version = (p[1] >> 3) & 3;
  const int layer = (p[1] >> 1) & 3;
  if (version == 1 || layer == 0) return false;
  const int bitrate_index = p[2] >> 4;
  const int rate_index = (p[2] >> 2) & 3;
  if (bitrate_index == 0 || bitrate_index == 15 || rate_index == 3) return false;
  if ((p[3] & 3) == 2) return false;
  const int padding = (p[2] >> 1) & 1;

  Frame g;
  g.version = version;
  g.layer = layer;
  g.crc = (p[1] & 1) == 0;
  g.mono = p[3] >= 0xC0;
  g.bitrate = kBitrates[version == 3 ? 0 : 1][layer][bitrate_index];
  // MPEG-2 halves the MPEG-1 rate and MPEG-2.5 quarters it: 44100, 22050, 11025.
  g.sample_rate = kSampleRates[rate_index] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
  if (layer == 3) {
    g.samples = 384;
    g.length = (12000 * g.bitrate / g.sample_rate + padding) * 4;
  } else if (layer == 2) {
    g.samples = 1152;
    g.length = 144000 * g.bitrate / g.sample_rate + padding;
  } else {
    g.samples = version == 3 ? 1152 : 576;
    // 128 kbit/s at 44100 Hz gives 144000 * 128 / 44100 = 417 bytes, or 418 with padding.
    g.length = (version == 3 ? 144000 : 72000) * g.bitrate / g.sample_rate + padding;
  }
  // Also keeps the length positive, so walks that step by it move forward.
  if (g.length <= 23) return false;
  f = g;
  return true;
}

namespace {

// Bitrate, padding and channel mode are left out because they may differ between frames of one
// stream.
bool agree(const Frame& a, const Frame& b) {
  return a.version == b.version && a.layer == b.layer && a.sample_rate == b.sample_rate;
}

}  // namespace

// Accepts a position when three headers in a row agree. If the data stops before the second or
// third, at_end decides: true settles for fewer, false moves on so that the caller can retry with
// more data. pos and f are unchanged on failure.
bool find_sync(const unsigned char* data, size_t len, bool at_end, size_t& pos, Frame& f) {
  for (size_t i = 0; i + 4 <= len; ++i) {
    Frame a, b, c;
    if (data[i] != 0xFF || !decode_frame(data + i, a)) continue;
    const size_t al = size_t(a.length);
    if (i + al + 4 > len) {
      // A lone last frame may overrun the data by up to 4 bytes: with len 1000 and i 600, a length
      // of 404 passes and 405 does not.
      if (at_end && i + al <= len + 4) {
        pos = i;
        f = a;
        return true;
      }
      continue;
    }
    if (!decode_frame(data + i + al, b) || !agree(a, b)) continue;
    const size_t bl = size_t(b.length);
    if (i + al + bl + 4 > len) {
      if (at_end) {
        pos = i;
        f = a;
        return true;
      }
      continue;
    }
    if (!decode_frame(data + i + al + bl, c) || !agree(a, c)) continue;
    pos = i;
    f = a;
    return true;
  }
  return false;
}

}  // namespace mp3

namespace {

using mp3::Frame;
using mp3::agree;

constexpr uint64_t kMaxParsedTag = 32u << 20;
constexpr size_t kFirstWindow = 16384;
constexpr size_t kSecondWindow = 262144;
// The longest frame decode_frame can report is 2881 bytes (Layer II, 160 kbit/s, 8000 Hz, padded),
// so a frame and the header after it fit within this margin.
constexpr size_t kRefillBelow = 16384;
constexpr uint64_t kSpotCheckMinAudio = 65536;
constexpr size_t kSpotCheckRead = 8192;

using probe_bytes::be32;
using probe_bytes::le32;

// A single read may return fewer bytes than asked, so it repeats until n bytes are in or a read
// gives 0.
size_t read_full(ByteStream& s, unsigned char* buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    size_t r = s.read(buf + got, n - got);
    if (r == 0) break;
    got += r;
  }
  return got;
}

// Grows buf to at most want bytes from the stream.
void fill_to(ByteStream& s, std::vector<unsigned char>& buf, size_t want) {
  if (buf.size() >= want) return;
  size_t have = buf.size();
  buf.resize(want);
  buf.resize(have + read_full(s, buf.data() + have, want - have));
}

bool is_id3v2_header(const unsigned char* h) {
  return h[0] == 'I' && h[1] == 'D' && h[2] == '3' && h[3] >= 2 && h[3] <= 4 && h[4] != 0xFF &&
         !((h[6] | h[7] | h[8] | h[9]) & 0x80);
}

// Walks frames from pos while a header fits; true when one agrees with a but
// has another bitrate.
bool bitrate_changes(const unsigned char* data, size_t len, size_t pos, const Frame& a) {
  // False means only that no change was seen: it is also the answer when the walk meets a bad
  // header or runs out of data.
  while (pos + 4 <= len) {
    Frame f;
    if (!mp3::decode_frame(data + pos, f) || !agree(f, a)) return false;
    if (f.bitrate != a.bitrate) return true;
    pos += size_t(f.length);
  }
  return false;
}

// The stored frame count of a Xing/Info or VBRI header in the first frame, or 0.
uint32_t stored_frame_count(const std::vector<unsigned char>& buf, size_t pos, const Frame& a) {
  // The Xing or Info header follows the side information, whose size depends on version and
  // channels. For MPEG-1 stereo without a CRC it sits at 4 + 32 = 36.
  size_t side = a.version == 3 ? (a.mono ? 17 : 32) : (a.mono ? 9 : 17);
  size_t at = pos + 4 + (a.crc ? 2 : 0) + side;
  uint32_t count = 0;
  if (at + 12 <= buf.size() &&
      (std::memcmp(&buf[at], "Xing", 4) == 0 || std::memcmp(&buf[at], "Info", 4) == 0) &&
      (be32(&buf[at + 4]) & 1))
    count = be32(&buf[at + 8]);
  // VBRI has a fixed place, 32 bytes after the frame header, whatever the version and channel
  // mode.
  if (count == 0 && pos + 54 <= buf.size() && std::memcmp(&buf[pos + 36], "VBRI", 4) == 0)
    count = be32(&buf[pos + 50]);
  return count;
}

// Bytes of ID3v1, Lyrics3 v2 and APEv2 at the end of a whole file.
uint64_t trailing_tags(const File& file, bool want_tags, TagInfo& v1) {
  // Works from the end inwards: each tag is looked for directly before the bytes already counted,
  // so the order of the three checks matters.
  const uint64_t L = file.length();
  uint64_t trailing = 0;
  unsigned char tag[128];
  if (L >= 128 && file.read_at(L - 128, tag, 128) == 128 && std::memcmp(tag, "TAG", 3) == 0) {
    trailing = 128;
    if (want_tags) parse_id3v1(tag, v1);
  }
  unsigned char ly[15];
  if (L >= trailing + 15 && file.read_at(L - trailing - 15, ly, 15) == 15 &&
      std::memcmp(ly + 6, "LYRICS200", 9) == 0) {
    uint64_t size = 0;
    bool digits = true;
    for (int i = 0; i < 6; ++i) {
      if (ly[i] < '0' || ly[i] > '9') digits = false;
      size = size * 10 + uint64_t(ly[i] - '0');
    }
    // The six digits leave out themselves and the marker, hence the 15: "000100" adds 115 bytes.
    if (digits && L >= trailing + size + 15) trailing += size + 15;
  }
  unsigned char ape[32];
  if (L >= trailing + 32 && file.read_at(L - trailing - 32, ape, 32) == 32 &&
      std::memcmp(ape, "APETAGEX", 8) == 0) {
    uint64_t size = le32(ape + 12);
    // The size in an APEv2 footer covers the items and the footer; bit 31 of the flags tells of a
    // further 32-byte header.
    if (le32(ape + 20) & 0x80000000u) size += 32;
    if (L >= trailing + size) trailing += size;
  }
  return trailing;
}

// Sums the frames of the whole stream, for variable bitrate without a count.
double scan_frames(ByteStream& s, std::vector<unsigned char> d, const Frame& a) {
  size_t p = 0;
  double seconds = 0;
  Frame ref = a;
  bool synced = true;
  bool ended = false;
  for (;;) {
    // Dropping the consumed bytes before the refill keeps memory bounded on long streams.
    if (!ended && d.size() - p < kRefillBelow) {
      d.erase(d.begin(), d.begin() + std::ptrdiff_t(p));
      p = 0;
      size_t have = d.size();
      d.resize(have + kSecondWindow);
      size_t got = read_full(s, d.data() + have, kSecondWindow);
      d.resize(have + got);
      if (got == 0) ended = true;
    }
    if (p + 4 > d.size()) break;
    Frame f, g;
    bool take = false;
    if (mp3::decode_frame(&d[p], f)) {
      const size_t end = p + size_t(f.length);
      // In sync, one agreeing header is enough. After a loss the next header must agree too,
      // unless the data has ended, or noise would be counted as audio.
      if (synced) {
        take = agree(f, ref) && (end <= d.size() || ended);
      } else if (end + 4 <= d.size()) {
        take = mp3::decode_frame(&d[end], g) && agree(g, f);
      } else {
        take = ended;
      }
    }
    if (take) {
      // Added up frame by frame because the sample rate may differ after a resync; 1152 samples at
      // 44100 Hz add about 0.026 s.
      seconds += double(f.samples) / f.sample_rate;
      ref = f;
      synced = true;
      p += size_t(f.length);
      if (p > d.size()) break;
    } else {
      synced = false;
      ++p;
    }
  }
  return seconds;
}

}  // namespace

ProbeResult probe_mp3(ByteStream& s, bool want_tags) {
  ProbeResult r;
  const uint64_t total = s.total_size();

  uint64_t lead = 0;
  bool parsed = false;
  unsigned char h[10];
  size_t got;
  // Several tags may stand in a row: the first one within the size limit is parsed when tags are
  // wanted, the others are skipped. The bytes that end the loop are no tag header and stay in h.
  for (;;) {
    got = read_full(s, h, 10);
    if (got < 10 || !is_id3v2_header(h)) break;
    uint64_t size = (uint64_t(h[6]) << 21) | (uint64_t(h[7]) << 14) | (uint64_t(h[8]) << 7) | h[9];
    if (h[3] == 4 && (h[5] & 0x10)) size += 10;  // footer
    if (want_tags && !parsed && size <= kMaxParsedTag) {
      // A plain file's length is exact: a tag it cannot hold would be a short read.
      const File* file = s.whole_file();
      if (file && lead + 10 + size > file->length()) return r;
      std::vector<unsigned char> tag(10 + size);
      std::memcpy(tag.data(), h, 10);
      if (read_full(s, tag.data() + 10, size_t(size)) != size) return r;
      parse_id3v2(tag.data(), tag.size(), r.tags);
      parsed = true;
    } else if (!s.skip(size)) {
      return r;
    }
    lead += 10 + size;
  }

  // Those bytes have already left the stream, so they must open the buffer. Fewer than 10 means
  // that nothing follows.
  std::vector<unsigned char> buf(h, h + got);
  if (got == 10) fill_to(s, buf, kFirstWindow);
  auto at_end_for = [&](size_t window) {
    return buf.size() < window || lead + buf.size() >= total;
  };
  bool at_end = at_end_for(kFirstWindow);

  size_t pos = 0;
  Frame a;
  if (!mp3::find_sync(buf.data(), buf.size(), at_end, pos, a)) {
    if (at_end) return r;
    fill_to(s, buf, kSecondWindow);
    at_end = at_end_for(kSecondWindow);
    if (!mp3::find_sync(buf.data(), buf.size(), at_end, pos, a)) return r;
  }

  const uint32_t count = stored_frame_count(buf, pos, a);

  uint64_t trailing = 0;
  if (const File* file = s.whole_file()) {
    TagInfo v1;
    trailing = trailing_tags(*file, want_tags, v1);
    if (want_tags) r.tags.fill_from(v1);
  }

  if (count != 0) {
    // 1000 frames of 1152 samples at 44100 Hz make about 26.1 s.
    r.duration = seconds_rule(double(count) * a.samples / a.sample_rate);
    return r;
  }

  const uint64_t before_audio = lead + pos + trailing;
  const uint64_t audio = total > before_audio ? total - before_audio : 0;
  auto estimate = [&] {
    // Takes the first frame's bitrate for the whole stream: 1600000 bytes at 128 kbit/s make 100
    // s.
    r.duration = seconds_rule(double(audio) * 8 / (double(a.bitrate) * 1000));
    return r;
  };

  bool variable = bitrate_changes(buf.data(), buf.size(), pos, a);
  if (!variable && at_end) return estimate();
  if (!variable) {
    if (s.random_access() && audio > kSpotCheckMinAudio) {
      const uint64_t first = lead + pos;
      // Looks one third and two thirds into the audio, since a variable stream can open with a
      // steady stretch. A spot without an agreeing sync says nothing and is passed over.
      for (uint64_t at : {first + audio / 3, first + 2 * audio / 3}) {
        std::vector<unsigned char> spot(kSpotCheckRead);
        spot.resize(s.read_at(at, spot.data(), spot.size()));
        size_t sp = 0;
        Frame sf;
        if (!mp3::find_sync(spot.data(), spot.size(), false, sp, sf) || !agree(sf, a)) continue;
        if (bitrate_changes(spot.data(), spot.size(), sp, a)) {
          variable = true;
          break;
        }
      }
      if (!variable) return estimate();
    } else {
      // The search for the first frame may already have enlarged the buffer, and then there is no
      // larger window to try.
      if (buf.size() >= kSecondWindow) return estimate();
      fill_to(s, buf, kSecondWindow);
      if (!bitrate_changes(buf.data(), buf.size(), pos, a)) return estimate();
      variable = true;
    }
  }

  // The scan starts out in sync, so the buffer must begin exactly at the first frame.
  buf.erase(buf.begin(), buf.begin() + std::ptrdiff_t(pos));
  r.duration = seconds_rule(scan_frames(s, std::move(buf), a));
  return r;
}

}  // namespace ovc
