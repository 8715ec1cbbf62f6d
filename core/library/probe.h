// Measuring media files: the length in whole seconds and the tags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "library/tags.h"

namespace ovc {

class File;
class ByteStream;

// What probing one file gives. duration 0 means the file could not be measured.
struct ProbeResult {
  int32_t duration = 0;
  TagInfo tags;
};

struct ProbeOptions {
  bool tags_in_zips = false;  // read the tags of the MP3 inside zipped karaoke
};

// Seconds to the stored length, for the audio formats: 0 for anything not
// positive, at least 1, at most INT32_MAX, otherwise truncated.
int32_t seconds_rule(double seconds);
// Seconds to the stored length, for the containers: like seconds_rule, but a
// length over one day (or infinite) is taken as unreadable and gives 0.
int32_t capped_seconds_rule(double seconds);

// Picks the prober by extension and opens the file once.
ProbeResult probe_media(const std::string& path, const ProbeOptions& options);

// MPEG audio (MP3, MP2) over any stream: a plain file or a ZIP member.
ProbeResult probe_mp3(ByteStream& stream, bool want_tags);

// Zipped karaoke: the first MP3 member outside the macOS resource folders.
ProbeResult probe_zip(const File& file, const ProbeOptions& options);
ProbeResult probe_wav(const File& file);
ProbeResult probe_aiff(const File& file);  // AIFF and AIFF-C, tags from the ID3 chunk

// FLAC, with the length from the last frame when STREAMINFO has no sample count.
ProbeResult probe_flac(const File& file);
// Ogg Vorbis and Ogg Opus, measured by the first logical stream.
ProbeResult probe_ogg(const File& file);
// MP4 and M4A: the length from the movie header, tags from the item list.
ProbeResult probe_mp4(const File& file);
// Merges a Vorbis comment block (from the vendor-string length on) into out;
// the first usable comment of a kind wins.
void vorbis_comment(const unsigned char* data, size_t len, TagInfo& out);
// The text and the raw value of an MP4 metadata item, from its first "data" box.
std::string ilst_text(const unsigned char* item, size_t len);
const unsigned char* ilst_data(const unsigned char* item, size_t len, size_t& size);

// ASF (WMA, WMV); tags only when want_tags and the length is known.
ProbeResult probe_asf(const File& file, bool want_tags);
ProbeResult probe_mkv(const File& file);  // Matroska and WebM
ProbeResult probe_avi(const File& file);
ProbeResult probe_flv(const File& file);

// The presentation time stamp of the PES packet at p, and whether it has one.
std::pair<uint64_t, bool> pes_pts(const unsigned char* p, size_t len);
ProbeResult probe_mpeg_ps(const File& file);  // program streams: VOB, MPG
ProbeResult probe_mpeg_ts(const File& file);  // transport streams, 188 or 192 bytes a packet
ProbeResult probe_adts(const File& file);     // raw AAC
ProbeResult probe_ac3(const File& file);      // AC-3 and E-AC-3

namespace mp3 {

// One decoded MPEG audio frame header.
struct Frame {
  int version = 0;  // the two version bits: 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1
  int layer = 0;    // the two layer bits: 1 Layer III, 2 Layer II, 3 Layer I
  int bitrate = 0;  // kbit/s
  int sample_rate = 0;
  int samples = 0;  // per frame
  int length = 0;   // bytes, padding included
  bool mono = false;
  bool crc = false;  // a 16-bit CRC follows the header
};

// True when the four bytes at p are a usable frame header.
bool decode_frame(const unsigned char* p, Frame& f);

// Finds the first frame in data that two more agreeing frames confirm (or that
// ends the data, when at_end says the stream ends there).
bool find_sync(const unsigned char* data, size_t len, bool at_end, size_t& pos, Frame& f);

}  // namespace mp3

}  // namespace ovc
