/*
 * Turns a media file into a length in whole seconds and its tags. probe_media picks a prober from
 * a table by file extension, opens the file and hands it over; the ZIP, WAV and AIFF probers are
 * here, and the others are called through the same table. Probers read at explicit offsets or
 * through a stream, and a file they can't make sense of comes back with duration 0, not as an
 * error. The two rounding rules decide how a measured length becomes the stored integer.
 */
#include "library/probe.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "foundation/file.h"
#include "foundation/text.h"
#include "foundation/zip.h"
#include "library/probe_bytes.h"

namespace ovc {

namespace {

using probe_bytes::be32;
using probe_bytes::be64;
using probe_bytes::le32;

// Limits the memory one ID3 chunk can claim, since its size comes from the file.
constexpr uint64_t kMaxId3Chunk = 32u << 20;

bool starts_with(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// A plain MP3 has its tags read in every case; only those inside a ZIP depend on the options.
ProbeResult probe_mp3_file(const File& file) {
  FileStream stream(file);
  return probe_mp3(stream, true);
}

// Only M4A audio gives tags; MP4 and M4V video give their length alone.
ProbeResult probe_mp4_untagged(const File& file) {
  ProbeResult r = probe_mp4(file);
  r.tags = TagInfo();
  return r;
}

using Prober = ProbeResult (*)(const File&, const ProbeOptions&);

// The table's lambdas capture nothing, so they convert to plain function pointers and fit probers
// with different parameters into one signature.
struct DispatchRow {
  const char* ext;
  Prober probe;
};

// The extensions are compared whole, dot included and in lower case, so the order of the rows
// doesn't matter. The flag for the ASF family asks for tags, which only .wma gets.
const DispatchRow kDispatch[] = {
    {".mp3", [](const File& f, const ProbeOptions&) { return probe_mp3_file(f); }},
    {".zip", [](const File& f, const ProbeOptions& o) { return probe_zip(f, o); }},
    {".kz", [](const File& f, const ProbeOptions& o) { return probe_zip(f, o); }},
    {".wav", [](const File& f, const ProbeOptions&) { return probe_wav(f); }},
    {".aif", [](const File& f, const ProbeOptions&) { return probe_aiff(f); }},
    {".aiff", [](const File& f, const ProbeOptions&) { return probe_aiff(f); }},
    {".aifc", [](const File& f, const ProbeOptions&) { return probe_aiff(f); }},
    {".flac", [](const File& f, const ProbeOptions&) { return probe_flac(f); }},
    {".mp4", [](const File& f, const ProbeOptions&) { return probe_mp4_untagged(f); }},
    {".m4v", [](const File& f, const ProbeOptions&) { return probe_mp4_untagged(f); }},
    {".m4a", [](const File& f, const ProbeOptions&) { return probe_mp4(f); }},
    {".ogg", [](const File& f, const ProbeOptions&) { return probe_ogg(f); }},
    {".oga", [](const File& f, const ProbeOptions&) { return probe_ogg(f); }},
    {".opus", [](const File& f, const ProbeOptions&) { return probe_ogg(f); }},
    {".wma", [](const File& f, const ProbeOptions&) { return probe_asf(f, true); }},
    {".wmv", [](const File& f, const ProbeOptions&) { return probe_asf(f, false); }},
    {".asf", [](const File& f, const ProbeOptions&) { return probe_asf(f, false); }},
    {".mkv", [](const File& f, const ProbeOptions&) { return probe_mkv(f); }},
    {".webm", [](const File& f, const ProbeOptions&) { return probe_mkv(f); }},
    {".avi", [](const File& f, const ProbeOptions&) { return probe_avi(f); }},
    {".flv", [](const File& f, const ProbeOptions&) { return probe_flv(f); }},
    {".mpg", [](const File& f, const ProbeOptions&) { return probe_mpeg_ps(f); }},
    {".mpeg", [](const File& f, const ProbeOptions&) { return probe_mpeg_ps(f); }},
    {".vob", [](const File& f, const ProbeOptions&) { return probe_mpeg_ps(f); }},
    {".ts", [](const File& f, const ProbeOptions&) { return probe_mpeg_ts(f); }},
    {".m2ts", [](const File& f, const ProbeOptions&) { return probe_mpeg_ts(f); }},
    {".aac", [](const File& f, const ProbeOptions&) { return probe_adts(f); }},
    {".ac3", [](const File& f, const ProbeOptions&) { return probe_ac3(f); }},
};

}  // namespace

int32_t seconds_rule(double seconds) {
  // Written as a negation so that NaN gives 0 as well.
  if (!(seconds > 0)) return 0;
  if (seconds < 1) return 1;
  // Tested before the cast, because converting a double that doesn't fit an int32_t is undefined.
  // In the normal case the fraction is dropped: 215.9 gives 215, while 0.4 has already become 1.
  if (seconds > double(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  return int32_t(seconds);
}

int32_t capped_seconds_rule(double seconds) {
  if (!(seconds > 0) || std::isinf(seconds)) return 0;
  if (seconds < 1) return 1;
  // Exactly 86400 is still accepted; anything longer becomes 0 and isn't clamped.
  if (seconds > 86400) return 0;
  return int32_t(seconds);
}

ProbeResult probe_media(const std::string& path, const ProbeOptions& options) {
  const std::string ext = lower_ext(path);
  for (const DispatchRow& row : kDispatch) {
    if (ext != row.ext) continue;
    File file;
    if (!file.open(path)) return {};
    ProbeResult r = row.probe(file, options);
    file.close();
    return r;
  }
  // An unknown extension ends here without the file being opened.
  return {};
}

ProbeResult probe_zip(const File& file, const ProbeOptions& options) {
  ZipListing listing;
  if (!zip_list(file, listing)) return {};
  const ZipEntryInfo* song = nullptr;
  for (const ZipEntryInfo& e : listing) {
    if (starts_with(e.name, "__MACOSX/")) continue;
    const size_t slash = e.name.rfind('/');
    const std::string base = slash == std::string::npos ? e.name : e.name.substr(slash + 1);
    // AppleDouble files carry the resource fork of a song, not the song.
    if (starts_with(base, "._")) continue;
    if (lower_ext(base) == ".mp3") {
      // Points into listing, which therefore has to outlive the use of song below. The search
      // stops at the first match, even if that member later turns out unreadable.
      song = &e;
      break;
    }
  }
  if (!song) return {};
  std::unique_ptr<ByteStream> stream = zip_open_entry(file, *song);
  if (!stream) return {};
  return probe_mp3(*stream, options.tags_in_zips);
}

ProbeResult probe_wav(const File& file) {
  ProbeResult r;
  const uint64_t length = file.length();
  unsigned char head[12];
  // The 20 bytes are the 12-byte RIFF header and the header of one chunk.
  if (file.read_at(0, head, 12) != 12 || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0 || length < 20)
    return r;
  uint64_t pos = 12;
  uint32_t byte_rate = 0;
  for (;;) {
    unsigned char ch[8];
    if (file.read_at(pos, ch, 8) != 8) return r;
    const uint32_t size = le32(ch + 4);
    // The byte rate has to be known before the data chunk is reached, because the walk returns
    // there. If the data chunk comes first, the duration stays 0.
    if (std::memcmp(ch, "fmt ", 4) == 0 && size >= 16) {
      unsigned char fmt[16];
      if (file.read_at(pos + 8, fmt, 16) != 16) return r;
      byte_rate = le32(fmt + 8);  // average bytes per second
    } else if (std::memcmp(ch, "data", 4) == 0) {
      // Writers that stream leave the size at its maximum; count what is there.
      const uint64_t present = length - std::min(length, pos + 8);
      // With the data chunk at 36 in a file of 1764044 bytes, 1764000 bytes are present. A size
      // field of 0xFFFFFFFF is cut down to that, and at 176400 bytes per second the result is 10
      // seconds.
      const uint64_t audio = std::min<uint64_t>(size, present);
      if (byte_rate != 0) r.duration = seconds_rule(double(audio) / byte_rate);
      return r;
    }
    // Chunks are padded to an even length and the pad byte isn't in the size: a 5-byte chunk at 12
    // puts the next one at 26. The sum is 64-bit, so a huge size can't wrap and send the walk
    // backwards.
    const uint64_t next = pos + 8 + size + (size & 1);
    if (next + 8 > length) return r;
    pos = next;
  }
}

ProbeResult probe_aiff(const File& file) {
  ProbeResult r;
  const uint64_t length = file.length();
  unsigned char head[12];
  if (file.read_at(0, head, 12) != 12 || std::memcmp(head, "FORM", 4) != 0 ||
      (std::memcmp(head + 8, "AIFF", 4) != 0 && std::memcmp(head + 8, "AIFC", 4) != 0))
    return r;
  uint64_t pos = 12;
  // The walk goes on after COMM, since the ID3 chunk may stand on either side of it. A failed read
  // ends the loop but keeps what was already found.
  while (pos + 8 <= length) {
    unsigned char ch[8];
    if (file.read_at(pos, ch, 8) != 8) break;
    const uint32_t size = be32(ch + 4);
    if (std::memcmp(ch, "COMM", 4) == 0 && size >= 18) {
      unsigned char comm[18];
      if (file.read_at(pos + 8, comm, 18) != 18) break;
      const uint32_t frames = be32(comm + 2);
      // Sample rate as an 80-bit extended float: 15-bit exponent, 64-bit mantissa.
      const int exponent = ((comm[8] & 0x7F) << 8) | comm[9];
      // 16446 is the exponent bias 16383 plus the 63 fraction bits of the mantissa. For 44100 Hz
      // the exponent is 16398 and the mantissa 0xAC44 shifted left by 48, so scaling by 2 to the
      // power of -48 gives 44100.
      const double rate = std::ldexp(double(be64(comm + 10)), exponent - 16446);
      if (rate > 0) r.duration = seconds_rule(double(frames) / rate);
    } else if ((std::memcmp(ch, "ID3 ", 4) == 0 || std::memcmp(ch, "id3 ", 4) == 0) &&
               size < kMaxId3Chunk && pos + 8 + size <= length) {
      // Allocated only after the chunk is known to lie within the file and under the limit.
      std::vector<unsigned char> tag(size);
      if (file.read_at(pos + 8, tag.data(), size) == size) parse_id3v2(tag.data(), size, r.tags);
    }
    pos += 8 + uint64_t(size) + (size & 1);
  }
  return r;
}

}  // namespace ovc
