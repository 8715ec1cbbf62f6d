// FLAC: the length from STREAMINFO (or, when an encoder that could not seek
// back left the sample count at 0, from the last frame header), the tags from
// the Vorbis comment block. Also home of the Vorbis comment reader that Ogg
// shares.
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/text.h"
#include "library/probe.h"
#include "library/probe_bytes.h"

namespace ovc {

using probe_bytes::be16;
using probe_bytes::be32;
using probe_bytes::le32;

// Reads a vendor text, a count and then that many length-prefixed KEY=value entries. Values gather
// in a local record that is handed over after the loop, also when a bad size ends it early. When a
// key repeats, the first value that yields a non-empty text or a non-zero number stays.
void vorbis_comment(const unsigned char* data, size_t len, TagInfo& out) {
  if (len < 8) return;
  // Widened to 64 bits: in 32 bits a length of 0xFFFFFFFC plus 8 would wrap to 4 and pass the
  // check below.
  uint64_t vendor = le32(data);
  if (len < vendor + 8) return;
  uint32_t count = le32(data + 4 + vendor);
  size_t pos = size_t(8 + vendor);
  TagInfo found;
  for (uint32_t i = 0; i < count && pos + 4 <= len; ++i) {
    uint32_t size = le32(data + pos);
    pos += 4;
    // pos is at most len here, so the subtraction cannot wrap. A size that does not fit ends the
    // walk, since the next entry can no longer be located.
    if (size > len - pos) break;
    const char* comment = reinterpret_cast<const char*>(data + pos);
    pos += size;
    // The first '=' splits the entry, so TITLE=a=b has the value a=b. An entry without one is
    // skipped.
    const void* eq = std::memchr(comment, '=', size);
    if (!eq) continue;
    size_t key_len = size_t(static_cast<const char*>(eq) - comment);
    std::string key(comment, key_len);
    for (char& c : key) {
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    std::string raw = trim_ascii(std::string(comment + key_len + 1, size - key_len - 1));
    std::u16string units = utf8_to_u16(raw.data(), raw.size());
    std::string value = u16_to_utf8(units.data(), units.size());
    if (key == "TITLE") {
      if (found.title.empty()) found.title = value;
    } else if (key == "ARTIST") {
      if (found.artist.empty()) found.artist = value;
    } else if (key == "ALBUM") {
      if (found.album.empty()) found.album = value;
    } else if (key == "GENRE") {
      if (found.genre.empty()) found.genre = resolve_genre(value);
    } else if (key == "DATE" || key == "YEAR") {
      if (found.year == 0) found.year = parse_year(value);
    } else if (key == "TRACKNUMBER") {
      if (found.track == 0) {
        // strtol stops at the first character that is no digit, so "3/12" gives track 3 and plain
        // text gives 0.
        long n = std::strtol(value.c_str(), nullptr, 10);
        // A negative number or one beyond what the record holds is no track.
        found.track = (n < 0 || n > INT32_MAX) ? 0 : int32_t(n);
      }
    }
  }
  out.fill_from(found);
}

namespace {

// A last frame header that starts further from the end of the file than this is not found.
const size_t kTailBytes = 262144;

// The check byte of FLAC frame headers: polynomial 0x07, high bit first, starting from 0. A single
// byte 0x01 gives 0x07.
uint8_t crc8(const unsigned char* p, size_t n) {
  uint8_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int b = 0; b < 8; ++b) crc = uint8_t((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
  }
  return crc;
}

// The sample count up to the end of the last frame whose header checks out,
// or 0. `fixed_block` is the block size of a fixed-blocksize stream when
// STREAMINFO states one (minimum equal to maximum), else 0.
uint64_t samples_from_last_frame(const File& file, uint32_t fixed_block) {
  uint64_t length = file.length();
  // At least 17 bytes remain after this, and the scan starts at n - 17. The longest header takes
  // 16 bytes (4 fixed, 7 number, 2 block size, 2 rate, 1 check), so the fixed offsets below stay
  // inside the buffer.
  if (length <= 16) return 0;
  size_t n = size_t(length < kTailBytes ? length : kTailBytes);
  std::vector<unsigned char> tail = probe_bytes::read(file, length - n, n);
  if (tail.size() != n) return 0;
  const unsigned char* b = tail.data();
  // Runs backwards, so the first header that passes is the last one in the stream.
  for (size_t i = n - 17 + 1; i-- > 0;) {
    if (b[i] != 0xFF || (b[i + 1] & 0xFE) != 0xF8) continue;
    bool variable = b[i + 1] & 1;
    unsigned block_code = b[i + 2] >> 4;
    unsigned rate_code = b[i + 2] & 0x0F;
    if (block_code == 0 || rate_code == 15) continue;
    // Channel codes above 10 and a set lowest bit are reserved, which weeds out chance matches in
    // the audio data.
    if (b[i + 3] > 0xAF || (b[i + 3] & 1)) continue;
    // The frame or sample number, in the UTF-8 style coding of up to 36 bits.
    size_t p = i + 4;
    unsigned lead = b[p];
    unsigned extra;
    uint64_t number;
    if (lead < 0x80) {
      extra = 0, number = lead;
    } else if (lead >= 0xC0 && lead <= 0xDF) {
      extra = 1, number = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2, number = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
      extra = 3, number = lead & 0x07;
    } else if (lead >= 0xF8 && lead <= 0xFB) {
      extra = 4, number = lead & 0x03;
    } else if (lead >= 0xFC && lead <= 0xFD) {
      extra = 5, number = lead & 0x01;
    } else if (lead == 0xFE) {
      extra = 6, number = 0;
    } else {
      continue;
    }
    if (p + 1 + extra + 4 > n) continue;
    bool coded = true;
    for (unsigned k = 1; k <= extra; ++k) {
      if ((b[p + k] & 0xC0) != 0x80) {
        coded = false;
        break;
      }
      number = number << 6 | (b[p + k] & 0x3F);
    }
    if (!coded) continue;
    p += 1 + extra;
    uint64_t block;
    // Codes 2 to 5 give 576 to 4608 and codes 8 to 15 give 256 to 32768. Codes 6 and 7 put the
    // size minus one after the number, in one or two bytes.
    if (block_code == 1) {
      block = 192;
    } else if (block_code <= 5) {
      block = 576u << (block_code - 2);
    } else if (block_code == 6) {
      block = b[p] + 1u;
      p += 1;
    } else if (block_code == 7) {
      block = be16(b + p) + 1u;
      p += 2;
    } else {
      block = 256u << (block_code - 8);
    }
    // These rate codes store the rate in the header. Its value is not needed, but p must step over
    // it to land on the check byte.
    if (rate_code == 12) p += 1;
    if (rate_code == 13 || rate_code == 14) p += 2;
    if (p >= n || crc8(b + i, p - i) != b[p]) continue;
    if (variable) return number + block;
    // A fixed-blocksize stream numbers frames, not samples. The last frame may be short, so its
    // own size cannot scale the number: frame 99 with blocks of 4096 and a last block of 1000
    // gives 99 * 4096 + 1000 = 406504.
    return number * (fixed_block ? fixed_block : block) + block;
  }
  return 0;
}

}  // namespace

ProbeResult probe_flac(const File& file) {
  ProbeResult result;
  uint64_t length = file.length();
  uint64_t pos = probe_bytes::after_id3v2(file);
  unsigned char magic[4];
  if (file.read_at(pos, magic, 4) != 4 || std::memcmp(magic, "fLaC", 4) != 0) return result;
  pos += 4;
  while (pos + 4 <= length) {
    unsigned char header[4];
    if (file.read_at(pos, header, 4) != 4) break;
    bool last = header[0] & 0x80;
    unsigned type = header[0] & 0x7F;
    uint32_t size = uint32_t(header[1]) << 16 | uint32_t(header[2]) << 8 | header[3];
    if (type == 0 && size >= 18) {
      unsigned char info[18];
      if (file.read_at(pos + 4, info, 18) != 18) break;
      uint32_t min_block = be16(info);
      uint32_t max_block = be16(info + 2);
      // The rate has 20 bits: 0A C4 4x gives 0xAC44 = 44100. The low half of byte 13 then holds
      // the top 4 of the 36 bits of the sample count.
      uint32_t rate = uint32_t(info[10]) << 12 | uint32_t(info[11]) << 4 | info[12] >> 4;
      uint64_t total = uint64_t(info[13] & 0x0F) << 32 | be32(info + 14);
      if (total == 0) total = samples_from_last_frame(file, min_block == max_block ? min_block : 0);
      if (rate != 0) result.duration = seconds_rule(double(total) / rate);
    } else if (type == 4) {
      std::vector<unsigned char> block = probe_bytes::read(file, pos + 4, size);
      // A block cut off by the end of the file is left out, not parsed in part.
      if (block.size() == size) vorbis_comment(block.data(), block.size(), result.tags);
    }
    pos += 4 + uint64_t(size);
    if (last) break;
  }
  return result;
}

}  // namespace ovc
